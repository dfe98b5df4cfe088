// The data components: a connection to a database file described by a connection string,
// and a query object that runs one SQL text at a time over it, with named parameters,
// and walks the rows of its result. SQLite is the engine; files are opened read-only.
// A Jet 4.0 file, recognised by its signature, is read instead into an in-memory SQLite
// database holding the one table the connection is told to bring over, so that the same
// SQL gives the same results. Every failure is thrown as EDatabaseError with the engine's
// own description.
//
// A query reads the rows it is asked for into memory and then lets go of the file: no
// lock on it outlives the call that opened the query, so that other programs can write
// the dictionary while the window shows it. A query that runs past 10 s is stopped.
#pragma once

#include "platform/data/jetimport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class DbFile;

class DbConnection : public QObject {
public:
    // Initialises the database engine; throws when it cannot be initialised.
    explicit DbConnection(QObject* parent = nullptr);
    ~DbConnection() override;

    // Setting the connection string, with the path of the file it names (its data source),
    // closes an open connection.
    void SetConnectionString(const QString& connectionString, const QString& dataSource);
    QString ConnectionString() const { return connectionString_; }
    // Open once its dictionary has been found and, for a Jet file, read.
    bool Connected() const { return file_ || jet_; }
    // The table brought over from a Jet 4.0 file when the connection opens one.
    void SetJetTable(const jet::Import& import) { jetImport_ = import; }

    // The engine for one query. Opens the connection when it is not open yet; a failed
    // opening leaves it closed, so that the next query tries again. An SQLite file is
    // given a connection of the engine's for each query, closed with the Engine, so that
    // no lock on the file outlives the query; only one in rollback mode keeps its connection,
    // which then holds no lock between queries. A Jet file's copy in memory stays.
    struct EngineCloser {
        bool owned = true;
        void operator()(sqlite3* db) const;
    };
    using Engine = std::unique_ptr<sqlite3, EngineCloser>;
    Engine Acquire();

    // Whether the file that the last Acquire opened without locks (see DbFile::OpenSqlite)
    // has changed since, so that what was read from it may be half old and half new.
    bool ChangedDuringRead() const;

    // Once for each connection string: a message saying that changes in the dictionary's
    // -wal file could not be read, when a query read its main file alone; else nothing.
    std::optional<QString> TakeNotice();

private:
    void Close();

    QString connectionString_;
    QString dataSource_;
    jet::Import jetImport_;
    std::unique_ptr<DbFile> file_; // an SQLite dictionary
    sqlite3* kept_ = nullptr;      // a connection to it kept between queries, where it can be
    sqlite3* jet_ = nullptr;       // a Jet dictionary's copy
    QString unreadWal_;            // why a -wal file could not be read, once
    bool noticeGiven_ = false;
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
    // How long, in seconds, reading a query's rows may take before the query is stopped
    // with an error; 10 unless set.
    void SetCommandTimeout(int seconds) { commandTimeout_ = seconds; }

    // Runs the query and reads its rows into memory: the values of the `fields` named
    // (names compared without regard to case; every column when none are named) of at
    // most `limit` rows (all when it is negative). The result set then stands on its first
    // row. An error met after some rows were read is raised when the walk reaches it.
    void Open(const QStringList& fields = {}, qsizetype limit = -1);
    void Close();
    bool Active() const { return active_; }

    void First();
    bool Eof() const { return row_ >= rows_; }
    void Next();

    // The named column of the current row as text, the name compared without regard to
    // case. A null, or any column of an empty result, reads as "". An unknown name throws,
    // and so does a column that the query was not asked to keep.
    QString FieldAsString(const QString& name) const;

private:
    // Opens the query and reads its rows, once.
    void Run(const QStringList& fields, qsizetype limit);
    void ReadRows(sqlite3* db, sqlite3_stmt* statement, const QStringList& fields, qsizetype limit);

    DbConnection* connection_;
    QString sql_;
    QList<std::pair<QString, QString>> parameters_;
    int commandTimeout_ = 10;
    bool active_ = false;
    QStringList columns_;         // of the open result set
    std::vector<qsizetype> kept_; // each column's place among a row's kept values, or -1
    qsizetype width_ = 0;         // kept values a row
    std::deque<QString> values_;  // the kept values, row after row
    qsizetype rows_ = 0;
    qsizetype row_ = 0;
    std::optional<QString> pending_; // an error met after the rows read
};
