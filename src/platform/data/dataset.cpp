/*
 * Reads a dictionary file through SQLite and holds the rows of one query in memory. DbConnection
 * opens the file lazily on the first Acquire: a file with the Jet signature is imported once into
 * a SQLite database held in jet_, and any other file is opened as SQLite, with the handle kept in
 * kept_ while the file reports it reusable. DbQuery takes its text and parameters, then Open reads
 * every row, or up to a limit, as strings and stores only the requested columns. A failure after
 * some rows were read is held in pending_ and thrown only when Next moves past the last row read.
 * A failure before any row is thrown by Open itself.
 */
#include "platform/data/dataset.h"

#include "platform/data/dbfile.h"
#include "platform/data/sqlite.h"
#include "platform/errors/errors.h"
#include "platform/jet/jetfile.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <new>
#include <string_view>

// Throws when SQLite cannot be initialised, so no connection object exists without a working
// engine.
DbConnection::DbConnection(QObject* parent)
    : QObject(parent) {
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Error initialising the database engine: %1")
                                 .arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

DbConnection::~DbConnection() {
    Close();
}

// Drops any open handle and imported table, so the next Acquire opens the new file. It also clears
// the notice about unread WAL changes, which can then be given once more for the new file.
void DbConnection::SetConnectionString(const QString& connectionString,
                                       const QString& dataSource) {
    Close();
    connectionString_ = connectionString;
    dataSource_ = dataSource;
    unreadWal_.clear();
    noticeGiven_ = false;
}

void DbConnection::Close() {
    sqlite3_close_v2(kept_);
    kept_ = nullptr;
    file_.reset();
    sqlite3_close_v2(jet_);
    jet_ = nullptr;
}

void DbConnection::EngineCloser::operator()(sqlite3* db) const {
    if (owned)
        sqlite3_close_v2(db);
}

// Returns the engine a query runs on. A Jet file is imported only on the first call after
// SetConnectionString or Close, and later calls reuse the import. For a SQLite file, the kept
// handle is used while the file stays reusable; otherwise the file is opened again.
DbConnection::Engine DbConnection::Acquire() {
    if (!file_ && !jet_) {
        if (dataSource_.isEmpty()) // SQLite would open a private temporary database for ""
            throw EDatabaseError(EngineMessage(nullptr, SQLITE_CANTOPEN));
        auto file = std::make_unique<DbFile>(dataSource_);
        // Only the first 32 bytes decide the format, and they decide it once per data source.
        if (jet::HasSignature(file->Head(32))) {
            const auto opened = file->OpenFile();
            jet::DeviceSource source(*opened);
            jet_ = jet::ImportTable(source, jetImport_);
        } else {
            file_ = std::move(file);
        }
    }
    // Both returned Engines carry owned=false, so the handles stay with the connection and are
    // closed only by Close.
    if (jet_)
        return Engine(jet_, EngineCloser{false});
    if (kept_ && file_->Reusable())
        return Engine(kept_, EngineCloser{false});
    sqlite3_close_v2(kept_);
    kept_ = nullptr;
    QString unreadWal;
    bool reusable = false;
    Engine engine(file_->OpenSqlite(&unreadWal, &reusable));
    if (reusable) {
        kept_ = engine.release();
        engine = Engine(kept_, EngineCloser{false});
    }
    // Records the notice only until it has been taken, so each data source gives it at most once.
    if (!unreadWal.isEmpty() && !noticeGiven_) {
        unreadWal_ = QStringLiteral("changes in %1-wal could not be read: %2")
                         .arg(QFileInfo(dataSource_).fileName(), unreadWal);
    }
    return engine;
}

bool DbConnection::ChangedDuringRead() const {
    return file_ && file_->ChangedSinceUnlockedOpen();
}

std::optional<QString> DbConnection::TakeNotice() {
    if (unreadWal_.isEmpty() || noticeGiven_)
        return std::nullopt;
    noticeGiven_ = true;
    return std::exchange(unreadWal_, QString());
}

namespace {

// Stops a query of `db` that runs past `limit`.
class Deadline {
public:
    Deadline(sqlite3* db, std::chrono::seconds limit)
        : db_(db)
        , end_(std::chrono::steady_clock::now() + limit) {
        // SQLite calls Check after about every 1000 virtual machine steps. A nonzero return
        // interrupts the statement, and sqlite3_step then returns an error that ReadRows reports
        // as a timeout.
        sqlite3_progress_handler(db_, 1000, &Deadline::Check, this);
    }
    ~Deadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool Passed() const { return passed_; }

private:
    static int Check(void* self) {
        auto* deadline = static_cast<Deadline*>(self);
        deadline->passed_ = std::chrono::steady_clock::now() > deadline->end_;
        return deadline->passed_;
    }

    sqlite3* db_;
    std::chrono::steady_clock::time_point end_;
    bool passed_ = false;
};

} // namespace

DbQuery::DbQuery(DbConnection* connection, QObject* parent)
    : QObject(parent)
    , connection_(connection) {}

DbQuery::~DbQuery() = default;

// Parameters belong to a text, so a new text starts with none.
void DbQuery::SetSql(const QString& sql) {
    Close();
    sql_ = sql;
    parameters_.clear();
}

void DbQuery::SetParameter(const QString& name, const QString& value) {
    parameters_.append({name, value});
}

void DbQuery::Close() {
    active_ = false;
    columns_.clear();
    kept_.clear();
    width_ = 0;
    values_.clear();
    rows_ = row_ = 0;
    pending_.reset();
}

// A failure that left no rows throws here. When rows were read, the failure, or the connection's
// one-time WAL notice, waits in pending_ until Next moves past the last row.
void DbQuery::Open(const QStringList& fields, qsizetype limit) {
    Run(fields, limit);
    // A file read without locks may have been written while it was read: read it once more.
    if (connection_->ChangedDuringRead())
        Run(fields, limit);
    if (!pending_)
        pending_ = connection_->TakeNotice();
    if (rows_ == 0 && pending_) {
        const QString error = *pending_;
        Close();
        throw EDatabaseError(error);
    }
}

void DbQuery::Run(const QStringList& fields, qsizetype limit) {
    Close();
    const DbConnection::Engine engine = connection_->Acquire();
    sqlite3* db = engine.get();
    auto fail = [db] {
        throw EDatabaseError(EngineMessage(sqlite3_errmsg(db), sqlite3_extended_errcode(db)));
    };
    const QByteArray sql = sql_.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        fail();
    const SqliteStatement statement(prepared);
    if (!prepared) // a text with no statement in it
        throw EDatabaseError(
            QStringLiteral("%1: the query text holds no statement").arg(objectName()));
    // A parameter is written in the text as ":name". Setting the same name twice binds both
    // values, and the later one stays.
    for (const auto& [name, value] : parameters_) {
        const int index =
            sqlite3_bind_parameter_index(prepared, (u':' + name).toUtf8().constData());
        if (index == 0)
            continue; // the text does not use this parameter
        const QByteArray bytes = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which go away at the end of this
        // iteration.
        if (sqlite3_bind_text(prepared, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    ReadRows(db, prepared, fields, limit);
}

void DbQuery::ReadRows(sqlite3* db, sqlite3_stmt* statement, const QStringList& fields,
                       qsizetype limit) {
    const int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column) {
        columns_ << QString::fromUtf8(sqlite3_column_name(statement, column));
        // An empty field list keeps every column. Otherwise a column is kept when any listed name
        // matches it without regard to case.
        bool keep = fields.isEmpty();
        for (const QString& field : fields)
            keep = keep || field.compare(columns_.back(), Qt::CaseInsensitive) == 0;
        // A kept column gets the next slot in a row of width_ values: with the fields "title" and
        // "jmlb" over id, jmlb, title, content, kept_ becomes -1, 0, 1, -1.
        kept_.push_back(keep ? width_++ : -1);
    }
    active_ = true;
    // Consecutive rows often hold the same value (a category): it is decoded once.
    std::vector<std::optional<std::string>> last(static_cast<std::size_t>(width_));
    const Deadline deadline(db, std::chrono::seconds(commandTimeout_));
    try {
        while (limit < 0 || rows_ < limit) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // The error ends the reading but keeps the rows already read; Open or Next throws
                // it later.
                pending_ = deadline.Passed()
                               ? QStringLiteral("the query ran for more than %1 and was stopped")
                                     .arg(commandTimeout_ == 1
                                              ? QStringLiteral("1 second")
                                              : QStringLiteral("%1 seconds").arg(commandTimeout_))
                               : EngineMessage(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
                break;
            }
            for (int column = 0; column < count; ++column) {
                const qsizetype place = kept_[std::size_t(column)];
                if (place < 0)
                    continue;
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                std::optional<std::string>& previous = last[std::size_t(place)];
                if (!text) {
                    values_.emplace_back();
                    previous.reset();
                    continue;
                }
                const std::string_view bytes(text,
                                             std::size_t(sqlite3_column_bytes(statement, column)));
                if (previous && *previous == bytes) {
                    // Each row appends exactly width_ values, so the same slot of the row before
                    // lies width_ back. With width 2, slot 0 of the second row goes to index 2,
                    // and 2 - 2 = 0 is slot 0 of the first row.
                    values_.push_back(values_[values_.size() - std::size_t(width_)]);
                    continue;
                }
                previous = bytes;
                values_.push_back(
                    QString::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
            }
            ++rows_;
        }
    } catch (const std::bad_alloc&) {
        // Drops the values of a row that ran out of memory partway, so values_ holds exactly rows_
        // complete rows.
        values_.resize(std::size_t(rows_ * width_));
        pending_ = QStringLiteral("there is not enough memory for the rows of the query: "
                                  "%1 rows were read")
                       .arg(rows_);
    }
}

void DbQuery::First() {
    row_ = 0;
}

// Reaching the end with a failure pending clears the rows before throwing, so the caller sees the
// error instead of a quiet end.
void DbQuery::Next() {
    if (row_ >= rows_)
        return;
    if (++row_ == rows_ && pending_) {
        const QString error = *pending_;
        Close();
        throw EDatabaseError(error);
    }
}

// Looks the name up in the statement's column list, ignoring case. It throws when the column does
// not exist or was not requested from Open, and returns an empty string at the end.
QString DbQuery::FieldAsString(const QString& name) const {
    qsizetype column =
        columns_.indexOf(name); // the usual spelling first: cheaper than folding case
    for (qsizetype i = 0; column < 0 && i < columns_.size(); ++i)
        if (name.compare(columns_[i], Qt::CaseInsensitive) == 0)
            column = i;
    if (column < 0)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    const qsizetype place = kept_[std::size_t(column)];
    if (place < 0)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' was not read").arg(objectName(), name));
    if (Eof())
        return {};
    // Rows are laid out one after another: row 3, slot 1, width 2 reads index 7.
    return values_[std::size_t(row_ * width_ + place)];
}
