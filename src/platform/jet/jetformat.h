// The layout of a Jet 4.0 file as the reader sees it: pages of 4 KiB, data pages of rows,
// table definitions, usage maps and long values. Every access is checked, and damage is
// thrown as EDatabaseError. Internal to the Jet reader.
#pragma once

#include "platform/jet/jetfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>
#include <vector>

namespace jet {

constexpr int PageSize = 4096;

// Page kinds, in a page's first byte.
constexpr uchar DataPage = 0x01, DefinitionPage = 0x02, UsageMapPage = 0x05;

// A data page: its row count at 12, then the row offsets, one word each.
constexpr int RowCount = 12;
constexpr int OffsetMask = 0x1FFF;
constexpr int DeletedRow = 0x8000, OverflowRow = 0x4000;

// The catalogue's definition is always on page 2.
constexpr quint32 CataloguePage = 2;

constexpr int MaxColumns = 255; // what the engine allows in a table
constexpr int MaxIndexes = 1000;

enum ColumnType : quint8 {
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    BigInt = 0x13
};

[[noreturn]] void Damaged(const QString& what);
[[noreturn]] void NotRead(const QString& what);

inline quint32 U16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
inline quint32 U32(const uchar* p) {
    return U16(p) | U16(p + 2) << 16;
}

// True when the engine's name at byte 4 of the file is `engine` ("Standard Jet DB" or
// "Standard ACE DB").
inline bool IsNamed(QByteArrayView file, QByteArrayView engine) {
    return file.size() >= 4 + engine.size() && file.sliced(4, engine.size()) == engine;
}

inline const uchar* Data(const QByteArray& bytes) {
    return reinterpret_cast<const uchar*>(bytes.constData());
}

// The file as pages, each read whole into a buffer of its own and every access checked.
// The number of pages is the file's size when the reading starts; a page that can no
// longer be read whole (the file was cut short since) is damage. The last few pages read
// are kept, so that rows and the long values beside them cost one read a page.
class Pages {
public:
    explicit Pages(Source& source);

    quint32 Count() const { return quint32(count_); }
    // Page `page`, PageSize bytes.
    QByteArray At(quint32 page) const;

    // A row's bytes [start, end) in its data page, and its flags (deleted, overflow).
    struct Row {
        QByteArray page;
        int start, end, flags;
        const uchar* Bytes() const { return Data(page) + start; }
        int Size() const { return end - start; }
    };
    // Row `index` of data page `number`. A page that holds no rows, or a row whose place
    // in it is not a valid one, is damage; or, with `Invalid::Skip`, comes back with start
    // -1 (and the row's flags where it has any).
    enum class Invalid { Fail, Skip };
    Row RowAt(quint32 number, int index, Invalid invalid = Invalid::Fail) const;
    Row RowAt(const QByteArray& page, quint32 number, int index, Invalid invalid) const;
    // The row that a pointer (page << 8 | row) names.
    Row Pointed(quint32 pointer) const { return RowAt(pointer >> 8, int(pointer & 0xFF)); }

private:
    Source& source_;
    qint64 count_;
    static constexpr int Kept = 8;
    mutable quint32 keptNumber_[Kept] = {};
    mutable QByteArray kept_[Kept];
    mutable int next_ = 0;
};

struct Column {
    quint8 type = 0;
    int number = 0;   // its place in a row's null mask
    int variable = 0; // its place among the variable-length columns
    bool fixed = false;
    int fixedOffset = 0;
    int size = 0;
    QString name;
};

struct Definition {
    int variableColumns = 0;
    std::vector<Column> columns;
    quint32 usageMap = 0;
    quint32 rows = 0; // as the definition records it
};

// The table definition starting at page `first`, checked: its counts, its usage maps, its
// columns and their names.
Definition ReadDefinition(const Pages& pages, quint32 first);

// The usage map at `pointer`: the pages it gives to its table.
std::vector<quint32> UsagePages(const Pages& pages, quint32 pointer);

// A memo's bytes: inline after its 12-byte head, in one long-value row, or in a chain,
// every part of it checked; no more than `keep` of them are copied.
QByteArray MemoBytes(const Pages& pages, const uchar* head, int size,
                     qsizetype keep = std::numeric_limits<qsizetype>::max());

// A long binary value whole: inline, everything after the head; in one long-value row, the
// row; in a chain, every piece to its end.
QByteArray OleBytes(const Pages& pages, const uchar* head, int size);

// The checks of the structures the reader walks (jetcheck.cpp).

// Refuses, in words that say what it is, a file that is not a plain Jet 4.0 database: a
// Jet 3 or Access 2007 file, an encrypted one, or one that is not a whole number of pages.
// `head` is the file's first page, or all of it when it is shorter; `size` its size.
void RefuseForeignFormats(QByteArrayView head, qint64 size);

// The catalogue's definition, checked to have the columns read from it.
Definition ReadCatalogueDefinition(const Pages& pages);

// A row of a table, checked against its definition: every column inside it, and every long
// value's chain of pages in the file and ending. `Present` and `Value` then give a
// column's value. For the catalogue (`catalogue`), names must be no longer than an object
// name can be, and properties must be well formed.
class CheckedRow {
public:
    // Row `index` of page `page`, for the messages.
    CheckedRow(const Pages& pages, const Pages::Row& row, const Definition& definition,
               bool catalogue, int index, quint32 page);
    // Whether the column has a value (its bit in the null mask).
    bool Present(const Column& column) const;
    // The column's bytes in the row: a fixed column's size, or a variable column's run.
    QByteArrayView Value(const Column& column) const;

private:
    const uchar* r_;
    int size_ = 0;
    int mask_ = 0;
    std::vector<int> offsets_;
};

// Calls `take` with each live row of the table defined at page `owner`, in file order: in
// the pages of its usage map that are data pages of that table, the rows that are neither
// deleted nor moved elsewhere, each checked against `definition`.
void ForEachRow(const Pages& pages, quint32 owner, const Definition& definition, bool catalogue,
                const std::function<void(const CheckedRow&)>& take);

} // namespace jet
