/*
 * Builds a Jet database file in memory from a Table description. Write puts down a header page and
 * reserves slots that are filled at the end. It encodes each row's fields through Row: Long
 * numbers, text in UTF-16 or compressed form, and memos inline or on long-value pages. It then
 * packs the rows into DataPages and appends those. Only after all rows are written does it build
 * the usage maps, the catalogue rows and the two table definitions into the reserved slots,
 * because those need the final page numbers and row count.
 */
#include "jetwriter.h"

#include <memory>
#include <stdexcept>

namespace jetwriter {

// Write stores a number only in a Long column, as four little-endian bytes; in any other column it
// stays null.
Value Number(std::int32_t number) {
    Value v;
    v.number = number;
    return v;
}

// Write uses the text only in Text and Memo columns.
Value Text(const std::u16string& text) {
    Value v;
    v.text = text;
    return v;
}

// Decodes UTF-8 by the lead byte alone: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
// otherwise four. For example C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
Value Utf8(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask 0x7F >> length keeps the payload bits of a lead byte, for example 0x1F for a
        // two-byte sequence.
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Code points beyond U+FFFF become a surrogate pair. For U+1F600, 0x1F600 - 0x10000 =
        // 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        // Steps by the lead byte's length even when fewer bytes were left, so the loop always
        // ends.
        i += length;
    }
    return Text(out);
}

namespace {

using namespace layout;

// The bytes left after the row-offset table's start, one two-byte offset entry and the four-byte
// next pointer. With those, one chained piece exactly fills a long-value page, as DataPage::Fits
// checks it.
constexpr std::size_t ChunkMax = PageSize - RowOffsets - 2 - 4; // a chained long value's piece

// Writes into bytes that already exist; Add16 and Add32 append room first and then write.
void Put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
void Add16(std::string& b, std::uint32_t v) {
    b.append(2, '\0');
    Put16(b, b.size() - 2, v);
}
void Add32(std::string& b, std::uint32_t v) {
    b.append(4, '\0');
    Put32(b, b.size() - 4, v);
}

// Plain storage: each UTF-16 unit as two little-endian bytes.
std::string Utf16(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        Add16(out, c);
    return out;
}

// The compressed Unicode form: FF FE, then runs of characters of one byte each (U+0001 to
// U+00FF) and of two bytes each, a 00 byte switching from one kind of run to the other;
// reading starts with one byte a character. In a two-byte run a character whose low byte
// is 00 would be read as a switch, so text holding one, or U+0000, is not compressed.
std::optional<std::string> Compressed(const std::u16string& s) {
    std::string out = "\xFF\xFE";
    bool single = true;
    for (char16_t c : s) {
        // A character fits a one-byte run only if it is neither U+0000 nor above U+00FF.
        const bool fits = c != 0 && c < 0x100;
        if (!fits && (c & 0xFF) == 0)
            return std::nullopt;
        // For "aΩ", 'a' is written as 61, and Ω then switches runs with a 00 before A9 03. The
        // result FF FE 61 00 A9 03 has six bytes against the plain form's four.
        if (fits != single) {
            out += '\0';
            single = fits;
        }
        if (single)
            out += char(c);
        else
            Add16(out, c);
    }
    return out;
}

std::string EncodeText(const std::u16string& s, bool compressed) {
    std::string plain = Utf16(s);
    // Text over 1024 characters is always written plain.
    if (!compressed || s.size() > 1024)
        return plain;
    const std::optional<std::string> packed = Compressed(s);
    // The compressed form is kept only when it is strictly shorter. For "abc" it is FF FE 61 62
    // 63, five bytes against six, so it is kept; for "aΩ" the plain form wins.
    return packed && packed->size() < plain.size() ? *packed : plain;
}

// A column as the table definition describes it.
struct ColumnDef {
    // code is the column type written to the definition. size is the width of a fixed column or
    // the byte limit of a text, which Write checks.
    std::string name;
    std::uint8_t code;
    std::uint16_t size;
    bool fixed;
    bool compressed;
};

// Rows are written from the page end downward while their two-byte offsets grow upward from
// RowOffsets. top is the lowest byte used by a row, and the gap between the two is the free space.
struct DataPage {
    std::string bytes;
    int rows = 0;
    std::size_t top = PageSize;

