#include "platform/jet/jetfile.h"

#include "platform/errors/errors.h"
#include "platform/jet/jetformat.h"

// libmdb's header includes glib.h inside its own extern "C" block; glib must come first.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace jet {

namespace {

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

QVariant Decode(const Pages& pages, const Column& column, const uchar* p, int size) {
    auto expect = [&](int bytes) {
        if (size != bytes)
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(column.name));
    };
    switch (column.type) {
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
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(column.name));
        const QByteArray bytes = MemoBytes(pages, p, size);
        return DecodeText(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    }
    default:
        throw EDatabaseError(
            QStringLiteral("column %1 of the Jet database has a type that is not read")
                .arg(column.name));
    }
}

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Library = std::unique_ptr<MdbHandle, MdbCloser>;
struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// libmdb over the file's bytes, which it opens as a stream for reading only.
Library OpenLibrary(QByteArrayView file) {
    Library mdb(
        mdb_open_buffer(const_cast<char*>(file.data()), std::size_t(file.size()), MDB_NOFLAGS));
    if (!mdb)
        Damaged(QStringLiteral("libmdb cannot open it"));
    if (mdb->f->jet_version != MDB_VER_JET4 || mdb->f->db_key != 0)
        NotRead(QStringLiteral("not a plain Jet 4.0 database"));
    return mdb;
}

// The catalogue entry of the table named `name`, without regard to case, or null.
MdbCatalogEntry* FindTable(MdbHandle* mdb, const QString& name) {
    GPtrArray* entries = mdb_read_catalog(mdb, MDB_TABLE);
    if (!entries)
        Damaged(QStringLiteral("its catalogue cannot be read"));
    for (guint i = 0; i < entries->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(entries, i));
        if (QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

// A column asked for: its definition, and its place in libmdb's list.
struct Wanted {
    const Column* column;
    MdbColumn* mdb;
};

// The columns of `table` named in `names`, in that order, matched to libmdb's list (the
// same order as the definition's: libmdb sorts by column number).
std::vector<Wanted> FindColumns(const Definition& definition, MdbTableDef* table,
                                const QStringList& names) {
    std::vector<Wanted> found;
    for (const QString& name : names)
        for (guint i = 0; i < table->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            const auto mine =
                std::find_if(definition.columns.begin(), definition.columns.end(),
                             [&](const Column& c) { return c.number == column->col_num; });
            if (mine != definition.columns.end() &&
                mine->name.compare(name, Qt::CaseInsensitive) == 0) {
                found.push_back({&*mine, column});
                break;
            }
        }
    return found;
}

// The values of libmdb's current row. libmdb gives an empty value and a null alike, so
// nulls are told from the row's null mask.
QVariantList RowValues(const Pages& pages, const Pages::Row& row, const uchar* pageBuffer,
                       const std::vector<Wanted>& columns) {
    const int mask = (int(U16(row.page + row.start)) + 7) / 8;
    const uchar* nulls = row.page + row.end - mask;
    QVariantList values;
    for (const Wanted& w : columns) {
        const int start = w.mdb->cur_value_start, size = w.mdb->cur_value_len;
        const int number = w.column->number;
        if (!(nulls[number / 8] & (1 << (number % 8)))) {
            values << QVariant();
        } else if (size == 0) {
            const bool text = w.column->type == Text || w.column->type == Memo;
            values << (text ? QVariant(QString()) : QVariant());
        } else {
            if (start < 0 || size < 0 || start + size > PageSize)
                Damaged(QStringLiteral("a value lies outside its page"));
            values << Decode(pages, *w.column, pageBuffer + start, size);
        }
    }
    return values;
}

// The rows of the table of `entry`, its definition and rows checked first.
void ReadTableRows(const Pages& pages, MdbHandle* mdb, MdbCatalogEntry* entry,
                   const QString& tableName, const QStringList& names, const RowSink& sink) {
    const Definition definition = ReadDefinition(pages, quint32(entry->table_pg));
    CheckRows(pages, quint32(entry->table_pg), definition);
    const std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()) || table->num_cols != definition.columns.size())
        Damaged(QStringLiteral("the definition of table %1 cannot be read").arg(tableName));
    const std::vector<Wanted> columns = FindColumns(definition, table.get(), names);
    QStringList found;
    for (const Wanted& w : columns)
        found << w.column->name;
    sink.columns(found, qint64(table->num_rows));

    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        // libmdb reads deleted rows as live ones; they are passed over here.
        const Pages::Row row =
            pages.RowAt(quint32(table->cur_phys_pg), int(table->cur_row) - 1, Pages::Invalid::Skip);
        if (row.start < 0 || (row.flags & DeletedRow))
            continue;
        sink.row(RowValues(pages, row, mdb->pg_buf, columns));
    }
}

} // namespace

bool HasSignature(QByteArrayView head) {
    return IsNamed(head, "Standard Jet DB") || IsNamed(head, "Standard ACE DB");
}

bool ReadRows(QByteArrayView file, const QString& table, const QStringList& columns,
              const RowSink& sink) {
    RefuseForeignFormats(file);
    const Pages pages(file);
    CheckCatalogue(pages);
    const Library mdb = OpenLibrary(file);
    MdbCatalogEntry* entry = FindTable(mdb.get(), table);
    if (!entry)
        return false;
    ReadTableRows(pages, mdb.get(), entry, table, columns, sink);
    return true;
}

std::optional<Table> ReadTable(QByteArrayView file, const QString& table,
                               const QStringList& columns) {
    Table result;
    const RowSink sink{[&](const QStringList& found, qint64) { result.columns = found; },
                       [&](const QVariantList& row) { result.rows << row; }};
    if (!ReadRows(file, table, columns, sink))
        return std::nullopt;
    return result;
}

} // namespace jet
