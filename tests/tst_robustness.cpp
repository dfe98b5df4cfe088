// Bad and unusual dictionaries, and dictionaries in the states that real files get into:
// each gives the window with the right tree, or one clear box, and the window opens. Every
// case runs the window in a process of its own (tests/dictprobe.cpp), for real: real files,
// a real FIFO, real long paths, another user where permissions matter, and other programs
// that hold or write the dictionary. Each step of a case has a time limit, so that a hang
// fails the case; and nothing may be created or changed in the data folder, in SQLite's
// folder for temporary files or in /var/tmp.
#include "Unit1.h"
#include "jettest.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

namespace {

constexpr int StepLimit = 30000; // ms a probe may take for one step before the case has hung

// A well-formed dictionary of `rows` rows spread over `categories` categories.
QString Generated(int rows, int categories, const QString& content) {
    QList<QStringList> table;
    for (int i = 1; i <= rows; ++i)
        table << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % categories),
                             QStringLiteral("词%1").arg(i), content};
    return DreamTable(table);
}

// Every entry below the folder `name` in `at`, by its path from there: a regular file's
// mode and hash, a link's target, a folder's mode, or the kind of anything else. The walk
// goes through open folders, so that it reaches below paths longer than the system takes in
// one call, and it opens nothing but folders and regular files.
void Walk(int at, const QByteArray& name, const QByteArray& path,
          QMap<QByteArray, QByteArray>& out) {
    struct stat status;
    if (fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const QByteArray mode = QByteArray::number(status.st_mode, 8);
    if (S_ISLNK(status.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t size = readlinkat(at, name.constData(), target.data(), target.size());
        out.insert(path, "link " + target.left(qMax<ssize_t>(size, 0)));
    } else if (S_ISREG(status.st_mode)) {
        const int fd = openat(at, name.constData(), O_RDONLY | O_CLOEXEC);
        QFile file;
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        out.insert(
            path, mode + ' ' +
                      QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    } else if (S_ISDIR(status.st_mode)) {
        out.insert(path, mode);
        const int fd = openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = fdopendir(fd);
        while (dirent* entry = folder ? readdir(folder) : nullptr) {
            const QByteArray child = entry->d_name;
            if (child != "." && child != "..")
                Walk(fd, child, path + '/' + child, out);
        }
        if (folder)
            closedir(folder);
    } else {
        out.insert(path, mode);
    }
}
QMap<QByteArray, QByteArray> Snapshot(const QString& folder) {
    QMap<QByteArray, QByteArray> out;
    Walk(AT_FDCWD, QFile::encodeName(folder), {}, out);
    return out;
}

// A folder for SQLite's temporary files (SQLITE_TMPDIR), writable by anyone, that tells
// whether files were made in it; SQLite unlinks its temporary files at once, so a listing
// would not show them.
class TemporaryFolder {
public:
    TemporaryFolder()
        : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        chmod(QFile::encodeName(dir_.path()).constData(), 0777);
        inotify_add_watch(watch_, QFile::encodeName(dir_.path()).constData(), IN_CREATE);
    }
    ~TemporaryFolder() { close(watch_); }
    QString Path() const { return dir_.path(); }
    bool Watching() const { return watch_ >= 0; }
    // Whether anything was made in the folder since the last call.
    bool Made() const {
        char events[4096];
        bool made = false;
        while (read(watch_, events, sizeof events) > 0)
            made = true;
        return made;
    }

private:
    QTemporaryDir dir_;
    int watch_;
};

QStringList VarTmp() {
    return QDir(QStringLiteral("/var/tmp"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The window in a process of its own, run by tests/dictprobe.cpp.
class Probe {
public:
    Probe(const QString& exe, const QString& temporary, const QString& home, bool otherUser = false,
          const QStringList& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SQLITE_TMPDIR"), temporary);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QStringList command{QStringLiteral(DICTPROBE), exe};
        if (otherUser) { // a user without root's power over permissions
            environment.insert(QStringLiteral("HOME"), home);
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            command =
                QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                command;
            command.prepend(QStringLiteral("setpriv"));
        }
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString program = command.takeFirst();
        process_.start(program, command + extra);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            if (!process_.waitForFinished(StepLimit))
                process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits for the window: its boxes and its tree. False when the probe did not answer
    // in time (it has hung) or failed.
    bool Start() {
        while (const std::optional<QByteArray> line = Line()) {
            if (line->startsWith("box "))
                boxes << Text(*line);
            else if (line->startsWith("tree ")) {
                categories = line->split(' ').value(1).toInt();
                keywords = line->split(' ').value(2).toInt();
                return true;
            }
        }
        return false;
    }
    // Clicks the keyword: its boxes go to `boxes`; the pane's text, or nothing after a hang.
    std::optional<QString> Click(const QString& keyword) {
        process_.write("click " + keyword.toUtf8() + '\n');
        while (const std::optional<QByteArray> line = Line()) {
            if (line->startsWith("box "))
                boxes << Text(*line);
            else if (line->startsWith("pane "))
                return Text(*line);
        }
        return std::nullopt;
    }
    QString Failure() const { return failure_; }

    QStringList boxes;
    int categories = -1;
    int keywords = -1;

private:
    std::optional<QByteArray> Line() {
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning) {
                failure_ = QStringLiteral("the probe ended: ") + process_.errorString();
                return std::nullopt;
            }
            if (timer.elapsed() > StepLimit) {
                failure_ = QStringLiteral("no answer within %1 s: hung").arg(StepLimit / 1000);
                process_.kill();
                process_.waitForFinished();
                return std::nullopt;
            }
            process_.waitForReadyRead(100);
        }
        return process_.readLine().chopped(1);
    }
    static QString Text(const QByteArray& line) {
        return QJsonDocument::fromJson(line.mid(line.indexOf(' ') + 1)).array().at(0).toString();
    }

    QProcess process_;
    QString failure_;
};

// The next line that `process` writes, without its line feed, or "" when it writes none in
// time.
QByteArray LineOf(QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < StepLimit)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

// Removes a folder deeper than QTemporaryDir can remove, when it is given one.
struct RemoveDeep {
    QString folder;
    ~RemoveDeep() {
        if (!folder.isEmpty())
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
    }
};

// Runs `sql` on the dictionary through a connection of its own, in WAL mode, and closes it
// without a checkpoint: the changes stay in the -wal file, beside a -shm file.
void CommitToWal(const QString& database, const QString& sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    QCOMPARE(sqlite3_exec(db, "pragma journal_mode = wal;", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Makes `path` and the folders above it, up to and including the test's own folder `top`,
// readable by every user. Nothing above `top` is touched: it is not the test's to change.
void OpenToAll(const QString& path, const QString& top) {
    const QString own = QDir::cleanPath(top);
    for (QString p = QDir::cleanPath(path); p == own || p.startsWith(own + u'/');
         p = QFileInfo(p).path())
        chmod(QFile::encodeName(p).constData(), QFileInfo(p).isDir() ? 0755 : 0644);
}

} // namespace

class TestRobustness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(temporary.Watching());
        chmod(QFile::encodeName(home.path()).constData(), 0777);
        // Cases as another user need it.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty());
    }

    void dictionaries_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("otherUser"); // run as a user who cannot write the folder
        QTest::addColumn<QString>("box");    // the one box's text ("…" ends a prefix), or ""
        QTest::addColumn<int>("categories"); // top-level nodes of the tree
        QTest::addColumn<QString>("lookup"); // a keyword clicked afterwards, when set
        QTest::addColumn<QString>("pane");   // what the pane then shows; "=" for unchanged
        const QString unopened = QStringLiteral("unable to open database file.");
        QTest::newRow("missing file") << "missing" << false << unopened << 0 << ""
                                      << "";
        QTest::newRow("empty file") << "empty" << false << "no such table: somra." << 0 << ""
                                    << "";
        QTest::newRow("truncated file")
            << "truncated" << false << "database disk image is malformed." << 0 << ""
            << "";
        QTest::newRow("random bytes") << "random" << false << "file is not a database." << 0 << ""
                                      << "";
        QTest::newRow("no table somra") << "notable" << false << "no such table: somra." << 0 << ""
                                        << "";
        QTest::newRow("no column content")
            << "nocolumn" << false << "ADOQuery1: Field 'content' not found." << 1 << "词"
            << "=";
        QTest::newRow("nulls") << "nulls" << false << "" << 2 << "词"
                               << "";
        QTest::newRow("1 MB interpretation") << "huge" << false << "" << 1 << "大"
                                             << "huge";
        QTest::newRow("text outside the BMP") << "astral" << false << "" << 1 << "𠀀𝄞"
                                              << "𩸽 鱼\n𠮷";
        QTest::newRow("1,000 categories") << "thousand" << false << "" << 1000 << "词999"
                                          << "内容";

        QTest::newRow("WAL, no -wal file") << "wal" << false << "" << 1 << "词2"
                                           << "内容二";
        QTest::newRow("WAL, no -wal file, read-only folder, other user")
            << "wal" << true << "" << 1 << "词2"
            << "内容二";
        QTest::newRow("WAL, rows committed in -wal") << "wal-committed" << false << "" << 2 << "词3"
                                                     << "在wal里";
        QTest::newRow("WAL, rows committed in -wal, read-only folder, other user")
            << "wal-committed" << true << "" << 2 << "词3"
            << "在wal里";
        const QString unreadWal =
            QStringLiteral("changes in somra.dat-wal could not be read: ") + unopened;
        QTest::newRow("WAL, -wal without -shm") << "wal-no-shm" << false << unreadWal << 1 << "词2"
                                                << "内容二";
        QTest::newRow("WAL, -wal without -shm, read-only folder, other user")
            << "wal-no-shm" << true << unreadWal << 1 << "词2"
            << "内容二";

        QTest::newRow("FIFO as the dictionary") << "fifo" << false << unopened << 0 << ""
                                                << "";
        QTest::newRow("FIFO as its journal") << "fifo-journal" << false << unopened << 0 << ""
                                             << "";
        QTest::newRow("FIFO as its -shm") << "fifo-shm" << false << unopened << 0 << ""
                                          << "";
        QTest::newRow("/dev/zero through a symlink") << "device" << false << unopened << 0 << ""
                                                     << "";
        QTest::newRow("folders of 160 Chinese characters") << "long" << false << "" << 1 << "词2"
                                                           << "内容二";
        QTest::newRow("a folder over PATH_MAX through a symlink")
            << "deep" << false << "" << 1 << "词2"
            << "内容二";

        QTest::newRow("an endless recursive view")
            << "endless" << false << "the query ran for more than 1 second and was stopped." << 0
            << ""
            << "";
        QTest::newRow("no index on id: the sort stays in memory")
            << "unindexed" << false << "" << 2 << "词2"
            << "内容2";
#ifndef UNDER_ASAN // the sanitizer's runtime needs more address space than a limit leaves
        QTest::newRow("a Jet file beyond a memory limit")
            << "jet-memory" << false
            << "there is not enough memory to read the dictionary: its copy in memory needs about…"
            << 0 << ""
            << "";
#endif
    }
    void dictionaries() {
        QFETCH(QString, kind);
        QFETCH(bool, otherUser);
        QFETCH(QString, box);
        QFETCH(int, categories);
        QFETCH(QString, lookup);
        QFETCH(QString, pane);
        ProgramFolder program;
        RemoveDeep deep;
        QString exe = program.Exe();
        QStringList extra;
        const QString database = program.Database();
        const QList<QStringList> twoRows{{"1", "类", "词1", "内容一"},
                                         {"2", "类", "词2", "内容二"}};
        if (kind == u"empty") {
            program.MakeFile("");
        } else if (kind == u"truncated") {
            program.MakeDatabase(Generated(2000, 20, QStringLiteral("内容").repeated(50)));
            QFile file(database);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray whole = file.readAll();
            file.close();
            program.MakeFile(whole.left(whole.size() / 2));
        } else if (kind == u"random") {
            QByteArray bytes(64 * 1024, '\0');
            QRandomGenerator generator(20261215);
            generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            program.MakeFile(bytes);
        } else if (kind == u"notable") {
            program.MakeDatabase(QStringLiteral("create table dreams (id, jmlb, title, content);"));
        } else if (kind == u"nocolumn") {
            program.MakeDatabase(
                DreamTable({{"1", "类", "词"}}, QStringLiteral("id, jmlb, title")));
        } else if (kind == u"nulls") {
            program.MakeDatabase(
                DreamTable({{"1", "类", "词", "null"}, {"2", "null", "null", "null"}}));
        } else if (kind == u"huge") {
            const QString huge = QStringLiteral("梦").repeated(1024 * 1024 / 3) + "<BR>尾";
            program.MakeDatabase(DreamTable({{"1", "类", "大", huge}}));
            pane = dreamdb::MarkupToText(huge);
        } else if (kind == u"astral") {
            program.MakeDatabase(DreamTable({{"1", "𩸽类", "𠀀𝄞", "𩸽&nbsp;鱼<BR>𠮷"}}));
        } else if (kind == u"thousand") {
            program.MakeDatabase(Generated(1000, 1000, QStringLiteral("内容")));
        } else if (kind == u"wal" || kind.startsWith(u"wal-") || kind == u"fifo-shm") {
            program.MakeDatabase(DreamTable(twoRows));
            if (kind == u"wal")
                CommitToWal(database, {}); // closed with a checkpoint below
            else
                CommitToWal(database, QStringLiteral("insert into somra values "
                                                     "(3, '在wal里的类', '词3', '在wal里');"));
            if (kind == u"wal") { // the last connection's close took the -wal file away
                sqlite3* db = nullptr;
                sqlite3_open(database.toUtf8().constData(), &db);
                sqlite3_close(db);
                QVERIFY(!QFile::exists(database + "-wal"));
            }
            if (kind == u"wal-no-shm" || kind == u"fifo-shm")
                QVERIFY(QFile::remove(database + "-shm"));
            if (kind == u"fifo-shm")
                QCOMPARE(mkfifo(QFile::encodeName(database + "-shm").constData(), 0644), 0);
        } else if (kind == u"fifo") {
            QDir(program.Folder()).mkpath(QStringLiteral("data"));
            QCOMPARE(mkfifo(QFile::encodeName(database).constData(), 0644), 0);
        } else if (kind == u"fifo-journal") {
            program.MakeDatabase(DreamTable(twoRows));
            QCOMPARE(mkfifo(QFile::encodeName(database + "-journal").constData(), 0644), 0);
        } else if (kind == u"device") {
            QDir(program.Folder()).mkpath(QStringLiteral("data"));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), database));
        } else if (kind == u"long") {
            // 160 characters of three bytes: beyond the 512 bytes SQLite takes in a path.
            const QString folder = program.Folder() + QStringLiteral("梦").repeated(80) + u'/' +
                                   QStringLiteral("梦").repeated(80) + u'/';
            QVERIFY(QDir().mkpath(folder + QStringLiteral("data")));
            program.MakeDatabase(DreamTable(twoRows));
            QVERIFY(QFile::rename(database, dreamdb::DatabasePath(folder)));
            exe = folder + QStringLiteral("somnarel");
            QVERIFY(exe.toUtf8().size() > 512);
        } else if (kind == u"deep") {
            program.MakeDatabase(DreamTable(twoRows));
            deep.folder = program.Folder();
            exe = DeepFolder(program, database) + QStringLiteral("somnarel");
            QVERIFY(exe.toUtf8().size() > PATH_MAX);
        } else if (kind == u"endless") {
            extra = QStringList{QStringLiteral("--command-timeout"), QStringLiteral("1")};
            program.MakeDatabase(QStringLiteral(
                "create view somra as with recursive r(n) as (select 1 union all select n + 1 "
                "from r) select n as id, 'c' as jmlb, 't' || n as title, 'x' as content from r;"));
        } else if (kind == u"unindexed") {
            // Text ids, in reverse: SQLite sorts some 3 MB, more than it sorts in memory
            // unless told to keep temporary storage there.
            program.MakeDatabase(QStringLiteral(
                "create table somra (id text, jmlb, title, content);"
                "with recursive r(n) as (select 1 union all select n + 1 from r where n < 20000)"
                " insert into somra select printf('%08d', 20001 - n), '类' || (n % 2), '词' || n,"
                " '内容' || n || hex(zeroblob(60)) from r;"));
            pane += QString(120, u'0');
        } else if (kind == u"jet-memory") {
            QList<QStringList> rows;
            const QString content = QStringLiteral("梦见水流清澈，主得财。").repeated(12);
            for (int i = 1; i <= 60000; ++i)
                rows << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % 20),
                                    QStringLiteral("词%1").arg(i), content};
            jetwriter::Table table = jettest::Dictionary(rows);
            table.memoInlineMax = 1200;
            program.MakeFile(jettest::Bytes(jetwriter::Write(table)));
            extra = QStringList{QStringLiteral("--data-limit"), QStringLiteral("16")};
        }
        if (otherUser)
            OpenToAll(database, program.Folder());
        const auto before = Snapshot(program.Folder());
        const QStringList varTmp = VarTmp();
        temporary.Made();

        Probe probe(exe, temporary.Path(), home.path(), otherUser, extra);
        QVERIFY2(probe.Start(), qPrintable(probe.Failure()));
        QCOMPARE(probe.categories, categories);
        if (!lookup.isEmpty()) {
            const std::optional<QString> shown = probe.Click(lookup);
            QVERIFY2(shown, qPrintable(probe.Failure()));
            QCOMPARE(*shown, pane == u"=" ? TForm1::Introduction() : pane);
        }
        QCOMPARE(probe.boxes.size(), box.isEmpty() ? 0 : 1);
        if (box.endsWith(u"…"))
            QVERIFY2(probe.boxes[0].startsWith(box.chopped(1)), qPrintable(probe.boxes[0]));
        else if (!box.isEmpty())
            QCOMPARE(probe.boxes[0], box);
        QCOMPARE(Snapshot(program.Folder()), before);
        QVERIFY2(!temporary.Made(), "a temporary file was made");
        QCOMPARE(VarTmp(), varTmp);
    }

    // Another program writing the dictionary when the window starts: the start-up waits
    // for its commit, up to 2 s, and shows what it committed; after that, one box.
    void writerAtStartUp_data() {
        QTest::addColumn<bool>("quick"); // commits after 1 s, or only once the window is up
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("keywords");
        QTest::newRow("commits within 2 s") << true << "" << 3;
        QTest::newRow("holds its lock longer") << false << "database is locked." << 0;
    }
    void writerAtStartUp() {
        QFETCH(bool, quick);
        QFETCH(QString, box);
        QFETCH(int, keywords);
        if (QStringLiteral(PYTHON3).isEmpty())
            QSKIP("python3 is missing");
        ProgramFolder program;
        program.MakeDatabase(
            DreamTable({{"1", "类", "词1", "内容一"}, {"2", "类", "词2", "内容二"}}));
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(PYTHON3),
                     {QStringLiteral("-c"), QStringLiteral(R"py(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("begin exclusive")
db.execute("insert into somra values (3, '类', '词3', '内容三')")
print("locked", flush=True)
if sys.argv[2] == "quick":
    time.sleep(1)
else:
    sys.stdin.readline()
db.execute("commit")
)py"),
                      program.Database(), quick ? QStringLiteral("quick") : QString()});
        QCOMPARE(LineOf(writer), QByteArray("locked"));

        Probe probe(program.Exe(), temporary.Path(), home.path());
        QVERIFY2(probe.Start(), qPrintable(probe.Failure()));
        writer.write("\n");
        QVERIFY(writer.waitForFinished(StepLimit));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(probe.keywords, keywords);
        QCOMPARE(probe.boxes, box.isEmpty() ? QStringList() : QStringList{box});
        QVERIFY2(!temporary.Made(), "a temporary file was made");
    }

    // Another program writes the dictionary between two clicks, without waiting for any
    // lock: the window holds none between events, and the next click shows the change.
    void writerBetweenClicks_data() {
        QTest::addColumn<bool>("wal"); // the dictionary is in WAL mode
        QTest::addColumn<QString>("how");
        QTest::newRow("rollback journal") << false << "update";
        QTest::newRow("rollback journal, the file replaced") << false << "replace";
        QTest::newRow("rollback journal, switched to WAL") << false << "to-wal";
        QTest::newRow("WAL") << true << "update";
        QTest::newRow("WAL, the writer's connection open") << true << "stay";
    }
    void writerBetweenClicks() {
        QFETCH(bool, wal);
        QFETCH(QString, how);
        if (QStringLiteral(PYTHON3).isEmpty())
            QSKIP("python3 is missing");
        ProgramFolder program;
        program.MakeDatabase(
            DreamTable({{"1", "类", "词1", "内容一"}, {"2", "类", "词2", "内容二"}}));
        if (wal)
            CommitToWal(program.Database(), QStringLiteral("pragma wal_checkpoint(truncate);"));
        Probe probe(program.Exe(), temporary.Path(), home.path());
        QVERIFY2(probe.Start(), qPrintable(probe.Failure()));
        std::optional<QString> pane = probe.Click(QStringLiteral("词1"));
        QVERIFY2(pane, qPrintable(probe.Failure()));
        QCOMPARE(*pane, QStringLiteral("内容一"));

        QProcess writer; // waits for no lock: a lock held by the window fails it at once
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(PYTHON3), {QStringLiteral("-c"), QStringLiteral(R"py(
import os, shutil, sqlite3, sys
path, how = sys.argv[1], sys.argv[2]
if how == "replace":
    shutil.copy(path, path + ".new")
db = sqlite3.connect(path + ".new" if how == "replace" else path, timeout=0,
                     isolation_level=None)
if how == "to-wal":
    db.execute("pragma journal_mode = wal")
db.execute("update somra set content = '改过' where title = '词1'")
if how == "replace":
    db.close()
    os.replace(path + ".new", path)
print("written", flush=True)
if how == "stay":
    sys.stdin.readline()
db.close()
)py"),
                                               program.Database(), how});
        QCOMPARE(LineOf(writer), QByteArray("written"));
        pane = probe.Click(QStringLiteral("词1"));
        QVERIFY2(pane, qPrintable(probe.Failure()));
        QCOMPARE(*pane, QStringLiteral("改过"));
        writer.write("\n");
        QVERIFY(writer.waitForFinished(StepLimit));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(probe.boxes, QStringList());
        QVERIFY2(!temporary.Made(), "a temporary file was made");
    }

