// Reading one table of a Jet 4.0 database file (the format of Access 2000 to 2003) through
// mdbtools' libmdb. Before libmdb sees a file, the structures it walks (the catalogue and the
// table's definition, usage maps, data pages, rows and long-value chains) are checked, so
// that a damaged file gives a clear error rather than a crash or a hang. Text is decoded
// here as UTF-16 (plain or in the compressed Unicode form), memo values are followed through
// their long-value pages, and nothing is cut at a buffer size.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace jet {

// True when `head`, the first bytes of a file, names a Jet or ACE database engine.
bool HasSignature(QByteArrayView head);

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
// encrypted or is damaged. The file's bytes are only read.
bool ReadRows(QByteArrayView file, const QString& table, const QStringList& columns,
              const RowSink& sink);

struct Table {
    QStringList columns;      // the columns found
    QList<QVariantList> rows; // in file order
};

// ReadRows with the rows gathered in memory.
std::optional<Table> ReadTable(QByteArrayView file, const QString& table,
                               const QStringList& columns);

} // namespace jet
