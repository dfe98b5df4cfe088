// mdbdump: every table of a Jet file as libmdb (mdbtools) reads it, as JSON, for the tests
// that check our reader against it. It runs in a process of its own: libmdb trusts what it
// reads, and a file it cannot read may crash it or make it loop.
//   mdbdump FILE
// prints [{"name", "page", "columns": [...], "rows": [[...], ...]}, ...] with the columns of
// the types our reader decodes (byte, integer, long integer, text, memo), each value as
// libmdb gives it in UTF-8; libmdb gives a null and an empty value alike, as "".
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

// libmdb's header includes glib.h inside its own extern "C" block; glib must come first.
#include <glib.h>
#include <mdbtools.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int PageSize = 4096;
constexpr std::size_t BindSize = 4 << 20; // whole memos, not libmdb's 16 KiB

bool Decoded(int type) {
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT || type == MDB_TEXT ||
           type == MDB_MEMO;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mdbdump FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    MdbHandle* mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb || !file.open(QIODevice::ReadOnly))
        return 1;
    mdb_set_bind_size(mdb, BindSize);
    GPtrArray* catalogue = mdb_read_catalog(mdb, MDB_TABLE);
    if (!catalogue)
        return 1;
    QJsonArray tables;
    for (guint t = 0; t < catalogue->len; ++t) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalogue, t));
        MdbTableDef* table = mdb_read_table(entry);
        if (!table || !mdb_read_columns(table))
            return 1;
        std::vector<std::unique_ptr<char[]>> buffers;
        std::vector<int> lengths(table->num_cols);
        std::vector<guint> bound;
        QJsonArray columns;
        for (guint c = 0; c < table->num_cols; ++c) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (!Decoded(column->col_type))
                continue;
            buffers.emplace_back(new char[BindSize]);
            mdb_bind_column(table, int(c) + 1, buffers.back().get(), &lengths[c]);
            bound.push_back(c);
            columns.append(QString::fromUtf8(column->name));
        }
        QJsonArray rows;
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            // libmdb reads deleted rows (flag 0x8000 in the row's offset word) as live ones,
            // and, in a damaged page, a row whose offset points into the page's own header.
            char count[2] = {}, word[2] = {};
            const qint64 page = qint64(table->cur_phys_pg) * PageSize;
            file.seek(page + 12);
            file.read(count, 2);
            file.seek(page + 14 + 2 * (table->cur_row - 1));
            file.read(word, 2);
            const int offset = qFromLittleEndian<quint16>(word);
            if ((offset & 0x8000) || (offset & 0x1FFF) < 14 + 2 * qFromLittleEndian<quint16>(count))
                continue;
            QJsonArray row;
            for (std::size_t i = 0; i < bound.size(); ++i)
                row.append(QString::fromUtf8(buffers[i].get(), lengths[bound[i]]));
            rows.append(row);
        }
        tables.append(QJsonObject{{"name", QString::fromUtf8(entry->object_name)},
                                  {"page", qint64(entry->table_pg)},
                                  {"columns", columns},
                                  {"rows", rows}});
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    const QByteArray json = QJsonDocument(tables).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
    return 0;
}
