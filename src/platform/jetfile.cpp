#include "platform/jetfile.h"

#include "platform/errors.h"

// libmdb's header includes glib.h inside its own extern "C" block; glib must come first.
#include <glib.h>
#include <mdbtools.h>

#include <QSet>

#include <limits>
#include <memory>
#include <vector>

namespace jet {

namespace {

constexpr int PageSize = 4096;
constexpr int RowCount = 12; // a data page's row count; its row offsets follow
constexpr int OffsetMask = 0x1FFF;
constexpr int DeletedRow = 0x8000, OverflowRow = 0x4000;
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

[[noreturn]] void Damaged(const QString& what) {
    throw EDatabaseError(QStringLiteral("the Jet database is damaged: %1").arg(what));
}

[[noreturn]] void NotRead(const QString& what) {
    throw EDatabaseError(
        QStringLiteral("the dictionary is %1; only Jet 4.0 databases are read").arg(what));
}

quint32 U16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 U32(const uchar* p) {
    return U16(p) | U16(p + 2) << 16;
}

// The file as pages, with every access checked.
class Pages {
public:
    explicit Pages(const QByteArray& file)
        : data_(reinterpret_cast<const uchar*>(file.constData()))
        , count_(file.size() / PageSize) {}

    quint32 Count() const { return quint32(count_); }
    const uchar* At(quint32 page) const {
        if (page >= Count())
            Damaged(QStringLiteral("page %1 lies beyond the end of the file").arg(page));
        return data_ + qsizetype(page) * PageSize;
    }

