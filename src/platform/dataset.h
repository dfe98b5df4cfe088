// The data components: a connection to a database file described by a connection string,
// and a query object that runs one SQL text at a time over it, with named parameters,
// and walks the rows of its result. SQLite is the engine; files are opened read-only.
// A Jet 4.0 file, recognised by its signature, is read instead into an in-memory SQLite
// database holding the one table the connection is told to bring over, so that the same
// SQL gives the same results. Every failure is thrown as EDatabaseError with the engine's
// own description.
#pragma once

#include "platform/jetimport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The engine's description of a failure, without trailing blanks and full stops (the error
// box adds its own full stop); the engine's text for `code` when it gives none.
QString EngineMessage(const char* message, int code);

class DbConnection : public QObject {
public:
    // Initialises the database engine; throws when it cannot be initialised.
    explicit DbConnection(QObject* parent = nullptr);
    ~DbConnection() override;

    // Setting the connection string closes an open connection.
    void SetConnectionString(const QString& connectionString);
    QString ConnectionString() const { return connectionString_; }
    bool Connected() const { return db_ != nullptr; }
    // The table brought over from a Jet 4.0 file when the connection opens one.
    void SetJetTable(const jet::Import& import) { jetImport_ = import; }

    // The open engine handle. Opens the connection when it is not open yet; a failed
    // opening leaves it closed, so that the next call tries again.
    sqlite3* Handle();

    // The value of `key` in a connection string ("key=value;..."), keys compared without
    // regard to case; a value may be quoted with " or ', the quote doubled inside.
    static QString Property(const QString& connectionString, const QString& key);

private:
    void Close();
    QString connectionString_;
    jet::Import jetImport_;
    sqlite3* db_ = nullptr;
};

class DbQuery : public QObject {
public:
    explicit DbQuery(DbConnection* connection, QObject* parent = nullptr);
    ~DbQuery() override;

    DbConnection* Connection() const { return connection_; }
    // Replaces the query text; this closes the open result set and forgets the parameters.
    void SetSql(const QString& sql);
    QString Sql() const { return sql_; }
    // Binds `value` to the parameter ":name" of the query text when it is opened.
    void SetParameter(const QString& name, const QString& value);

    // Runs the query; the result set then stands on its first row.
    void Open();
    void Close();
    bool Active() const { return stmt_ != nullptr; }

    void First();
    bool Eof() const { return eof_; }
    void Next();

    // The named column of the current row as text, the name compared without regard to
    // case. A null, or any column of an empty result, reads as "". An unknown name throws.
    QString FieldAsString(const QString& name) const;

private:
    void Step();
    [[noreturn]] void Fail();

    DbConnection* connection_;
    QString sql_;
    QList<std::pair<QString, QString>> parameters_;
    sqlite3_stmt* stmt_ = nullptr;
    QStringList columns_; // of the open result set
    mutable std::vector<std::pair<std::optional<std::string>, QString>> lastValues_; // bytes, text
    bool eof_ = true;
    bool onFirstRow_ = false;
};