    explicit DataPage(std::uint32_t owner, bool longValues = false)
        : bytes(PageSize, '\0') {
        bytes[0] = char(DataPageKind);
        bytes[1] = 0x01;
        // Long-value pages carry LVAL in the owner field instead of a table page, which is what
        // jettest's LongValuePages looks for.
        if (longValues)
            bytes.replace(Owner, 4, "LVAL");
        else
            Put32(bytes, Owner, owner);
        Update();
    }
    // Counts the offset entry the new row needs as well as its bytes.
    bool Fits(std::size_t size) const { return top >= RowOffsets + 2 * (rows + 1) + size; }
    // Returns the row's index on the page; callers join it with the page number as page << 8 |
    // row.
    int Add(const std::string& row) {
        if (!Fits(row.size()))
            throw std::runtime_error("jetwriter: a row does not fit in a page");
        top -= row.size();
        bytes.replace(top, row.size(), row);
        Put16(bytes, RowOffsets + 2 * rows, std::uint32_t(top));
        ++rows;
        Update();
        return rows - 1;
    }
    // Keeps the page's row count and free space in step after each added row.
    void Update() {
        Put16(bytes, RowCount, rows);
        Put16(bytes, FreeSpace, std::uint32_t(top - (RowOffsets + 2 * rows)));
    }
};

// Pages in file order; the index Add returns is the page number used in every pointer.
struct File {
    std::vector<std::string> pages;
    std::uint32_t Add(std::string page) {
        pages.push_back(std::move(page));
        return std::uint32_t(pages.size() - 1);
    }
};

// The header's clear fields, at offsets relative to Encrypted, are XORed with an RC4 keystream
// keyed by HeaderKey's four bytes.
std::string Header() {
    std::string page(PageSize, '\0');
    page[1] = 0x01;
    page.replace(EngineName, 16, std::string("Standard Jet DB\0", 16));
    page[Version] = 0x01; // Jet 4
    std::string clear(EncryptedSize, '\0');
    Put16(clear, CodePage - Encrypted, 1252);
    Put32(clear, DatabaseKey - Encrypted, 0);   // not encrypted
    Put16(clear, SortOrder - Encrypted, 0x409); // general
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + HeaderKey[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < EncryptedSize; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        page[Encrypted + n] = char(clear[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return page;
}

// Column blocks follow ColumnBlocks in column order, then the names as length-prefixed UTF-16.
// Fixed columns get consecutive offsets in the fixed area and variable ones consecutive indexes.
// For Long, Text, Text, Memo that is offset 0 for the first column and variable indexes 0, 1 and 2
// for the rest.
std::string TdefPage(const std::vector<ColumnDef>& columns, bool system, std::uint32_t rows,
                     std::uint32_t usageMap, std::uint32_t freeMap) {
    std::string page(PageSize, '\0');
    page[0] = char(DefinitionPageKind);
    page[1] = 0x01;
    Put32(page, 12, 1625); // a stamp the engine writes
    Put32(page, Rows, rows);
    page[TableKind] = char(system ? 0x53 : 0x4E);
    std::uint16_t variable = 0;
    for (const ColumnDef& c : columns)
        variable += !c.fixed;
    Put16(page, ColumnsNext, std::uint32_t(columns.size()));
    Put16(page, VariableColumns, variable);
    Put16(page, ColumnCount, std::uint32_t(columns.size()));
    Put32(page, UsageMap, usageMap);
    Put32(page, FreeMap, freeMap);
    std::size_t at = ColumnBlocks;
    std::uint16_t fixedOffset = 0, variableIndex = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        std::string block(ColumnBlockSize, '\0');
        block[ColumnType] = char(c.code);
        Put32(block, 1, 1625);
        Put16(block, ColumnNumber, std::uint32_t(i));
        Put16(block, ColumnVariable, c.fixed ? 0 : variableIndex++);
        Put16(block, 9, std::uint32_t(i)); // its number again, as the engine writes it
        if (c.code == TextType || c.code == MemoType)
            Put16(block, 11, 0x409); // its sort order
        block[ColumnFlags] = char(c.fixed ? 0x03 : 0x02);
        block[ColumnCompressed] = char(c.compressed ? 0x01 : 0x00);
        Put16(block, ColumnFixedOffset, c.fixed ? fixedOffset : 0);
        Put16(block, ColumnSize, c.size);
        if (c.fixed)
            fixedOffset += c.size;
        page.replace(at, ColumnBlockSize, block);
        at += ColumnBlockSize;
    }
    for (const ColumnDef& c : columns) {
        std::string name;
        // Each byte of a name becomes one UTF-16 unit.
        for (char ch : c.name)
            Add16(name, static_cast<unsigned char>(ch));
        std::string entry;
        Add16(entry, std::uint32_t(name.size()));
        entry += name;
        // Throws when the names no longer fit, leaving the file unbuilt.
        if (at + entry.size() > PageSize)
            throw std::runtime_error("jetwriter: the table definition does not fit in a page");
        page.replace(at, entry.size(), entry);
        at += entry.size();
    }
    Put32(page, DefinitionLength, std::uint32_t(at - 8));
    Put16(page, FreeSpace, std::uint32_t(PageSize - at - 8));
    return page;
}

// A row: column count, fixed columns, variable columns, end of data, variable column
// offsets (last first), variable column count, null mask (a set bit: not null).
std::string Row(const std::vector<ColumnDef>& columns,
                const std::vector<std::optional<std::string>>& fields) {
    std::string row;
    Add16(row, std::uint32_t(columns.size()));
    std::size_t fixedSize = 0;
    for (const ColumnDef& c : columns)
        fixedSize += c.fixed ? c.size : 0;
    // The fixed area starts zeroed, so a null fixed field reads as zeros and later fixed columns
    // keep their places.
    row.append(fixedSize, '\0');
    std::vector<std::uint16_t> offsets;
    std::size_t fixedAt = 2;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].fixed)
            continue;
        if (fields[i])
            row.replace(fixedAt, fields[i]->size(), *fields[i]);
        fixedAt += columns[i].size;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed)
            continue;
        // An offset is recorded for a null variable column too, so the field has length zero up to
        // the next offset.
        offsets.push_back(std::uint16_t(row.size()));
        if (fields[i])
            row += *fields[i];
    }
    // A row without variable columns has no end word, offset list or count.
    if (!offsets.empty()) {
        Add16(row, std::uint32_t(row.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            Add16(row, *it);
        Add16(row, std::uint32_t(offsets.size()));
    }
    // One bit per column, rounded up to whole bytes. With four columns where only the first and
    // third are set, the mask is 0x05.
    std::string mask((columns.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (fields[i])
            mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));
    return row + mask;
}

// A memo's 12-byte head and, inline, its bytes; long values go to pages of their own.
std::string Memo(File& file, const std::string& data, std::size_t inlineMax) {
    std::string field;
    // Short data is kept inside the row, with InlineMemo joined to the length in the head.
    if (data.size() <= inlineMax) {
        Add32(field, std::uint32_t(data.size()) | InlineMemo);
        Add32(field, 0);
        Add32(field, 0);
        return field + data;
    }
    // Up to ChunkMax + 4 bytes fill one long-value row, so the head points to it as page << 8 |
    // row.
    if (data.size() <= ChunkMax + 4) {
        DataPage page(0, true);
        const int row = page.Add(data);
        const std::uint32_t pointer = (file.Add(page.bytes) << 8) | std::uint32_t(row);
        Add32(field, std::uint32_t(data.size()) | SingleRowMemo);
        Add32(field, pointer);
        Add32(field, 0);
        return field;
    }
    // Longer data is split into ChunkMax pieces, each on a page of its own after a pointer to the
    // next page (zero for the last). The pages are added one after another from first, so piece
    // i's successor is first + i + 1; 2 * ChunkMax + 1 bytes take three pages.
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < data.size(); at += ChunkMax)
        chunks.push_back(data.substr(at, ChunkMax));
    // Pages in reading order; each piece names the next one.
    const std::uint32_t first = std::uint32_t(file.pages.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        DataPage page(0, true);
        std::string piece;
        Add32(piece, i + 1 < chunks.size() ? ((first + std::uint32_t(i) + 1) << 8) : 0);
        page.Add(piece + chunks[i]);
        file.Add(page.bytes);
    }
    Add32(field, std::uint32_t(data.size()));
    Add32(field, first << 8);
    Add32(field, 0);
    return field;
}