    // A row's bytes [start, end) in its data page, from a pointer (page << 8 | row).
    struct Row {
        const uchar* page;
        int start, end, flags;
    };
    Row RowAt(quint32 pointer) const {
        const quint32 number = pointer >> 8;
        const uchar* page = At(number);
        if (page[0] != 0x01)
            Damaged(QStringLiteral("page %1 holds no rows").arg(number));
        const Row row = RowOn(page, int(pointer & 0xFF));
        if (row.start < 0)
            Damaged(QStringLiteral("a row of page %1 lies outside it").arg(number));
        return row;
    }
    // Row `index` of a data page; start is -1 when its place is not a valid one.
    static Row RowOn(const uchar* page, int index) {
        const int rows = int(U16(page + RowCount));
        if (index >= rows || RowCount + 2 + 2 * rows > PageSize)
            return {page, -1, -1, 0};
        const int word = int(U16(page + RowCount + 2 + 2 * index));
        const int start = word & OffsetMask;
        const int end = index == 0 ? PageSize : int(U16(page + RowCount + 2 * index)) & OffsetMask;
        if (start < RowCount + 2 + 2 * rows || start > end || end > PageSize)
            return {page, -1, -1, word & 0xC000};
        return {page, start, end, word & 0xC000};
    }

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

// The usage map at `pointer`: the pages it gives to its table.
std::vector<quint32> UsagePages(const Pages& pages, quint32 pointer) {
    const Pages::Row row = pages.RowAt(pointer);
    const uchar* map = row.page + row.start;
    const int size = row.end - row.start;
    if (size < 5)
        Damaged(QStringLiteral("a usage map is too short"));
    std::vector<quint32> owned;
    auto take = [&](const uchar* bits, int bytes, quint64 first) {
        for (int i = 0; i < bytes * 8; ++i)
            if (bits[i / 8] & (1 << (i % 8))) {
                if (first + quint64(i) >= pages.Count())
                    Damaged(QStringLiteral("a usage map names a page beyond the end of the file"));
                owned.push_back(quint32(first + quint64(i)));
            }
    };
    if (map[0] == 0x00) {
        take(map + 5, size - 5, U32(map + 1));
    } else if (map[0] == 0x01) {
        const quint64 perPage = quint64(PageSize - 4) * 8;
        for (int i = 0; 1 + 4 * i + 4 <= size; ++i) {
            const quint32 number = U32(map + 1 + 4 * i);
            if (number == 0)
                continue;
            const uchar* bitmap = pages.At(number);
            if (bitmap[0] != 0x05)
                Damaged(QStringLiteral("a usage map names page %1, which is no map").arg(number));
            take(bitmap + 4, PageSize - 4, quint64(i) * perPage);
        }
    } else {
        Damaged(QStringLiteral("a usage map has an unknown kind"));
    }
    return owned;
}

// Follows pointers from `first` until one is 0, `step` giving the next of each. A pointer
// met twice means the chain runs in a circle, which libmdb would follow for ever.
template <typename Step> void Follow(quint32 first, const QString& circle, Step step) {
    QSet<quint32> seen;
    for (quint32 next = first; next != 0; next = step(next)) {
        if (seen.contains(next))
            Damaged(circle);
        seen.insert(next);
    }
}

// The table definition starting at `first`, checked the way libmdb will read it.
Definition ReadDefinition(const Pages& pages, quint32 first) {
    // The definition runs on from page to page: bytes 8 to the end of each.
    QByteArray stream;
    Follow(first, QStringLiteral("a table definition runs in a circle"), [&](quint32 number) {
        const uchar* page = pages.At(number);
        if (page[0] != 0x02)
            Damaged(QStringLiteral("page %1 holds no table definition").arg(number));
        stream.append(reinterpret_cast<const char*>(page) + 8, PageSize - 8);
        return U32(page + 4);
    });
    const auto* d = reinterpret_cast<const uchar*>(stream.constData()) - 8; // page offsets
    const qsizetype end = stream.size() + 8;
    Definition definition;
    const int columns = int(U16(d + 45));
    const quint32 indexes = U32(d + 51);
    if (columns < 1 || columns > MaxColumns || indexes > MaxIndexes)
        Damaged(QStringLiteral("a table definition gives %1 columns and %2 indexes")
                    .arg(columns)
                    .arg(indexes));
    definition.variableColumns = int(U16(d + 43));
    definition.usageMap = U32(d + 55);
    UsagePages(pages, definition.usageMap);
    pages.RowAt(U32(d + 59)); // the free space map, which libmdb copies as well
    qsizetype at = 63 + qsizetype(indexes) * 12;
    if (at + qsizetype(columns) * 25 > end)
        Damaged(QStringLiteral("a table definition is cut short"));
    for (int i = 0; i < columns; ++i, at += 25) {
        const uchar* block = d + at;
        Column c;
        c.type = block[0];
        c.number = block[5];
        c.variable = int(U16(block + 7));
        c.fixed = block[15] & 0x01;
        c.fixedOffset = int(U16(block + 21));
        c.size = int(U16(block + 23));
        definition.columns.push_back(c);
    }
    for (Column& c : definition.columns) {
        if (at + 2 > end)
            Damaged(QStringLiteral("a table definition is cut short"));
        const int size = int(U16(d + at));
        at += 2;
        if (size % 2 != 0 || size > 128 || at + size > end)
            Damaged(QStringLiteral("a column name does not fit its table definition"));
        c.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(d + at), size / 2);
        at += size;
    }
    return definition;
}

// The pieces of a long value chained from `first`, walked to the end (pages in a circle
// are damage, as libmdb would follow them for ever); their bytes are kept up to `keep`.
QByteArray Chain(const Pages& pages, quint32 first, qsizetype keep) {
    QByteArray bytes;
    Follow(first, QStringLiteral("a long value's pages run in a circle"), [&](quint32 pointer) {
        const Pages::Row piece = pages.RowAt(pointer);
        if (piece.end - piece.start < 4)
            Damaged(QStringLiteral("a long value's piece is too short"));
        if (bytes.size() < keep)
            bytes.append(reinterpret_cast<const char*>(piece.page) + piece.start + 4,
                         piece.end - piece.start - 4);
        return U32(piece.page + piece.start);
    });
    return bytes.left(keep);
}

// A memo's bytes: inline after its 12-byte head, in one long-value row, or in a chain,
// every part of it checked; no more than `keep` of them are copied.
QByteArray MemoBytes(const Pages& pages, const uchar* head, int size,
                     qsizetype keep = std::numeric_limits<qsizetype>::max()) {
    const quint32 word = U32(head);
    const qsizetype total = qMin<qsizetype>(word & 0x3FFFFFFF, keep);
    if (word & 0x80000000) {
        if (12 + qsizetype(word & 0x3FFFFFFF) > size)
            Damaged(QStringLiteral("a long value is cut short"));
        return QByteArray(reinterpret_cast<const char*>(head) + 12, total);
    }
    if (word & 0x40000000) {
        const Pages::Row row = pages.RowAt(U32(head + 4));
        return QByteArray(reinterpret_cast<const char*>(row.page) + row.start,
                          qMin<qsizetype>(total, row.end - row.start));
    }
    return Chain(pages, U32(head + 4), total);
}

// libmdb reads the catalogue's Id, Name, Type, Flags and LvProp into buffers of its own,
// which hold what the engine writes there (an object name has at most 64 characters).
constexpr int NameLimit = 128;
void CheckCatalogue(const Definition& catalogue) {
    const std::pair<const char*, quint8> expected[] = {
        {"Id", Long}, {"Name", Text}, {"Type", Int}, {"Flags", Long}, {"LvProp", Ole}};
    for (const auto& [name, type] : expected) {
        const QLatin1String wanted(name);
        bool found = false;
        for (const Column& c : catalogue.columns)
            found = found || (c.name.compare(wanted, Qt::CaseInsensitive) == 0 && c.type == type);
        if (!found)
            Damaged(QStringLiteral("its catalogue lacks the column %1").arg(wanted));
    }
}

// A long binary value as libmdb reads it whole: inline, everything after the head; in one
// long-value row, the row; in a chain, every piece to its end.
QByteArray OleBytes(const Pages& pages, const uchar* head, int size) {
    const quint32 word = U32(head);
    if (word & 0x80000000)
        return QByteArray(reinterpret_cast<const char*>(head) + 12, size - 12);
    if (word & 0x40000000) {
        const Pages::Row row = pages.RowAt(U32(head + 4));
        return QByteArray(reinterpret_cast<const char*>(row.page) + row.start, row.end - row.start);
    }
    return Chain(pages, U32(head + 4), std::numeric_limits<qsizetype>::max());
}

// The bytes a property value of `type` is read from, whatever size it gives.
int PropertyBytes(int type) {
    switch (type) {
    case 0x01:
    case Byte:
        return 1;
    case Int:
        return 2;
    case Long:
    case 0x06:
        return 4;
    case 0x05:
    case 0x07:
    case 0x08:
        return 8;
    case 0x0F:
        return 16;
    case 0x10:
        return 17;
    default:
        return 0;
    }
}

// An object's properties (the catalogue's LvProp): "KKD" or "MR2", then blocks of a
// length and a type: a list of names (0x80), or values for the object, a column or an
// index, each value naming one of the names. libmdb walks these blocks trusting every
// length in them, so each is checked to stay inside its block and to move on.
void CheckProperties(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    auto bad = [] { Damaged(QStringLiteral("the properties of an object are cut short")); };
    if (size < 4 ||
        (bytes.left(4) != QByteArray("KKD", 4) && bytes.left(4) != QByteArray("MR2", 4)))
        return; // libmdb reads no other kind
    int names = -1;
    for (qsizetype at = 4; at < size;) {
        if (at + 6 > size)
            bad();
        const qsizetype length = U32(p + at);
        if (length < 6 || length > size - at)
            bad();
        const uchar* block = p + at + 6;
        const qsizetype n = length - 6;
        const quint32 type = U16(p + at + 4);
        if (type == 0x80) {
            names = 0;
            for (qsizetype i = 0; i < n; ++names) {
                if (i + 2 > n || i + 2 + U16(block + i) > n)
                    bad();
                i += 2 + U16(block + i);
            }
        } else if (type <= 2 && names >= 0) {
            if (n < 6 || 6 + qsizetype(U16(block + 4)) > n)
                bad();
            for (qsizetype i = 6 + U16(block + 4); i < n;) {
                if (i + 8 > n)
                    bad();
                const qsizetype record = U16(block + i), value = U16(block + i + 6);
                if (int(U16(block + i + 4)) >= names || i + 8 + value > n)
                    break; // where libmdb stops reading the block
                if (record < 8 + value || value < PropertyBytes(block[i + 3]))
                    bad();
                i += record;
            }
        }
        at += length;
    }
}

// Checks that every row libmdb will read from the table's pages has the shape its
// definition gives, that every long value's chain of pages stays in the file and ends,
// and, for the catalogue, that names fit libmdb's buffers and properties can be walked.
void CheckRows(const Pages& pages, quint32 owner, const Definition& definition,
               bool catalogue = false) {
    for (quint32 number : UsagePages(pages, definition.usageMap)) {
        const uchar* page = pages.At(number);
        if (page[0] != 0x01 || U32(page + 4) != owner)
            continue; // libmdb passes over such pages too
        const int rows = int(U16(page + RowCount));
        if (RowCount + 2 + 2 * rows > PageSize)
            Damaged(QStringLiteral("page %1 claims more rows than it can hold").arg(number));
        for (int index = 0; index < rows; ++index) {
            const Pages::Row row = Pages::RowOn(page, index);
            if (row.start < 0 || row.start == row.end || (row.flags & OverflowRow))
                continue; // rows libmdb does not read
            const uchar* r = page + row.start;
            const int size = row.end - row.start;
            const QString where = QStringLiteral("row %1 of page %2").arg(index).arg(number);
            if (size < 3)
                Damaged(where + QStringLiteral(" is too short"));
            const int cells = int(U16(r));
            const int mask = (cells + 7) / 8;
            int trailer = mask;
            std::vector<int> offsets;
            if (cells < 1 || 2 + mask > size)
                Damaged(where + QStringLiteral(" has a bad column count"));
            if (definition.variableColumns > 0) {
                if (2 + mask + 2 > size)
                    Damaged(where + QStringLiteral(" is too short"));
                const int variable = int(U16(r + size - mask - 2));
                trailer = mask + 2 + 2 * (variable + 1);
                if (2 + trailer > size)
                    Damaged(where + QStringLiteral(" has too many variable columns"));
                for (int i = 0; i <= variable; ++i) {
                    const int offset = int(U16(r + size - mask - 4 - 2 * i));
                    if (offset < 2 || offset > size - trailer ||
                        (!offsets.empty() && offset < offsets.back()))
                        Damaged(where + QStringLiteral(" has a bad column offset"));
                    offsets.push_back(offset);
                }
            }
            const int dataEnd = offsets.empty() ? size - trailer : offsets.front();
            for (const Column& c : definition.columns) {
                if (c.number / 8 >= mask)
                    Damaged(where + QStringLiteral(" lacks column %1").arg(c.name));
                const bool present = r[size - mask + c.number / 8] & (1 << (c.number % 8));
                if (c.fixed) {
                    if (2 + c.fixedOffset + c.size > dataEnd)
                        Damaged(where + QStringLiteral(" cuts column %1 short").arg(c.name));
                    continue;
                }
                if (c.variable + 1 >= int(offsets.size())) {
                    if (present)
                        Damaged(where + QStringLiteral(" lacks column %1").arg(c.name));
                    continue;
                }
                const int start = offsets[std::size_t(c.variable)];
                const int length = offsets[std::size_t(c.variable) + 1] - start;
                if (present && c.type == Text && catalogue && length > NameLimit)
                    Damaged(where + QStringLiteral(" has too long a %1").arg(c.name));
                if (!present || (c.type != Memo && c.type != Ole))
                    continue;
                if (length == 0)
                    continue;
                if (length < 12)
                    Damaged(where + QStringLiteral(" cuts column %1 short").arg(c.name));
                MemoBytes(pages, r + start, length, 0); // checked, not copied
                if (catalogue && c.type == Ole)
                    CheckProperties(OleBytes(pages, r + start, length));
            }
        }
    }
}

// Text as the engine stores it: UTF-16LE, or after FF FE the compressed form, where a 00
// byte switches between one byte a character and two.
QString DecodeText(const uchar* p, qsizetype size) {
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        QString text;
        bool single = true;
        for (qsizetype i = 2; i < size;) {
            if (p[i] == 0x00) {
                single = !single;
                ++i;
            } else if (single) {
                text += QChar(char16_t(p[i++]));
            } else if (i + 1 < size) {
                text += QChar(char16_t(U16(p + i)));
                i += 2;
            } else {
                break;
            }
        }
        return text;
    }
    QString text(size / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < size / 2; ++i)
        text[i] = QChar(char16_t(U16(p + 2 * i)));
    return text;
}

QVariant Decode(const Pages& pages, quint8 type, const QString& name, const uchar* p, int size) {
    auto expect = [&](int bytes) {
        if (size != bytes)
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(name));
    };
    switch (type) {
    case Byte:
        expect(1);
        return qint64(p[0]);
    case Int:
        expect(2);
        return qint64(qint16(U16(p)));
    case Long:
        expect(4);
        return qint64(qint32(U32(p)));
    case BigInt:
        expect(8);
        return qint64(quint64(U32(p)) | quint64(U32(p + 4)) << 32);
    case Text:
        return DecodeText(p, size);
    case Memo: {
        if (size < 12)
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(name));
        const QByteArray bytes = MemoBytes(pages, p, size);
        return DecodeText(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    }
    default:
        throw EDatabaseError(
            QStringLiteral("column %1 of the Jet database has a type that is not read").arg(name));
    }
}

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

} // namespace

