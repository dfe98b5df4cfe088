// A small writer of Jet 4.0 database files, for tests and fuzz seeds: one user table with
// long integer, text and memo columns, written the way the format notes describe (a
// database definition page, a catalogue table, usage maps, data pages and long-value
// pages). Memo values are stored inline, in one long-value page, or across a chain of
// long-value pages, by their size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jetwriter {

// Where the writer puts what it writes, named, for the tests that patch a written file.
// Offsets are from the start of a page.
namespace layout {

constexpr std::size_t PageSize = 4096;

// The first pages, in this order; data pages and long-value pages follow.
constexpr std::uint32_t HeaderPage = 0, MapPage = 1, CatalogueDefinition = 2, CatalogueRows = 3,
                        TableDefinition = 4;
// The usage maps are the rows of the map page, in this order.
constexpr int CatalogueUsage = 0, CatalogueFree = 1, TableUsage = 2, TableFree = 3;

// The header page: the engine's name, the version (0 Jet 3, 1 Jet 4, 2 and above Access
// 2007 and later), then 128 bytes stored RC4-encrypted with a fixed key, among them the
// code page, the database key (0: the pages are not encrypted) and the sort order.
constexpr std::size_t EngineName = 4, Version = 0x14, Encrypted = 0x18, EncryptedSize = 128;
constexpr unsigned char HeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::size_t CodePage = 0x3C, DatabaseKey = 0x3E, SortOrder = 0x6E;

// Every page's kind is in its first byte.
constexpr unsigned char DataPageKind = 0x01, DefinitionPageKind = 0x02;

// A data page: its free space, its owner (the page of its table's definition, or "LVAL"
// on a long-value page), its row count, then each row's offset as a word; the rows lie
// from the end of the page downwards, the first row last.
constexpr std::size_t FreeSpace = 2, Owner = 4, RowCount = 12, RowOffsets = 14;
constexpr std::uint16_t DeletedRow = 0x8000;

// A usage map, a row of the map page: its kind (0: inline), the first page it covers, then
// a bitmap of the pages from there that belong to its table.
constexpr std::size_t MapFirstPage = 1, MapBitmap = 5;

// A table definition page: the next page of the definition, its length, the table's row
// count and kind, its column counts, index count, usage maps, then a block per column and
// the columns' names.
constexpr std::size_t NextPage = 4, DefinitionLength = 8, Rows = 16, TableKind = 40,
                      ColumnsNext = 41, VariableColumns = 43, ColumnCount = 45, IndexCount = 51,
                      UsageMap = 55, FreeMap = 59, ColumnBlocks = 63, ColumnBlockSize = 25;
// A column block: its type, number, place among the variable columns, flags (fixed), the
// compressed-text flag, and, for a fixed column, its offset in a row, then its size.
constexpr std::size_t ColumnType = 0, ColumnNumber = 5, ColumnVariable = 7, ColumnFlags = 15,
                      ColumnCompressed = 16, ColumnFixedOffset = 21, ColumnSize = 23;
constexpr unsigned char IntType = 0x03, LongType = 0x04, TextType = 0x0A, OleType = 0x0B,
                        MemoType = 0x0C;

// A memo's 12-byte head: its length with a flag (inline, in one row, or else in a chain),
// then a pointer (page << 8 | row) to its first row.
constexpr std::uint32_t InlineMemo = 0x80000000u, SingleRowMemo = 0x40000000u;

} // namespace layout

enum class Type { Long, Text, Memo };

struct Column {
    std::string name; // ASCII
    Type type = Type::Text;
    bool compressed = false; // text in the compressed Unicode form where it is shorter
};

// A value: null, a number (long columns) or UTF-16 text (text and memo columns).
struct Value {
    std::optional<std::int32_t> number;
    std::optional<std::u16string> text;
    static Value Null() { return {}; }
};
Value Number(std::int32_t number);
Value Text(const std::u16string& text);
Value Utf8(const std::string& text);

struct Table {
    std::string name = "somra";
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::size_t memoInlineMax = 256; // encoded bytes up to which a memo stays in its row
    std::string properties;          // the table's properties in the catalogue (LvProp), raw
};

// Properties in the engine's "MR2" form: a block naming `names`, then one block of values
// for the table, each (type, name index, bytes).
struct Property {
    std::uint8_t type;
    std::uint16_t name;
    std::string value;
};
std::string Properties(const std::vector<std::string>& names, const std::vector<Property>& values);

// The bytes of a Jet 4.0 file holding `table`.
std::string Write(const Table& table);

} // namespace jetwriter
