// Reading one table of a Jet 4.0 database file (the format of Access 2000 to 2003). The
// file is read a page at a time into buffers of the reader's own, never mapped: each page
// is checked and decoded from the one buffer it was read into, so a file that another
// program changes under the reader gives damage or fewer rows, never a crash. Every count,
// offset, length and page pointer is checked before it is used: a damaged file gives a
// clear error rather than a crash or a hang. Text is decoded as UTF-16 (plain or in the
// compressed Unicode form), memo values are followed through their long-value pages, and
// nothing is cut at a buffer size. Qt Core only.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QFileDevice;

namespace jet {

// True when `head`, the first bytes of a file, names a Jet or ACE database engine.
bool HasSignature(QByteArrayView head);

// Where the reader takes a file's bytes from.
class Source {
public:
    virtual ~Source() = default;
    // The file's size when the reading starts.
    virtual qint64 Size() const = 0;
    // Reads up to `size` bytes at `offset` into `into`: the number read, fewer at the end
    // of the file, or -1 on an error.
    virtual qint64 Read(qint64 offset, char* into, qint64 size) = 0;
    // Whether another program has changed the file since the source was made.
    virtual bool Changed() const { return false; }
};

// Bytes already in memory.
class BytesSource final : public Source {
public:
    explicit BytesSource(QByteArrayView bytes)
        : bytes_(bytes) {}
    qint64 Size() const override { return bytes_.size(); }
    qint64 Read(qint64 offset, char* into, qint64 size) override;

private:
    QByteArrayView bytes_;
};

// An open file (a QFile, best opened unbuffered), read where each page lies. Its size and
// the time of its last change are taken once, when the source is made: a file whose size
// or time differs later was changed by another program.
class DeviceSource final : public Source {
public:
    explicit DeviceSource(QFileDevice& device);
    qint64 Size() const override { return size_; }
    qint64 Read(qint64 offset, char* into, qint64 size) override;
    bool Changed() const override;

private:
    QFileDevice& device_;
    qint64 size_;
    QDateTime changed_;
};

// Takes the rows of a table: first the columns found, spelt as in the file, in the order
// asked, with the number of rows the table's definition records; then each row, a value
// per column found: null, qint64 or QString.
struct RowSink {
    std::function<void(const QStringList& columns, qint64 rows)> columns;
    std::function<void(const QVariantList& row)> row;
};

// Hands the rows of `table` to `sink` in file order, with the `columns` asked for (names
// compared without regard to case; columns the table lacks are left out). False when the
// file has no such table. Throws EDatabaseError for a file that is not Jet 4.0, is
// encrypted or is damaged, or that another program changed while it was read, after the
// rows before were handed over. The file's bytes are only read.
bool ReadRows(Source& file, const QString& table, const QStringList& columns,
              const RowSink& sink);

struct Table {
    QStringList columns;      // the columns found
    QList<QVariantList> rows; // in file order
};

// ReadRows with the rows gathered in memory.
std::optional<Table> ReadTable(Source& file, const QString& table, const QStringList& columns);
std::optional<Table> ReadTable(QByteArrayView file, const QString& table,
                               const QStringList& columns);

} // namespace jet