bool HasSignature(const QByteArray& head) {
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

std::optional<Table> ReadTable(const QByteArray& file, const QString& tableName,
                               const QStringList& wanted) {
    if (file.mid(4, 15) == "Standard ACE DB" || (file.size() > 0x14 && quint8(file[0x14]) > 1))
        NotRead(QStringLiteral("an Access 2007 or later database"));
    if (file.size() > 0x14 && file[0x14] == 0)
        NotRead(QStringLiteral("a Jet 3 database (Access 97)"));
    if (file.size() < 3 * PageSize || file.size() % PageSize != 0)
        Damaged(QStringLiteral("its size is not a whole number of pages"));
    const Pages pages(file);

    // The header's 128 bytes from 0x18 are stored RC4-encrypted with a fixed key; the
    // database key among them is 0 unless the pages themselves are encrypted.
    uchar s[256];
    const uchar key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    quint32 databaseKey = 0;
    for (int n = 0, i = 0, j = 0; n < 0x3E - 0x18 + 4; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        if (n >= 0x3E - 0x18)
            databaseKey |= quint32(quint8(file[0x18 + n]) ^ s[(s[i] + s[j]) & 0xFF])
                           << (8 * (n - (0x3E - 0x18)));
    }
    if (databaseKey != 0)
        NotRead(QStringLiteral("an encrypted Jet database"));

    // The catalogue, then the table, are checked before libmdb reads them.
    const Definition catalogue = ReadDefinition(pages, 2);
    CheckCatalogue(catalogue);
    CheckRows(pages, 2, catalogue, true);

    QByteArray copy = file; // libmdb reads from a buffer that must outlive its handle
    const std::unique_ptr<MdbHandle, MdbCloser> mdb(
        mdb_open_buffer(copy.data(), std::size_t(copy.size()), MDB_NOFLAGS));
    if (!mdb)
        Damaged(QStringLiteral("libmdb cannot open it"));
    if (mdb->f->jet_version != MDB_VER_JET4 || mdb->f->db_key != 0)
        NotRead(QStringLiteral("not a plain Jet 4.0 database"));
    GPtrArray* entries = mdb_read_catalog(mdb.get(), MDB_TABLE);
    if (!entries)
        Damaged(QStringLiteral("its catalogue cannot be read"));
    MdbCatalogEntry* entry = nullptr;
    for (guint i = 0; i < entries->len && !entry; ++i) {
        auto* candidate = static_cast<MdbCatalogEntry*>(g_ptr_array_index(entries, i));
        if (QString::fromUtf8(candidate->object_name).compare(tableName, Qt::CaseInsensitive) == 0)
            entry = candidate;
    }
    if (!entry)
        return std::nullopt;

    const Definition definition = ReadDefinition(pages, quint32(entry->table_pg));
    CheckRows(pages, quint32(entry->table_pg), definition);
    const std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()) || table->num_cols != definition.columns.size())
        Damaged(QStringLiteral("the definition of table %1 cannot be read").arg(tableName));

    // The columns asked for, by their place in libmdb's list and in ours (the same order:
    // libmdb sorts by column number).
    Table result;
    std::vector<const Column*> found;
    std::vector<MdbColumn*> columns;
    for (const QString& name : wanted)
        for (guint i = 0; i < table->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            const auto mine =
                std::find_if(definition.columns.begin(), definition.columns.end(),
                             [&](const Column& c) { return c.number == column->col_num; });
            if (mine != definition.columns.end() &&
                mine->name.compare(name, Qt::CaseInsensitive) == 0) {
                result.columns << mine->name;
                found.push_back(&*mine);
                columns.push_back(column);
                break;
            }
        }

    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        // libmdb reads deleted rows as live ones; they are passed over here. It gives an
        // empty value and a null alike, so nulls are told from the row's null mask.
        const Pages::Row row = Pages::RowOn(pages.At(table->cur_phys_pg), int(table->cur_row) - 1);
        if (row.start < 0 || (row.flags & DeletedRow))
            continue;
        const int mask = (int(U16(row.page + row.start)) + 7) / 8;
        const uchar* nulls = row.page + row.end - mask;
        QVariantList values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int start = columns[i]->cur_value_start, size = columns[i]->cur_value_len;
            if (!(nulls[found[i]->number / 8] & (1 << (found[i]->number % 8)))) {
                values << QVariant();
                continue;
            }
            if (size == 0) {
                values << (found[i]->type == Text || found[i]->type == Memo ? QVariant(QString())
                                                                            : QVariant());
                continue;
            }
            if (start < 0 || size < 0 || start + size > PageSize)
                Damaged(QStringLiteral("a value lies outside its page"));
            values << Decode(pages, found[i]->type, found[i]->name, mdb->pg_buf + start, size);
        }
        result.rows << values;
    }
    return result;
}

} // namespace jet
