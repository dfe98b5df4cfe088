// A dictionary file found on disk and held for reading, and the read-only SQLite
// connections made to it.
//
// The file is found with its symlinks resolved, at a path of any length the system can
// follow: its folder is opened one component at a time and held open, and SQLite is given
// the file's name inside that folder. Only a regular file is read; so are the engine's
// -journal, -wal and -shm files beside it, which might otherwise block an open for ever.
//
// SQLite reaches files through the program's VFS (see sqlite.h), which opens every file read-only,
// never creates or deletes one, and opens no temporary file; a connection also keeps its
// temporary storage in memory. A dictionary in WAL mode is read without creating its -wal
// or -shm files and without changing them: with no -wal file, the main file is all there
// is to read; with one, SQLite reads it through a -shm file opened read-only. Where that
// cannot be done, the main file is read alone and the reason is handed back.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include "platform/data/fd.h"
#endif

#include <memory>

struct sqlite3;

class DbFile {
public:
    // Finds the file at `path`. Throws EDatabaseError with SQLite's message for a file it
    // cannot open ("unable to open database file") when the file is missing or is not a
    // regular file, or when its -journal, -wal or -shm file is there but is not one.
    explicit DbFile(const QString& path);
    ~DbFile();
    DbFile(const DbFile&) = delete;
    DbFile& operator=(const DbFile&) = delete;

    // The first `size` bytes of the file, or fewer.
    QByteArray Head(int size) const;

    // The file opened for reading, unbuffered, for reading its pages where they lie.
    std::unique_ptr<QFile> OpenFile() const;

    // A new read-only connection to the file, waiting up to 2 s for another program's write
    // to finish. When a -wal file is there but cannot be read without creating or changing
    // a file, the connection reads the main file alone and `unreadWal` gets the reason.
    // The caller closes the connection; closing it releases every lock on the file.
    // `reusable` tells whether the connection may serve later queries too: on a file in
    // rollback mode a connection holds no lock between queries, so long as the file stays
    // in that mode (see Reusable).
    sqlite3* OpenSqlite(QString* unreadWal, bool* reusable = nullptr);
    // Whether a connection that OpenSqlite gave as reusable still is: the file is the same
    // one, unchanged since, with no -wal file beside it. Throws as the constructor does for
    // companion files that are not regular files.
    bool Reusable() const;

    // Whether the file has changed since the last connection OpenSqlite gave was made to
    // read its main file without locks (a WAL file without its -wal file), where another
    // program's writes are not kept out: what that connection read may be torn.
    bool ChangedSinceUnlockedOpen() const;

    // The name SQLite is given for the file.
    QByteArray EngineName() const;

private:
    bool Exists(const char* suffix, qint64* size = nullptr) const;
    int OpenForReading() const;
    bool InWalMode() const;
    // Which file the name stands for now, and its state: device, inode, size and time of
    // the last change, where the system has them.
    QByteArray Identity() const;

#ifdef Q_OS_LINUX
    Fd folder_;         // the folder that holds the file
#endif
    QByteArray name_;   // the file's name in it
    QString path_;      // as asked for, where no folder can be held
    QByteArray opened_; // the identity of the file when a reusable connection was made
    QByteArray unlocked_; // and when one was made that reads it without locks
};
