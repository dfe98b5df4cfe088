// The dictionary's place, its connection string, the two queries over fixture files, and
// the markup of interpretations.
#include "dreamdb.h"
#include "platform/data/dataset.h"
#include "platform/errors/errors.h"
#include "testsupport.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace {

// Reads (jmlb, title) of every row of the catalogue query.
QList<QStringList> Catalogue(DbQuery& query) {
    QList<QStringList> rows;
    // OpenCatalogue leaves the query on its first row, or at Eof when there is none; the walk ends
    // with the query past its last row, which nullsAndColumnCase and emptyTable then read from.
    dreamdb::OpenCatalogue(query);
    for (; !query.Eof(); query.Next())
        rows << QStringList{query.FieldAsString(QStringLiteral("jmlb")),
                            query.FieldAsString(QStringLiteral("title"))};
    return rows;
}

} // namespace

// init connects each test's query to a new program folder before any dictionary is made there, so
// making the file afterwards must still be enough for the first query to find it; cleanup removes
// the connection and the folder.
class TestDreamDb : public QObject {
    Q_OBJECT

    ProgramFolder* program = nullptr;
    DbConnection* connection = nullptr;
    DbQuery* query = nullptr;

private slots:
    void init() {
        program = new ProgramFolder;
        connection = new DbConnection;
        query = new DbQuery(connection, connection);
        // The name comes back in the engine's errors: failures expects "ADOQuery1: Field 'jmlb'
        // not found".
        query->setObjectName(QStringLiteral("ADOQuery1"));
        // Folder() ends with the separator, as ExeFolder gives a folder.
        dreamdb::Connect(*connection, program->Folder());
    }
    void cleanup() {
        delete connection;
        delete program;
    }

    // The folder is cut at the platform's separator, and the dictionary's path is spelt
    // with it, as the system gives and takes paths.
    void placeAndConnectionString_data() {
        // The database path is the folder, then ".", then data/somra.dat, joined by the separator:
        // "/opt/somnarel/lib/" gives "/opt/somnarel/lib/./data/somra.dat", and a bare name, whose
        // folder is empty, gives "./data/somra.dat".
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("database");
#ifdef Q_OS_WIN
        QTest::newRow("full path") << "C:\\Program Files\\Somnarel\\somnarel.exe"
                                   << "C:\\Program Files\\Somnarel\\"
                                   << "C:\\Program Files\\Somnarel\\.\\data\\somra.dat";
        QTest::newRow("network share") << "\\\\server\\tools\\DREAM.EXE"
                                       << "\\\\server\\tools\\"
                                       << "\\\\server\\tools\\.\\data\\somra.dat";
        QTest::newRow("bare name") << "somnarel.exe"
                                   << ""
                                   << ".\\data\\somra.dat";
#else
        QTest::newRow("full path") << "/opt/somnarel/lib/somnarel"
                                   << "/opt/somnarel/lib/"
                                   << "/opt/somnarel/lib/./data/somra.dat";
        QTest::newRow("bare name") << "somnarel"
                                   << ""
                                   << "./data/somra.dat";
#endif
    }
    void placeAndConnectionString() {
        QFETCH(QString, exe);
        QFETCH(QString, folder);
        QFETCH(QString, database);
        QCOMPARE(dreamdb::ExeFolder(exe), folder);
        const QString connectionString = dreamdb::ConnectionString(folder);
        // Only the data source varies; the provider, user, password and persist parts stay as
        // written around it.
        QCOMPARE(connectionString,
                 QStringLiteral("provider=microsoft.jet.oledb.4.0;password='';user id=admin;"
                                "data source=") +
                     database +
                     QStringLiteral(";persist security info=true;jet oledb:database password="));
    }

    // A folder name that would end the value early is quoted, the quote doubled inside, so
    // that the connection string names the file beside the program and nothing else.
    void folderWithSeparatorsInItsName() {
        // Unquoted, the ';' would end the value and the second "data source=" could name /tmp/x
        // instead; the whole value is wrapped in double quotes, and "q" inside becomes ""q"".
        const QString folder = QStringLiteral("/home/a;data source=/tmp/x;\"q\"/");
        QCOMPARE(dreamdb::ConnectionString(folder),
                 QStringLiteral("provider=microsoft.jet.oledb.4.0;password='';user id=admin;"
                                "data source=\"/home/a;data source=/tmp/x;\"\"q\"\"/./data/somra.dat\";"
                                "persist security info=true;jet oledb:database password="));
    }