private:
    // A folder whose real path is longer than PATH_MAX, holding data/somra.dat moved from
    // `database`; returned as a path through a symlink into it, itself over PATH_MAX.
    static QString DeepFolder(const ProgramFolder& program, const QString& database) {
        const QByteArray part(200, 'd');
        int folder = open(QFile::encodeName(program.Folder()).constData(), O_PATH | O_DIRECTORY);
        QString path = program.Folder() + QStringLiteral("link");
        for (int depth = 0; depth < 30; ++depth) {
            mkdirat(folder, part.constData(), 0755);
            const int next = openat(folder, part.constData(), O_PATH | O_DIRECTORY);
            close(folder);
            folder = next;
            if (depth == 2) // the link leads here
                QFile::link(program.Folder() + QString(part + '/' + part + '/' + part), path);
            if (depth > 2)
                path += u'/' + QString::fromLatin1(part);
        }
        mkdirat(folder, "data", 0755);
        const int data = openat(folder, "data", O_PATH | O_DIRECTORY);
        const int from =
            open(QFile::encodeName(QFileInfo(database).path()).constData(), O_PATH | O_DIRECTORY);
        renameat(from, "somra.dat", data, "somra.dat");
        close(from);
        close(data);
        close(folder);
        return path + u'/';
    }

    TemporaryFolder temporary;
    QTemporaryDir home; // for another user
};

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
