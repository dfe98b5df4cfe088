/*
 * On its first call, WriteNothingVfs registers a copy of SQLite's default VFS whose open forces
 * read-only and refuses temporary files, whose delete always fails, and which on Linux keeps
 * absolute names as given. The replaced methods forward to the default VFS saved in `base`, which
 * only that first call sets.
 */
#include "platform/data/sqlite.h"

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

#include <cstring>

QString EngineMessage(const char* message, int code) {
    QString text = QString::fromUtf8(message ? message : "");
    // Strips trailing control characters, blanks and full stops: "disk I/O error. " becomes "disk
    // I/O error", and text left empty falls back to the engine's text for the code.
    while (!text.isEmpty() && (text.back().unicode() <= u' ' || text.back() == u'.'))
        text.chop(1);
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(code));
    return text;
}

void SqliteCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqliteFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

namespace {

sqlite3_vfs* base = nullptr;
sqlite3_vfs writeNothing;

constexpr int Temporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                          SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL |
                          SQLITE_OPEN_DELETEONCLOSE;

int OpenReadOnly(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // Left null so that SQLite calls no close method for a file whose open failed.
    file->pMethods = nullptr;
    if (!name || (flags & Temporary))
        return SQLITE_CANTOPEN; // temporary storage stays in memory
#ifdef Q_OS_LINUX
    struct stat status;
    if (stat(name, &status) == 0 && !S_ISREG(status.st_mode))
        return SQLITE_CANTOPEN; // a pipe or a device could block the open for ever
#endif
    // Write, create and exclusive bits are dropped whatever the connection asked for.
    flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    return base->xOpen(base, name, file, flags | SQLITE_OPEN_READONLY, outFlags);
}

int RefuseDelete(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}

#ifdef Q_OS_LINUX
// The names given are whole already, symlinks resolved by DbFile: taken as they are, they
// stay short whatever the length of the folder's real path.
int FullName(sqlite3_vfs*, const char* name, int size, char* out) {
    if (name[0] != '/')
        return base->xFullPathname(base, name, size, out);
    // The name and its terminating null must fit in `size` bytes.
    if (int(std::strlen(name)) >= size)
        return SQLITE_CANTOPEN;
    std::strcpy(out, name);
    return SQLITE_OK;
}
#endif

} // namespace

const char* WriteNothingVfs() {
    static const char* const name = [] {
        base = sqlite3_vfs_find(nullptr);
        writeNothing = *base;
        writeNothing.zName = "somnarel-write-nothing";
        writeNothing.xOpen = OpenReadOnly;
        writeNothing.xDelete = RefuseDelete;
#ifdef Q_OS_LINUX
        writeNothing.xFullPathname = FullName;
#endif
        // Not made the default: only connections that name this VFS use it.
        sqlite3_vfs_register(&writeNothing, 0);
        return writeNothing.zName;
    }();
    return name;
}