    void catalogueInIdOrder() {
        // Ids are written unquoted, so they are numbers: rows come back 1, 2, 3, 4, 5, 10, with 10
        // last, where text order would put it right after 1. The table has no content column,
        // which the catalogue does not read.
        program->MakeDatabase(DreamTable({{"3", "动物类", "蛇"},
                                          {"1", "人物类", "老师"},
                                          {"2", "动物类", "猫"},
                                          {"4", "null", "鱼"},
                                          {"5", "动物类", "龙"},
                                          {"10", "人物类", "医生"}},
                                         QStringLiteral("id, jmlb, title")));
        // Repeated, null and changed values in turn, as a category column holds them.
        const QList<QStringList> expected{{"人物类", "老师"}, {"动物类", "猫"}, {"动物类", "蛇"},
                                          {"", "鱼"},         {"动物类", "龙"}, {"人物类", "医生"}};
        // The null jmlb of id 4 reads as "".
        QCOMPARE(Catalogue(*query), expected);
    }

    void nullsAndColumnCase() {
        // Columns named in other cases and an extra column do not stop the queries finding jmlb,
        // title and content.
        program->MakeDatabase(
            DreamTable({{"1", "null", "null", "null", "7"}, {"2", "null", "词", "null", "8"}},
                       QStringLiteral("ID, JMLB, Title, CONTENT, extra")));
        QCOMPARE(Catalogue(*query), (QList<QStringList>{{"", ""}, {"", "词"}}));
        // At Eof a field reads as a null QString.
        QCOMPARE(query->FieldAsString(QStringLiteral("title")), QString()); // at the end
        dreamdb::OpenInterpretation(*query, QStringLiteral("词"));
        QVERIFY(!query->Eof());
        // The row titled 词 is found, and its null content reads as empty.
        QCOMPARE(query->FieldAsString(QStringLiteral("content")), QString());
    }

    void emptyTable() {
        // DreamTable with no rows writes only the create statement.
        program->MakeDatabase(DreamTable({}));
        QVERIFY(Catalogue(*query).isEmpty());
        QCOMPARE(query->FieldAsString(QStringLiteral("jmlb")), QString());
    }

