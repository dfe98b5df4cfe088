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

enum class Type { Long, Text, Memo };

struct Column {
    std::string name; // ASCII
    Type type = Type::Text;
    bool compressed = false; // text in the compressed Unicode form where it can be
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
