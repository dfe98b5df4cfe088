// The layout of a Jet 4.0 file as the reader and its checks see it: pages of 4 KiB, data
// pages of rows, table definitions, usage maps and long values. Every access is checked,
// and damage is thrown as EDatabaseError. Internal to the Jet reader.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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

// The file as pages, with every access checked.
class Pages {
public:
    explicit Pages(QByteArrayView file)
        : data_(reinterpret_cast<const uchar*>(file.data()))
        , count_(file.size() / PageSize) {}

    quint32 Count() const { return quint32(count_); }
    const uchar* At(quint32 page) const;

    // A row's bytes [start, end) in its data page and its flags (deleted, overflow).
    struct Row {
        const uchar* page;
        int start, end, flags;
    };
    // Row `index` of data page `number`. A page that holds no rows, or a row whose place
    // in it is not a valid one, is damage; or, with `Invalid::Skip`, comes back with start
    // -1 (and the row's flags where it has any).
    enum class Invalid { Fail, Skip };
    Row RowAt(quint32 number, int index, Invalid invalid = Invalid::Fail) const;
    // The row that a pointer (page << 8 | row) names.
    Row Pointed(quint32 pointer) const { return RowAt(pointer >> 8, int(pointer & 0xFF)); }

private:
    const uchar* data_;
    qsizetype count_;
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
};

// The table definition starting at page `first`, checked the way libmdb will read it.
Definition ReadDefinition(const Pages& pages, quint32 first);

// The usage map at `pointer`: the pages it gives to its table.
std::vector<quint32> UsagePages(const Pages& pages, quint32 pointer);

// A memo's bytes: inline after its 12-byte head, in one long-value row, or in a chain,
// every part of it checked; no more than `keep` of them are copied.
QByteArray MemoBytes(const Pages& pages, const uchar* head, int size,
                     qsizetype keep = std::numeric_limits<qsizetype>::max());

// A long binary value as libmdb reads it whole: inline, everything after the head; in one
// long-value row, the row; in a chain, every piece to its end.
QByteArray OleBytes(const Pages& pages, const uchar* head, int size);

// The checks made before libmdb reads a file (jetcheck.cpp), so that a damaged one gives a
// clear error rather than a crash or a hang.

// Refuses, in words that say what it is, a file that is not a plain Jet 4.0 database: a
// Jet 3 or Access 2007 file, an encrypted one, or one that is not a whole number of pages.
void RefuseForeignFormats(QByteArrayView file);
// Checks the catalogue: its definition, the columns libmdb reads from it, and its rows.
void CheckCatalogue(const Pages& pages);
// Checks that every row libmdb will read from the pages of the table defined at page
// `owner` has the shape its definition gives, and that every long value's chain of pages
// stays in the file and ends.
void CheckRows(const Pages& pages, quint32 owner, const Definition& definition);

} // namespace jet
