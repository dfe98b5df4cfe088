#include "platform/data/jetimport.h"

#include "platform/data/sqlite.h"
#include "platform/errors/errors.h"
#include "platform/jet/jetfile.h"

#include <sqlite3.h>

#include <memory>
#include <new>

namespace jet {

namespace {

[[noreturn]] void Fail(sqlite3* db) {
    throw EDatabaseError(EngineMessage(sqlite3_errmsg(db), sqlite3_extended_errcode(db)));
}

void Exec(sqlite3* db, const QString& sql) {
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db);
}

QString Quoted(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The copy's table, filled row by row.
class Copy {
public:
    Copy(sqlite3* db, const QString& table)
        : db_(db)
        , table_(Quoted(table)) {}

    // Creates the table with `columns`, and the statement that inserts a row into it; the
    // file gives `rows` as its number of rows.
    void Create(const QStringList& columns, qint64 rows) {
        expected_ = rows;
        // Without any of the columns asked for, the table still exists, as in the file.
        QStringList names{QStringLiteral("rowid")};
        for (const QString& column : columns)
            names << Quoted(column);
        Exec(db_, QStringLiteral("create table %1 (%2);")
                      .arg(table_,
                           columns.isEmpty() ? QStringLiteral("\"\"") : names.mid(1).join(u',')));
        const QByteArray insert =
            QStringLiteral("insert into %1 (%2) values (%3);")
                .arg(table_, names.join(u','),
                     QStringList(names.size(), QStringLiteral("?")).join(u','))
                .toUtf8();
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(db_, insert.constData(), -1, &prepared, nullptr) != SQLITE_OK)
            Fail(db_);
        insert_.reset(prepared);
    }

    // Adds a row. Its rowid is its place in the file, counted from 1.
    void Add(const QVariantList& row) {
        sqlite3_stmt* insert = insert_.get();
        sqlite3_bind_int64(insert, 1, ++rows_);
        for (int i = 0; i < row.size(); ++i) {
            if (row[i].isNull())
                sqlite3_bind_null(insert, i + 2);
            else if (row[i].typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(insert, i + 2, row[i].toLongLong());
            else { // text, which the row holds until the statement has run
                const auto* text = static_cast<const QString*>(row[i].constData());
                sqlite3_bind_text16(insert, i + 2, text->utf16(), int(text->size() * 2),
                                    SQLITE_STATIC);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_reset(insert) != SQLITE_OK)
            Fail(db_);
    }

    // An index on `column` lists the rows that share a value by rowid, that is in file
    // order; queries ordered by that column then give them in file order.
    [[noreturn]] void OutOfMemory() const {
        // What the copy has taken so far, in proportion to the rows still to come.
        const qint64 used = qMax<qint64>(sqlite3_memory_used() - memoryAtStart_, 0);
        const qint64 needed = rows_ > 0 && expected_ > rows_ ? used / rows_ * expected_ : used;
        throw EDatabaseError(QStringLiteral("there is not enough memory to read the dictionary: "
                                            "its copy in memory needs about %1 MiB")
                                 .arg((needed >> 20) + 1));
    }

    void Order(const QString& column) {
        Exec(db_, QStringLiteral("create index %1 on %2 (%3);")
                      .arg(Quoted(QStringLiteral("jet_order")), table_, Quoted(column)));
    }

private:
    sqlite3* db_;
    QString table_;
    SqliteStatement insert_;
    qint64 rows_ = 0;
    qint64 expected_ = 0;
    qint64 memoryAtStart_ = sqlite3_memory_used();
};

} // namespace

sqlite3* ImportTable(Source& file, const Import& import) {
    sqlite3* opened = nullptr;
    // Through the VFS that opens no temporary file: temporary storage stays in memory.
    const int rc = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                   WriteNothingVfs());
    SqliteHandle db(opened);
    if (rc != SQLITE_OK)
        throw EDatabaseError(EngineMessage(opened ? sqlite3_errmsg(opened) : nullptr, rc));
    // Text is held as the Jet file holds it, in UTF-16: no conversion as each row is added,
    // and two bytes a Chinese character rather than three. Larger pages than the default
    // hold the copy in less memory.
    Exec(db.get(), QStringLiteral("pragma encoding = 'UTF-16le'; pragma page_size = 16384; "
                                  "pragma temp_store = memory; begin;"));
    Copy copy(db.get(), import.table);
    QStringList found;
    const RowSink sink{[&](const QStringList& columns, qint64 rows) {
                           found = columns;
                           copy.Create(columns, rows);
                       },
                       [&](const QVariantList& row) { copy.Add(row); }};
    try {
        if (ReadRows(file, import.table, import.columns, sink)) {
            for (const QString& column : found)
                if (column.compare(import.orderedBy, Qt::CaseInsensitive) == 0)
                    copy.Order(column);
            // A table that lacks a column of these indexes cannot take them; lookups then
            // scan.
            sqlite3_exec(db.get(), import.indexes.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
        Exec(db.get(), QStringLiteral("commit; pragma query_only = 1;"));
    } catch (const std::bad_alloc&) {
        copy.OutOfMemory();
    } catch (const EDatabaseError&) {
        if (sqlite3_errcode(db.get()) != SQLITE_NOMEM)
            throw;
        copy.OutOfMemory();
    }
    return db.release();
}

} // namespace jet