// A leading zero byte, the first page, then one bit per page from it. Pages 7, 8 and 10 give start
// 7 and the single byte 0x0B; an empty list gives start 0 and one zero byte.
std::string UsageMapRow(const std::vector<std::uint32_t>& pages) {
    std::string map(1, '\0');
    const std::uint32_t start = pages.empty() ? 0 : pages.front();
    Add32(map, start);
    const std::size_t bits = pages.empty() ? 8 : pages.back() - start + 1;
    std::string bitmap((bits + 7) / 8, '\0');
    for (std::uint32_t p : pages)
        bitmap[(p - start) / 8] = char(bitmap[(p - start) / 8] | (1 << ((p - start) % 8)));
    return map + bitmap;
}

} // namespace

// MR2 and a zero byte, a names block (marked 0x80) of length-prefixed UTF-16 names, then one value
// block (marked 0) for the table. Each block's length counts its own six-byte head, and each
// record's length counts its eight-byte head.
std::string Properties(const std::vector<std::string>& names, const std::vector<Property>& values) {
    std::string out("MR2\0", 4);
    std::string list;
    for (const std::string& name : names) {
        // Utf8 always sets text, so value() has something to return.
        const std::string utf16 = Utf16(Utf8(name).text.value());
        Add16(list, std::uint32_t(utf16.size()));
        list += utf16;
    }
    Add32(out, std::uint32_t(6 + list.size()));
    Add16(out, 0x80);
    out += list;
    std::string records;
    for (const Property& p : values) {
        Add16(records, std::uint32_t(8 + p.value.size()));
        records += '\0';
        records += char(p.type);
        Add16(records, p.name);
        Add16(records, std::uint32_t(p.value.size()));
        records += p.value;
    }
    std::string block;
    Add32(block, std::uint32_t(6 + records.size()));
    Add16(block, 0); // unnamed: the table itself
    block += records;
    Add32(out, std::uint32_t(6 + block.size()));
    Add16(out, 0x00);
    return out + block;
}

