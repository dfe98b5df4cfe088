/*
 * Runs SQL over a dictionary file through one read-only SQLite connection per DbConnection. Handle
 * opens that connection on first need from the connection string's data source and keeps it until
 * the string changes or the connection goes. A file carrying the Jet signature is imported whole
 * into an in-memory database instead. DbQuery prepares its text on Open, binds its named
 * parameters as text and steps onto the first row; Next steps on, First restarts the statement,
 * and FieldAsString reads the current row. Failures throw EDatabaseError with the engine's
 * message, after the result set is closed.
 */
#include "platform/dataset.h"

#include "platform/errors.h"
#include "platform/jetfile.h"

#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <string_view>

QString EngineMessage(const char* message, int code) {
    QString text = QString::fromUtf8(message ? message : "");
    while (!text.isEmpty() && (text.back().unicode() <= u' ' || text.back() == u'.'))
        text.chop(1);
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(code));
    return text;
}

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

void DbConnection::SetConnectionString(const QString& connectionString) {
    // The open connection is dropped so that the next Handle opens what the new string names.
    Close();
    connectionString_ = connectionString;
}

void DbConnection::Close() {
    // Closing a null handle does nothing, so Close also serves when nothing is open.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* DbConnection::Handle() {
    if (db_)
        return db_;
    const QString path = Property(connectionString_, QStringLiteral("data source"));
    if (path.isEmpty()) // SQLite would open a private temporary database for ""
        throw EDatabaseError(EngineMessage(nullptr, SQLITE_CANTOPEN));
    QFile file(path);
    // peek leaves the read position at the start, so readAll reads the whole file into memory for
    // the import.
    if (file.open(QIODevice::ReadOnly) && jet::HasSignature(file.peek(32))) {
        db_ = jet::ImportTable(file.readAll(), jetImport_);
        return db_;
    }
    file.close();
    sqlite3* db = nullptr;
    // One connection is used by one thread: the engine need not lock it on every call.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle carrying the message; the message is read
        // before the handle is closed.
        const QString message = EngineMessage(db ? sqlite3_errmsg(db) : nullptr, rc);
        sqlite3_close_v2(db);
        throw EDatabaseError(message);
    }
    db_ = db;
    return db_;
}

// Returns the value of the first property whose name matches `key` without regard to case, or ""
// when none does or the rest has no '='. For `Data Source = 'a;b''c.db'; Mode=Read` and "data
// source", the quotes keep the ';' and the doubled quote reads as one, giving a;b'c.db.
QString DbConnection::Property(const QString& connectionString, const QString& key) {
    qsizetype i = 0;
    const qsizetype n = connectionString.size();
    while (i < n) {
        const qsizetype eq = connectionString.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString name = connectionString.mid(i, eq - i).trimmed();
        QString value;
        i = eq + 1;
        while (i < n && connectionString[i] == u' ')
            ++i;
        if (i < n && (connectionString[i] == u'"' || connectionString[i] == u'\'')) {
            const QChar quote = connectionString[i++];
            while (i < n) {
                if (connectionString[i] == quote) {
                    if (i + 1 < n && connectionString[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += connectionString[i++];
            }
            // Whatever follows the closing quote up to the next ';' is dropped.
            const qsizetype semi = connectionString.indexOf(u';', i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = connectionString.indexOf(u';', i);
            const qsizetype end = semi < 0 ? n : semi;
            value = connectionString.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

DbQuery::DbQuery(DbConnection* connection, QObject* parent)
    : QObject(parent)
    , connection_(connection) {}

DbQuery::~DbQuery() {
    Close();
}

void DbQuery::SetSql(const QString& sql) {
    Close();
    sql_ = sql;
    parameters_.clear();
}

void DbQuery::SetParameter(const QString& name, const QString& value) {
    // Added, not replaced: a name given twice is bound twice in order, so its last value holds.
    parameters_.append({name, value});
}

void DbQuery::Close() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    columns_.clear();
    lastValues_.clear();
    eof_ = true;
    onFirstRow_ = false;
}

void DbQuery::Fail() {
    sqlite3* db = connection_->Handle();
    // The message is taken before Close, since finalizing the statement can replace the
    // connection's error.
    const QString message = EngineMessage(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    Close();
    throw EDatabaseError(message);
}

void DbQuery::Open() {
    Close();
    sqlite3* db = connection_->Handle();
    const QByteArray sql = sql_.toUtf8();
    // Only the first statement of the text is compiled; the rest is ignored.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        Fail();
    if (!stmt_) // a text with no statement in it
        throw EDatabaseError(
            QStringLiteral("%1: the query text holds no statement").arg(objectName()));
    for (const auto& [name, value] : parameters_) {
        const int index = sqlite3_bind_parameter_index(stmt_, (u':' + name).toUtf8().constData());
        if (index == 0)
            continue; // the text does not use this parameter
        const QByteArray bytes = value.toUtf8();
        // SQLITE_TRANSIENT has SQLite copy the bytes, which go at the end of each iteration.
        if (sqlite3_bind_text(stmt_, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            Fail();
    }
    for (int column = 0; column < sqlite3_column_count(stmt_); ++column)
        columns_ << QString::fromUtf8(sqlite3_column_name(stmt_, column));
    lastValues_.assign(std::size_t(columns_.size()), {});
    // Stepping here makes Eof true at once for an empty result; onFirstRow_ is set after Step,
    // which clears it.
    Step();
    onFirstRow_ = true;
}

void DbQuery::Step() {
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
        eof_ = false;
        break;
    case SQLITE_DONE:
        eof_ = true;
        break;
    default:
        Fail();
    }
    onFirstRow_ = false;
}

void DbQuery::First() {
    // On the first row already, the statement is not run again.
    if (!stmt_ || onFirstRow_)
        return;
    sqlite3_reset(stmt_);
    Step();
    onFirstRow_ = true;
}

void DbQuery::Next() {
    if (stmt_ && !eof_)
        Step();
}

QString DbQuery::FieldAsString(const QString& name) const {
    qsizetype column =
        columns_.indexOf(name); // the usual spelling first: cheaper than folding case
    for (qsizetype i = 0; column < 0 && i < columns_.size(); ++i)
        if (name.compare(columns_[i], Qt::CaseInsensitive) == 0)
            column = i;
    if (column < 0)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    if (eof_)
        return {};
    // A value that is not text comes back converted to text; column_bytes is read after it so it
    // counts the converted bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, int(column)));
    if (text == nullptr)
        return {};
    const std::string_view bytes(text, std::size_t(sqlite3_column_bytes(stmt_, int(column))));
    // Consecutive rows often hold the same value (a category): it is decoded once.
    auto& [lastBytes, lastValue] = lastValues_[std::size_t(column)];
    if (!lastBytes || *lastBytes != bytes) {
        lastBytes = bytes; // reuses its buffer
        lastValue = QString::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    return lastValue;
}