    // The key is trimmed before matching, then matched exactly, apostrophe and case included; of
    // the two rows titled 双 the one with id 3 comes back; an empty key finds no row, though id 5
    // has a null title.
    void interpretation_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("content");
        QTest::newRow("plain") << "蛇"
                               << "蛇的解释";
        QTest::newRow("apostrophe") << "it's"
                                    << "撇号";
        QTest::newRow("blanks around") << " \t蛇\r\n"
                                       << "蛇的解释";
        QTest::newRow("first of duplicates") << "双"
                                             << "第一条";
        QTest::newRow("no match") << "龙"
                                  << "";
        QTest::newRow("case matters") << "IT'S"
                                      << "";
        QTest::newRow("empty key, no empty title") << ""
                                                   << "";
    }
    void interpretation() {
        QFETCH(QString, key);
        QFETCH(QString, content);
        // Each case makes the same five rows afresh.
        program->MakeDatabase(DreamTable({{"1", "动物类", "蛇", "蛇的解释"},
                                          {"2", "其它类", "it's", "撇号"},
                                          {"3", "其它类", "双", "第一条"},
                                          {"4", "其它类", "双", "第二条"},
                                          {"5", "其它类", "null", "无题"}}));
        dreamdb::OpenInterpretation(*query, key);
        // With no matching row the query is at Eof, and content reads as empty.
        QCOMPARE(query->FieldAsString(QStringLiteral("content")), content);
    }

    void failures_data() {
        // A null array means no file, while QByteArray("") is empty but not null and writes a file
        // of no bytes; the engine opens that as an empty database, hence "no such table".
        QTest::addColumn<QByteArray>("file"); // "" for no file at all
        QTest::addColumn<QString>("sql");     // run on a new database instead, when set
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QByteArray() << ""
                                      << "unable to open database file";
        QTest::newRow("empty file") << QByteArray("") << ""
                                    << "no such table: somra";
        QTest::newRow("not a database") << QByteArray(4096, 'x') << ""
                                        << "file is not a database";
        QTest::newRow("missing table") << QByteArray() << "create table other (id);"
                                       << "no such table: somra";
        QTest::newRow("missing column")
            << QByteArray() << "create table somra (id, title); insert into somra values (1, 'x');"
            << "ADOQuery1: Field 'jmlb' not found";
    }
    void failures() {
        QFETCH(QByteArray, file);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        // sql is checked first, so the rows that set it leave file null and make no raw file.
        if (!sql.isEmpty())
            program->MakeDatabase(sql);
        else if (!file.isNull())
            program->MakeFile(file);
        QCOMPARE(ErrorOf([&] { Catalogue(*query); }), message);
    }

    // A failed opening leaves the connection closed; the next query opens it.
    void failedOpenIsTriedAgain() {
        // No dictionary exists yet, so the first query fails to open it.
        QCOMPARE(ErrorOf([&] { Catalogue(*query); }),
                 QStringLiteral("unable to open database file"));
        QVERIFY(!connection->Connected());
        // The same connection and query, unchanged, must open the file made after the failure.
        program->MakeDatabase(DreamTable({{"1", "动物类", "蛇", "解释"}}));
        QCOMPARE(Catalogue(*query), (QList<QStringList>{{"动物类", "蛇"}}));
        QVERIFY(connection->Connected());
        dreamdb::OpenInterpretation(*query, QStringLiteral("蛇"));
        QCOMPARE(query->FieldAsString(QStringLiteral("content")), QStringLiteral("解释"));
    }

    // An engine error on a later row ends the walk with the engine's words.
    void errorOnALaterRow() {
        // With M = 9223372036854775807, id - M - 4 for ids 1 and 2 falls below -2^63 and becomes a
        // real, whose abs() is fine; for id 3 it is exactly -2^63, whose integer abs() cannot be
        // held. substr(…, 1, 0) is empty, so each title reads unchanged.
        program->MakeDatabase(QStringLiteral(
            "create table t (id integer primary key, jmlb, title, content);"
            "insert into t values (1, 'a', 'x', ''), (2, 'a', 'y', ''), (3, 'a', 'z', '');"
            // abs() overflows for the row with id 3 only, and only when that row is read
            "create view somra as select id, jmlb,"
            " substr(abs(id - 9223372036854775807 - 4), 1, 0) || title as title, content from t;"));
        QStringList titles;
        const QString error = ErrorOf([&] {
            dreamdb::OpenCatalogue(*query);
            for (; !query->Eof(); query->Next())
                titles << query->FieldAsString(QStringLiteral("title"));
        });
        QCOMPARE(error, QStringLiteral("integer overflow"));
        // The first two titles were read before the third row failed.
        QCOMPARE(titles, (QStringList{"x", "y"}));
    }

#ifdef Q_OS_LINUX
    // A dictionary refused for a companion file that is not a regular file holds no
    // descriptor afterwards, however often it is asked for.
    void refusedDictionaryKeepsNoDescriptor() {
        // The dictionary itself is sound; the directory named somra.dat-journal beside it makes
        // each opening fail.
        program->MakeDatabase(DreamTable({{"1", "动物类", "蛇", "解释"}}));
        QVERIFY(QDir().mkdir(program->Database() + QStringLiteral("-journal")));
        // The number of entries in /proc/self/fd, compared before and after five refused openings.
        const auto open = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
        const auto before = open();
        for (int click = 0; click < 5; ++click)
            QCOMPARE(ErrorOf([&] { Catalogue(*query); }),
                     QStringLiteral("unable to open database file"));
        QCOMPARE(open(), before);
    }