std::string Write(const Table& table) {
    File file;
    file.Add(Header());
    file.Add(std::string(PageSize, '\0')); // the usage maps, written last
    file.Add({});                          // the catalogue's definition
    file.Add({});                          // the catalogue's rows
    file.Add({});                          // the table's definition

    std::vector<ColumnDef> definitions;
    for (const Column& c : table.columns) {
        if (c.type == Type::Long)
            definitions.push_back({c.name, LongType, 4, true, false});
        else if (c.type == Type::Text)
            definitions.push_back({c.name, TextType, 510, false, c.compressed});
        else
            definitions.push_back({c.name, MemoType, 0, false, c.compressed});
    }

    std::vector<std::uint32_t> dataPages;
    std::unique_ptr<DataPage> current;
    // An empty page is never written, so dataPages lists only pages that hold rows.
    auto flush = [&] {
        if (current && current->rows > 0)
            dataPages.push_back(file.Add(current->bytes));
        current.reset();
    };
    for (const auto& values : table.rows) {
        std::vector<std::optional<std::string>> fields(definitions.size());
        // Values beyond a row's end, and values whose kind does not match their column, stay null.
        for (std::size_t i = 0; i < definitions.size() && i < values.size(); ++i) {
            const Value& v = values[i];
            if (definitions[i].code == LongType && v.number) {
                std::string bytes;
                Add32(bytes, std::uint32_t(*v.number));
                fields[i] = bytes;
            } else if (definitions[i].code == TextType && v.text) {
                fields[i] = EncodeText(*v.text, definitions[i].compressed);
                // A text field over 510 bytes after encoding throws instead of being cut.
                if (fields[i]->size() > definitions[i].size)
                    throw std::runtime_error("jetwriter: text longer than its column");
            } else if (definitions[i].code == MemoType && v.text) {
                // Memo long-value pages are appended as soon as the row is encoded, before the
                // data page that holds the row is flushed, so they sit between data pages.
                fields[i] =
                    Memo(file, EncodeText(*v.text, definitions[i].compressed), table.memoInlineMax);
            }
        }
        const std::string row = Row(definitions, fields);
        // A row that does not fit starts a new page; a row too big even for an empty page throws
        // in DataPage::Add.
        if (!current || !current->Fits(row.size())) {
            flush();
            current = std::make_unique<DataPage>(TableDefinition);
        }
        current->Add(row);
    }
    flush();

    // The catalogue: itself and the user table.
    const std::vector<ColumnDef> catalogue = {
        {"Id", LongType, 4, true, false},      {"ParentId", LongType, 4, true, false},
        {"Name", TextType, 510, false, false}, {"Type", IntType, 2, true, false},
        {"Flags", LongType, 4, true, false},   {"LvProp", OleType, 0, false, false}};
    auto catalogueRow = [&](std::uint32_t id, const std::string& name, std::uint32_t flags,
                            const std::string& properties) {
        std::string idBytes, parent, type, flagBytes;
        Add32(idBytes, id);
        Add32(parent, 0x0F000001);
        Add16(type, 1);
        Add32(flagBytes, flags);
        std::optional<std::string> lvprop;
        // Properties, when given, are stored in LvProp like a memo; an empty string leaves the
        // field null.
        if (!properties.empty())
            lvprop = Memo(file, properties, table.memoInlineMax);
        return Row(catalogue,
                   {idBytes, parent, Utf16(Utf8(name).text.value()), type, flagBytes, lvprop});
    };
    DataPage catalogueRows(CatalogueDefinition);
    catalogueRows.Add(catalogueRow(CatalogueDefinition, "MSysObjects", 0x80000002u, {}));
    catalogueRows.Add(catalogueRow(TableDefinition, table.name, 0, table.properties));
    file.pages[CatalogueRows] = catalogueRows.bytes;

    DataPage maps(0); // in the order of the layout's map rows
    maps.Add(UsageMapRow({CatalogueRows}));
    maps.Add(UsageMapRow({}));
    maps.Add(UsageMapRow(dataPages));
    maps.Add(UsageMapRow({}));
    file.pages[MapPage] = maps.bytes;

    // The definitions point to map rows as MapPage << 8 | row, so the order of the four Adds above
    // decides which map each definition gets.
    auto map = [](int row) { return (MapPage << 8) | std::uint32_t(row); };
    file.pages[CatalogueDefinition] =
        TdefPage(catalogue, true, 2, map(CatalogueUsage), map(CatalogueFree));
    file.pages[TableDefinition] = TdefPage(definitions, false, std::uint32_t(table.rows.size()),
                                           map(TableUsage), map(TableFree));
    // Every reserved slot has been replaced by a full page by now, so the pages join at multiples
    // of PageSize.
    std::string bytes;
    for (const std::string& page : file.pages)
        bytes += page;
    return bytes;
}

} // namespace jetwriter
