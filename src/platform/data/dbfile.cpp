#include "platform/data/dbfile.h"

#include "platform/data/sqlite.h"
#include "platform/errors/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <utility>

namespace {

// SQLite's own words for a file it cannot open.
[[noreturn]] void CannotOpen() {
    throw EDatabaseError(EngineMessage(nullptr, SQLITE_CANTOPEN));
}

// The engine's files beside a database.
constexpr const char* Companions[] = {"-journal", "-wal", "-shm"};

// A WAL file shorter than its header holds no changes.
constexpr qint64 WalHeader = 32;

#ifdef Q_OS_LINUX
// The folder `path`, from `at`, opened one component at a time so that a path longer than
// the system's limit for one call can be followed; symlinks among the components are
// followed as the system follows them. -1 when it cannot be opened.
int OpenFolder(int at, const QByteArray& path) {
    Fd folder(openat(at, path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& part : path.split('/')) {
        if (folder.Get() < 0)
            break;
        if (!part.isEmpty() && part != ".")
            folder.Reset(openat(folder.Get(), part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return folder.Release();
}
#endif

} // namespace

#ifdef Q_OS_LINUX

DbFile::DbFile(const QString& path)
    : path_(path) {
    // The last component is followed through its symlinks here, so that the engine's
    // companion files are looked for beside the real file.
    QByteArray target = QFile::encodeName(path);
    Fd at(AT_FDCWD);
    for (int links = 0;; ++links) {
        const qsizetype slash = target.lastIndexOf('/');
        Fd folder(OpenFolder(at.Get(), slash < 0 ? QByteArray(".") : target.left(slash + 1)));
        name_ = target.mid(slash + 1);
        struct stat status;
        if (folder.Get() < 0 || name_.isEmpty() || links > 40 ||
            fstatat(folder.Get(), name_.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            CannotOpen();
        if (!S_ISLNK(status.st_mode)) {
            if (!S_ISREG(status.st_mode))
                CannotOpen();
            folder_.Reset(folder.Release());
            break;
        }
        QByteArray link(qsizetype(status.st_size) + 1, '\0');
        const ssize_t size = readlinkat(folder.Get(), name_.constData(), link.data(), link.size());
        if (size <= 0 || size >= link.size())
            CannotOpen();
        target = link.left(size);
        at.Reset(folder.Release());
    }
    for (const char* suffix : Companions)
        Exists(suffix);
}

bool DbFile::Exists(const char* suffix, qint64* size) const {
    struct stat status;
    if (fstatat(folder_.Get(), (name_ + suffix).constData(), &status, 0) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        CannotOpen();
    if (size)
        *size = status.st_size;
    return true;
}

int DbFile::OpenForReading() const {
    Fd file(openat(folder_.Get(), name_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        CannotOpen();
    return file.Release();
}

QByteArray DbFile::Head(int size) const {
    const Fd file(OpenForReading());
    QByteArray head(size, '\0');
    const ssize_t read = pread(file.Get(), head.data(), std::size_t(size), 0);
    head.resize(read < 0 ? 0 : qsizetype(read));
    return head;
}

std::unique_ptr<QFile> DbFile::OpenFile() const {
    Fd file(OpenForReading());
    auto opened = std::make_unique<QFile>();
    if (!opened->open(file.Get(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle))
        CannotOpen();
    file.Release();
    return opened;
}

QByteArray DbFile::EngineName() const {
    return "/proc/self/fd/" + QByteArray::number(folder_.Get()) + '/' + name_;
}

QByteArray DbFile::Identity() const {
    struct stat status;
    if (fstatat(folder_.Get(), name_.constData(), &status, 0) != 0)
        return "gone";
    const qint64 stamp[] = {qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                            status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    return QByteArray(reinterpret_cast<const char*>(stamp), sizeof stamp);
}

#else // where folders cannot be held open: the path as it is

DbFile::DbFile(const QString& path)
    : path_(QFileInfo(path).canonicalFilePath()) {
    if (path_.isEmpty() || !QFileInfo(path_).isFile())
        CannotOpen();
    for (const char* suffix : Companions)
        Exists(suffix);
}

bool DbFile::Exists(const char* suffix, qint64* size) const {
    const QFileInfo info(path_ + QString::fromLatin1(suffix));
    if (!info.exists())
        return false;
    if (!info.isFile())
        CannotOpen();
    if (size)
        *size = info.size();
    return true;
}

int DbFile::OpenForReading() const {
    return -1;
}

QByteArray DbFile::Head(int size) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        CannotOpen();
    return file.read(size);
}

std::unique_ptr<QFile> DbFile::OpenFile() const {
    auto opened = std::make_unique<QFile>(path_);
    if (!opened->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        CannotOpen();
    return opened;
}

QByteArray DbFile::EngineName() const {
    return path_.toUtf8();
}

QByteArray DbFile::Identity() const {
    const QFileInfo info(path_);
    return info.exists() ? QByteArray::number(info.lastModified().toMSecsSinceEpoch()) : "gone";
}

#endif

DbFile::~DbFile() = default;

namespace {

// `path` as the path of a file: URI, with the characters that would end it escaped.
QByteArray Uri(const QByteArray& path, const char* parameters) {
    QByteArray uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            uri += c;
    }
    return uri + "?mode=ro" + parameters;
}

using Connection = SqliteHandle;

QString ErrorOf(sqlite3* db, int rc) {
    return EngineMessage(db ? sqlite3_errmsg(db) : nullptr, rc);
}

// A read-only connection to `uri`, or the engine's message in `error`.
Connection Connect(const QByteArray& uri, QString& error) {
    sqlite3* opened = nullptr;
    // One connection is used by one thread: the engine need not lock it on every call.
    int rc = sqlite3_open_v2(uri.constData(), &opened,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             WriteNothingVfs());
    Connection db(opened);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(opened, "pragma temp_store = memory;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = ErrorOf(opened, rc);
        return nullptr;
    }
    sqlite3_busy_timeout(opened, 2000);
    sqlite3_db_config(opened, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

// Failures of reading a -wal file where the main file itself could be read.
bool WalUnreadable(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_IOERR;
}

} // namespace

bool DbFile::InWalMode() const {
    const QByteArray head = Head(20);
    return head.startsWith("SQLite format 3") && head.size() == 20 &&
           (head[18] == 2 || head[19] == 2);
}

bool DbFile::Reusable() const {
    bool wal = false;
    for (const char* suffix : Companions) { // made since the connection was?
        const bool there = Exists(suffix);
        wal = wal || (there && std::strcmp(suffix, "-wal") == 0);
    }
    // A file written since (into WAL mode, say) is opened afresh.
    return !wal && !opened_.isEmpty() && Identity() == opened_;
}

bool DbFile::ChangedSinceUnlockedOpen() const {
    return !unlocked_.isEmpty() && Identity() != unlocked_;
}

sqlite3* DbFile::OpenSqlite(QString* unreadWal, bool* reusable) {
    for (const char* suffix : Companions) // made since the file was found?
        Exists(suffix);
    opened_.clear();
    unlocked_.clear();
    if (reusable)
        *reusable = false;
    const QByteArray name = EngineName();
    QString error;
    bool walUnread = false;
    qint64 walSize = 0;
    if (Exists("-wal", &walSize) && walSize >= WalHeader) {
        // Changes committed in the -wal file, read through the -shm file opened read-only.
        if (!Exists("-shm")) {
            error = EngineMessage(nullptr, SQLITE_CANTOPEN);
        } else if (Connection db = Connect(Uri(name, "&readonly_shm=1"), error)) {
            const int rc =
                sqlite3_exec(db.get(), "pragma schema_version;", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK || !WalUnreadable(sqlite3_extended_errcode(db.get())))
                return db.release(); // a failure of the main file shows in the query
            error = ErrorOf(db.get(), sqlite3_extended_errcode(db.get()));
        }
        walUnread = true;
        if (unreadWal)
            *unreadWal = error;
        error.clear();
    }
    // Without a -wal file, a database in WAL mode is all in its main file; nothing is
    // locked, as SQLite would lock it through a -shm file, which is not made.
    const bool mainOnly = walUnread || InWalMode();
    const QByteArray identity = Identity();
    Connection db = Connect(Uri(name, mainOnly ? "&immutable=1" : ""), error);
    if (!db)
        throw EDatabaseError(error);
    if (mainOnly) {
        unlocked_ = identity;
    } else if (reusable) {
        opened_ = identity;
        *reusable = true;
    }
    return db.release();
}
