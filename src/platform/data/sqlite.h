// What the data units share of SQLite: the engine's messages as the error boxes show them,
// handles that close themselves, and the VFS through which every connection of the program
// reaches the disk.
#pragma once

#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The engine's description of a failure, without trailing blanks and full stops (the error
// box adds its own full stop); the engine's text for `code` when it gives none.
QString EngineMessage(const char* message, int code);

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
// A connection, closed when it goes.
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
// A prepared statement, finalised when it goes.
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// The name of the VFS through which the program's connections reach the disk, registered
// with SQLite on first use. It writes nothing there: it opens every file read-only, never
// creates or deletes one, and opens no temporary file, so that temporary storage stays in
// memory (which also serves the in-memory copy of a Jet dictionary).
const char* WriteNothingVfs();