#endif

    // A dictionary in WAL mode without its -wal file is read without locks, so another
    // program may rewrite it during a query: the query then reads it once more.
    void rewrittenDuringTheRead() {
        const QByteArray path = program->Database().toUtf8();
        QVERIFY(QDir().mkpath(program->Folder() + QStringLiteral("data")));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
        // The view is named as the dream table, and its where clause calls rewrite() for each row
        // the query reads.
        QCOMPARE(sqlite3_exec(db,
                              "pragma journal_mode = wal;"
                              "create table t (id, jmlb, title, content);"
                              "insert into t values (1, '旧类', '旧词', '旧解释');"
                              "create view somra as select * from t where rewrite() = 0;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        // Closing the only connection removes the -wal file, which leaves the dictionary in the
        // state this test is about.
        QVERIFY(!QFile::exists(program->Database() + QStringLiteral("-wal")));
        // rewrite(), in every connection opened from here on: the first call replaces the
        // file with another dictionary, as a program saving it would.
        static QByteArray target;
        // Static because the function below is a captureless lambda turned into a plain function
        // pointer for SQLite, and such a lambda can reach only static storage.
        static bool rewritten;
        // Set on every run, as the statics outlive it.
        target = path;
        rewritten = false;
        using Init = int (*)(sqlite3*, char**, const sqlite3_api_routines*);
        // Registered as an auto extension, init runs for each connection opened afterwards, the
        // query's included, and gives it rewrite().
        static const Init init = [](sqlite3* connection, char**, const sqlite3_api_routines*) {
            return sqlite3_create_function(
                connection, "rewrite", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* context, int, sqlite3_value**) {
                    // exchange sets the flag and returns the old value, so only the first call
                    // rewrites.
                    if (!std::exchange(rewritten, true)) {
                        // The new dictionary is written beside the target and renamed over it, so
                        // the file at the path is replaced whole while the query has it open.
                        const QByteArray fresh = target + ".new";
                        sqlite3* other = nullptr;
                        sqlite3_open(fresh.constData(), &other);
                        sqlite3_exec(other,
                                     "create table somra (id, jmlb, title, content);"
                                     "insert into somra values (1, '新类', '新词', '新解释');",
                                     nullptr, nullptr, nullptr);
                        sqlite3_close(other);
                        std::rename(fresh.constData(), target.constData());
                    }
                    // Returning 0 keeps every row in the view.
                    sqlite3_result_int(context, 0);
                },
                nullptr, nullptr);
        };
        // sqlite3_auto_extension takes a void (*)() and calls it with the entry point's arguments.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(init));
        // Cancelled at the end of the test, so connections made by later tests get no rewrite().
        const auto cancel = qScopeGuard(
            [] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(init)); });
        // The new file's row comes back, not the old one, so the query read the file again after
        // the change.
        QCOMPARE(Catalogue(*query), (QList<QStringList>{{"新类", "新词"}}));
        QVERIFY(rewritten);
    }

    void nothingIsWritten() {
        program->MakeDatabase(DreamTable({{"1", "动物类", "蛇", "解释"}}));
        // Hashes of every file under the folder before the reads.
        const auto before = program->Snapshot();
        Catalogue(*query);
        dreamdb::OpenInterpretation(*query, QStringLiteral("蛇"));
        query->FieldAsString(QStringLiteral("content"));
        connection->SetConnectionString({}, {}); // closes the connection
        // Any file written, a journal or -wal file included, would change the snapshot.
        QCOMPARE(program->Snapshot(), before);
    }

    // Only upper-case <BR> and &nbsp; are replaced, in one left-to-right pass: in "<<BR>BR>" the
    // <BR> becomes a line break, and the "<" and "BR>" around it are not read again as a new <BR>,
    // giving "<\nBR>".
    void markup_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line break") << "上<BR>下"
                                    << "上\n下";
        QTest::newRow("two breaks") << "上<BR><BR>下"
                                    << "上\n\n下";
        QTest::newRow("two spaces") << "甲&nbsp;&nbsp;乙"
                                    << "甲  乙";
        QTest::newRow("lower case kept") << "a<br>b&NBSP;c"
                                         << "a<br>b&NBSP;c";
        QTest::newRow("other markup kept") << "<b>x</b>&amp;"
                                           << "<b>x</b>&amp;";
        QTest::newRow("break beside spaces") << "&nbsp;<BR>&nbsp;"
                                             << " \n ";
        QTest::newRow("no rescan") << "<<BR>BR>&&nbsp;nbsp;"
                                   << "<\nBR>& nbsp;";
    }
    void markup() {
        QFETCH(QString, content);
        QFETCH(QString, shown);
        QCOMPARE(dreamdb::MarkupToText(content), shown);
    }

    // Characters up to the space are cut at both ends, as \x01, \t and \x1f show; blanks inside
    // and the ideographic space U+3000 stay.
    void trimBlanks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("controls and spaces") << QStringLiteral("\x01\t 蛇 \x1f") << "蛇";
        QTest::newRow("inner kept") << " 大 蛇 "
                                    << "大 蛇";
        QTest::newRow("ideographic space kept") << "\u3000蛇"
                                                << "\u3000蛇";
        QTest::newRow("only blanks") << " \n "
                                     << "";
    }
    void trimBlanks() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(dreamdb::TrimBlanks(text), trimmed);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication; these tests show no widgets.
QTEST_GUILESS_MAIN(TestDreamDb)
#include "tst_dreamdb.moc"
