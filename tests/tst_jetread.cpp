// Jet 4.0 dictionaries: files from our writer read back exactly, read the same by a second,
// independent reader, give the same catalogue and lookups as the SQLite store, and genuine
// files from the original engine read correctly. (Refused files: tst_jetrefuse.)
#include "jettest.h"
#include "platform/data/dataset.h"
#include "platform/errors/errors.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace jettest;
using namespace jetwriter::layout;

namespace {

const QString Genuine = QStringLiteral(SOMNAREL_SOURCE_DIR "/../shared/fixtures/jet/");

} // namespace

class TestJetRead : public QObject {
    Q_OBJECT

private slots:
    // Every shape the writer makes reads back exactly: nulls, empty text, plain text and
    // compressed text (one byte a character, and runs of one and two bytes a character
    // with switches between them; text that cannot be compressed stays plain), characters
    // outside the BMP, memos inline, in one long-value page and across a chain of them
    // (beyond libmdb's 16 KiB bind size), and rows spread over several data pages.
    void writerRoundTrip() {
        QList<QStringList> rows;
        const QString chain = QStringLiteral("梦𠀀").repeated(7000); // 42,000 bytes
        rows << QStringList{"1", "动物类", "蛇", "蛇主财<BR>大蛇&nbsp;进门"}
             << QStringList{"2", "null", "null", "null"} << QStringList{"3", "", "", ""}
             << QStringList{"4", "Latin ascii", "mixed 中文 text", QString(600, u'x')}
             << QStringList{"5", "𩸽类", "𠀀𝄞", QStringLiteral("单页").repeated(900)}
             << QStringList{"-7", "类", "链", chain}
             << QStringList{"8", "一类", "一", "一<BR>二"}; // 一 is U+4E00: never compressed
        for (int i = 6; i < 400; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % 7),
                                QStringLiteral("词%1").arg(i), QStringLiteral("内容").repeated(40)};
        for (bool compressed : {true, false}) {
            const QByteArray file = Bytes(Write(Dictionary(rows, compressed)));
            QVERIFY(file.size() > 20 * 4096); // several data pages and long-value pages
            if (compressed) // "mixed ", a switch, 中文 two bytes each, a switch, " text"
                QVERIFY(
                    file.contains(QByteArray("\xFF\xFEmixed \x00\x2D\x4E\x87\x65\x00 text", 19)));
            const auto table = jet::ReadTable(file, QStringLiteral("somra"), All());
            QVERIFY(table);
            QCOMPARE(table->columns, All());
            QList<QStringList> expected = rows;
            for (QStringList& row : expected)
                for (QString& v : row)
                    if (v == u"null")
                        v = QStringLiteral("<null>");
            expected[2] = QStringList{"3", "", "", ""};
            QCOMPARE(Texts(*table), expected);
            QCOMPARE(table->rows[0][0].typeId(), QMetaType::LongLong);
        }
    }

    // Table and columns are found without regard to case; columns not asked for are
    // ignored, columns missing are left out, and a missing table is no error here.
    void namesAndColumns() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        t.name = "SOMRA";
        t.columns[0].name = "ID";
        t.columns[2].name = "Title";
        t.columns.push_back({"extra", Type::Text});
        const QByteArray file = Bytes(Write(t));
        const auto table =
            jet::ReadTable(file, QStringLiteral("somra"), {"content", "nothing", "title", "id"});
        QVERIFY(table);
        QCOMPARE(table->columns, (QStringList{"content", "Title", "ID"}));
        QCOMPARE(Texts(*table), (QList<QStringList>{{"解", "词", "1"}}));
        QVERIFY(!jet::ReadTable(file, QStringLiteral("other"), All()));
    }

    // libmdb hands deleted rows back as live ones; they are not read.
    void deletedRowsAreSkipped() {
        QByteArray file = Bytes(Write(Dictionary(
            {{"1", "类", "甲", "一"}, {"2", "类", "乙", "二"}, {"3", "类", "丙", "三"}})));
        const quint32 page = TablePages(file).first();
        const std::size_t second = RowOffsets + 2; // the second row's offset and flags
        Patch(file, page, second, Le16(Word(file, page, second) | DeletedRow));
        const auto table = jet::ReadTable(file, QStringLiteral("somra"), {"title"});
        QVERIFY(table);
        QCOMPARE(Texts(*table), (QList<QStringList>{{"甲"}, {"丙"}}));
    }

    // A second, independent reader (the mdb-reader package) reads what the writer wrote
    // as our reader does.
    void independentReaderAgrees() {
        const QString script = QStringLiteral(SOMNAREL_JET_READER);
        if (!QFile::exists(QFileInfo(script).path() + QStringLiteral("/node_modules/mdb-reader")))
            QSKIP("mdb-reader is not installed (scripts/setup.sh test installs it)");
        QList<QStringList> rows{{"1", "动物类", "蛇", "蛇<BR>财"},
                                {"2", "null", "null", "null"},
                                {"3", "𩸽", "ascii", QStringLiteral("长").repeated(3000)},
                                {"4", "a", "b", QStringLiteral("链𠀀").repeated(6000)}};
        for (int i = 5; i < 200; ++i)
            rows << QStringList{QString::number(i), "类", QStringLiteral("词%1").arg(i),
                                QString(300, u'z')};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.mdb"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray file = Bytes(Write(Dictionary(rows)));
        out.write(file);
        out.close();
        QProcess node;
        node.start(QStringLiteral("node"), QStringList{script, path, "somra"} + All());
        QVERIFY(node.waitForFinished(60000));
        QCOMPARE(node.exitCode(), 0);
        const QJsonArray theirs = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
        const auto ours = jet::ReadTable(file, QStringLiteral("somra"), All());
        QVERIFY(ours);
        QCOMPARE(theirs.size(), ours->rows.size());
        for (int r = 0; r < theirs.size(); ++r)
            for (int c = 0; c < 4; ++c) {
                const QVariant& mine = ours->rows[r][c];
                QCOMPARE(theirs[r].toArray()[c], mine.isNull() ? QJsonValue()
                                                 : mine.typeId() == QMetaType::LongLong
                                                     ? QJsonValue(mine.toDouble())
                                                     : QJsonValue(mine.toString()));
            }
    }

    // The same rows as a Jet file and as the SQLite store give the same catalogue (rows
    // sharing an id in file order) and the same lookups, errors included.
    void sameAsTheSqliteStore_data() {
        QTest::addColumn<QString>("columns");
        QTest::newRow("all columns") << "id, jmlb, title, content";
        QTest::newRow("no content") << "id, jmlb, title";
        QTest::newRow("no id") << "jmlb, title, content";
    }
    void sameAsTheSqliteStore() {
        QFETCH(QString, columns);
        QList<QStringList> rows{
            {"5", "人物类", "老师", "老师<BR>吉"}, {"2", "动物类", "蛇", "蛇主财"},
            {"2", "动物类", "猫", "猫"},           {"9", "null", "null", "null"},
            {"2", "植物类", "桃", "桃"},           {"1", "动物类", "", "空题"},
            {"3", "动物类", "蛇", "第二条蛇"},     {"7", "Cat", "a", "&nbsp;x"}};
        for (int i = 0; i < 300; ++i) // enough rows that the engine would rather sort than scan
            rows << QStringList{"4", QStringLiteral("类%1").arg(i % 3),
                                QStringLiteral("同%1").arg(i), "c"};
        const QStringList wanted = columns.split(QStringLiteral(", "));
        QList<QStringList> sqlRows;
        Table jetTable = Dictionary({});
        jetTable.columns.erase(
            std::remove_if(
                jetTable.columns.begin(), jetTable.columns.end(),
                [&](const Column& c) { return !wanted.contains(QString::fromStdString(c.name)); }),
            jetTable.columns.end());
        for (const QStringList& row : rows) {
            QStringList picked;
            std::vector<Value> values;
            for (int i = 0; i < 4; ++i) {
                if (!wanted.contains(All()[i]))
                    continue;
                picked << row[i];
                values.push_back(row[i] == u"null" ? Value::Null()
                                 : i == 0          ? Number(row[i].toInt())
                                                   : Text(U16(row[i])));
            }
            sqlRows << picked;
            jetTable.rows.push_back(values);
        }
        auto results = [](const ProgramFolder& program) {
            DbConnection connection;
            DbQuery query(&connection);
            query.setObjectName(QStringLiteral("ADOQuery1"));
            dreamdb::Connect(connection, program.Folder());
            QStringList out;
            QStringList titles;
            out << ErrorOf([&] {
                for (dreamdb::OpenCatalogue(query); !query.Eof(); query.Next()) {
                    titles << query.FieldAsString(QStringLiteral("title"));
                    out << query.FieldAsString(QStringLiteral("jmlb")) + u'/' + titles.back();
                }
            });
            for (const QString& key : titles + QStringList{"", "nothing", " 蛇 "})
                out << key + u'=' + ErrorOf([&] {
                           dreamdb::OpenInterpretation(query, key);
                           throw EError(query.FieldAsString(QStringLiteral("content")));
                       });
            return out;
        };
        ProgramFolder sqlite, jet;
        sqlite.MakeDatabase(DreamTable(sqlRows, columns));
        jet.MakeFile(Bytes(Write(jetTable)));
        const QStringList expected = results(sqlite);
        QCOMPARE(results(jet), expected);
    }

    // Rows that share an id come in file order, wherever the id column stands in the file
    // and whatever the other columns hold.
    void tiedRowsInFileOrder() {
        Table t;
        t.columns = {{dreamschema::Title, Type::Text},
                     {dreamschema::Content, Type::Memo},
                     {dreamschema::Category, Type::Text},
                     {dreamschema::Id, Type::Long}};
        // In each group of equal ids, no other column runs up or down in file order.
        const QList<QStringList> rows{{"丙", "c", "类", "2"}, {"戊", "e", "类", "1"},
                                      {"甲", "a", "类", "2"}, {"乙", "b", "类", "1"},
                                      {"丁", "d", "类", "2"}, {"己", "f", "类", "1"}};
        for (const QStringList& row : rows)
            t.rows.push_back(
                {Text(U16(row[0])), Text(U16(row[1])), Text(U16(row[2])), Number(row[3].toInt())});
        ProgramFolder program;
        program.MakeFile(Bytes(Write(t)));
        DbConnection connection;
        DbQuery query(&connection);
        dreamdb::Connect(connection, program.Folder());
        QStringList titles;
        for (dreamdb::OpenCatalogue(query); !query.Eof(); query.Next())
            titles << query.FieldAsString(QStringLiteral("title"));
        QCOMPARE(titles, (QStringList{"戊", "乙", "己", "丙", "甲", "丁"}));
    }

    // The copy is indexed as a dictionary file is: the catalogue query reads the order
    // index rather than sorting, and a lookup searches the title index rather than scanning.
    void queriesUseTheCopysIndexes() {
        ProgramFolder program;
        program.MakeFile(Bytes(Write(Dictionary({{"1", "类", "词", "解"}}))));
        DbConnection connection;
        DbQuery query(&connection);
        dreamdb::Connect(connection, program.Folder());
        dreamdb::OpenCatalogue(query);
        auto plan = [&](const char* sql) {
            query.SetSql(QStringLiteral("explain query plan ") + QString::fromLatin1(sql));
            query.SetParameter(QStringLiteral("key"), QStringLiteral("词"));
            query.Open();
            QStringList steps;
            for (; !query.Eof(); query.Next())
                steps << query.FieldAsString(QStringLiteral("detail"));
            return steps.join(u"; ");
        };
        const QString catalogue = plan(dreamschema::CatalogueQuery);
        QVERIFY2(catalogue.contains(u"USING INDEX jet_order") && !catalogue.contains(u"TEMP"),
                 qPrintable(catalogue));
        const QString lookup = plan(dreamschema::InterpretationQuery);
        QVERIFY2(lookup.contains(u"USING INDEX somra_title"), qPrintable(lookup));
    }

    // The find's search of the interpretations reads the copy in steps by row number, as it
    // reads a dictionary file.
    void textSearchInSteps() {
        ProgramFolder program;
        program.MakeFile(Bytes(Write(Dictionary({{"3", "甲", "一", "梦见水"},
                                                 {"1", "甲", "二", "梦见火"},
                                                 {"7", "乙", "三", "水火相济"},
                                                 {"2", "乙", "四", "梦见土"},
                                                 {"9", "甲", "五", "落水"}}))));
        DbConnection connection;
        DbQuery query(&connection);
        dreamdb::Connect(connection, program.Folder());
        dreamdb::OpenCatalogue(query);
        QStringList found;
        qint64 after = 0;
        for (int step = 0; after >= 0 && step < 10; ++step)
            found << dreamdb::FindInInterpretations(query, QStringLiteral("水"), after, 2);
        QCOMPARE(found, (QStringList{"一", "三", "五"}));
        QCOMPARE(after, -1);
    }

    // The shipped dictionary rewritten as a Jet 4.0 file reads exactly as the shipped file.
    void shippedDictionaryAsJet() {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(SOMNAREL_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select id, jmlb, title, content from somra order by id",
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        Table table = Dictionary({});
        table.memoInlineMax = 1200;
        QStringList titles;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto text = [&](int column) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
            };
            table.rows.push_back({Number(sqlite3_column_int(stmt, 0)), Text(U16(text(1))),
                                  Text(U16(text(2))), Text(U16(text(3)))});
            titles << text(2);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QVERIFY(titles.size() >= 3000);

        auto read = [&](const QString& folder) {
            DbConnection connection;
            DbQuery query(&connection);
            dreamdb::Connect(connection, folder);
            QStringList out;
            for (dreamdb::OpenCatalogue(query); !query.Eof(); query.Next())
                out << query.FieldAsString(QStringLiteral("jmlb")) + u'/' +
                           query.FieldAsString(QStringLiteral("title"));
            for (const QString& title : titles) {
                dreamdb::OpenInterpretation(query, title);
                out << query.FieldAsString(QStringLiteral("content"));
            }
            return out;
        };
        ProgramFolder shipped, jet;
        QDir(shipped.Folder()).mkpath(QStringLiteral("data"));
        QVERIFY(QFile::copy(QStringLiteral(SOMNAREL_DATABASE), shipped.Database()));
        jet.MakeFile(Bytes(Write(table)));
        QCOMPARE(read(jet.Folder()), read(shipped.Folder()));
    }

    // The table's properties in the catalogue are read by libmdb; well-formed ones pass.
    void tableProperties() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        t.properties =
            Properties({"Description", "Rows"}, {{0x0A, 0, Utf16Bytes(u"梦的词典")},
                                                 {0x04, 1, std::string("\x01\0\0\0", 4)}});
        const auto table = jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All());
        QVERIFY(table);
        QCOMPARE(table->rows.size(), 1);
        t.memoInlineMax = 8; // the properties in a long-value page
        QVERIFY(jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All()));
    }

    void missingTableAsInTheSqliteStore() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        t.name = "other";
        ProgramFolder program;
        program.MakeFile(Bytes(Write(t)));
        DbConnection connection;
        DbQuery query(&connection);
        dreamdb::Connect(connection, program.Folder());
        QCOMPARE(ErrorOf([&] { dreamdb::OpenCatalogue(query); }),
                 QStringLiteral("no such table: somra"));
    }

    // Another program cuts the file short, lengthens it or writes over it while it is read
    // (here, once a tenth of the rows have come): the rows read so far come, then an error
    // saying so, never a crash nor a copy of a changed file passed for a whole one.
    void fileChangedWhileRead_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("cut to half its size") << "half";
        QTest::newRow("cut to nothing") << "empty";
        QTest::newRow("lengthened") << "longer";
        QTest::newRow("overwritten with zeros") << "zeros";
        QTest::newRow("overwritten with another dictionary") << "other";
    }
    void fileChangedWhileRead() {
        QFETCH(QString, change);
        auto dictionary = [](const QString& word) {
            QList<QStringList> rows;
            for (int i = 0; i < 2000; ++i)
                rows << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % 9),
                                    word + QString::number(i), word.repeated(20 + i % 200)};
            Table t = Dictionary(rows);
            t.memoInlineMax = 100; // most memos on long-value pages of their own
            return t;
        };
        const QByteArray original = Bytes(Write(dictionary(QStringLiteral("梦"))));
        const QByteArray other = Bytes(Write(dictionary(QStringLiteral("醒"))));
        QCOMPARE(other.size(), original.size()); // the same layout, other words
        const auto before = jet::ReadTable(original, QStringLiteral("somra"), All());
        QVERIFY(before);

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("somra.dat")));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        file.write(original);
        QFile writer(file.fileName()); // the other program
        QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        QList<QVariantList> rows;
        const jet::RowSink sink{[](const QStringList&, qint64) {},
                                [&](const QVariantList& row) {
                                    rows << row;
                                    if (rows.size() != 200)
                                        return;
                                    // Past the file system's clock tick, so that its time
                                    // of change moves.
                                    QThread::msleep(30);
                                    if (change == u"half")
                                        writer.resize(original.size() / 2);
                                    else if (change == u"empty")
                                        writer.resize(0);
                                    else if (change == u"longer")
                                        writer.resize(original.size() * 2);
                                    else
                                        writer.write(change == u"zeros"
                                                         ? QByteArray(original.size(), '\0')
                                                         : other);
                                }};
        jet::DeviceSource source(file);
        QCOMPARE(ErrorOf([&] { jet::ReadRows(source, QStringLiteral("somra"), All(), sink); }),
                 QStringLiteral("the Jet database changed while it was read"));
        QVERIFY(rows.size() >= 200);
        QCOMPARE(rows.first(200), before->rows.first(200));
    }

    // Files written by the original engine, read with the table and column names given.
    void genuineFiles() {
        if (!QDir(Genuine).exists())
            QSKIP("the genuine Jet files are not here");
        auto read = [](const QString& name, const QString& table, const QStringList& columns) {
            QFile file(Genuine + name);
            if (!file.open(QIODevice::ReadOnly))
                return std::optional<jet::Table>();
            return jet::ReadTable(file.readAll(), table, columns);
        };
        const auto unicode = read(QStringLiteral("testUnicodeCompV2003.mdb"),
                                  QStringLiteral("table"), {"id", "unicode"});
        QVERIFY(unicode);
        QCOMPARE(unicode->columns, (QStringList{"ID", "Unicode"}));
        QCOMPARE(unicode->rows.size(), 8);
        const QStringList expected{
            "only ascii chars",
            "ääkkösiä",
            "Мир",
            QString::fromUtf16(u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C "
                               u"\u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"),
            "漢字仮名交じり文",
            "3L9\x1d"
            "52\x02_AB(¥\x05!!V",
            "ümlaut"};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(unicode->rows[i][0].toLongLong(), i + 1);
            QCOMPARE(unicode->rows[i][1].toString(), expected[i]);
        }
        QString all;
        for (char16_t c = 1; c < 0x7F; ++c)
            all += QChar(c);
        QVERIFY(unicode->rows[7][1].toString().startsWith(all));
        QVERIFY(unicode->rows[7][1].toString().endsWith(QStringLiteral("ýþÿ")));

        const auto projects = read(QStringLiteral("test2V2000.mdb"), QStringLiteral("msp_projects"),
                                   {"proj_id", "proj_name", "proj_prop_author",
                                    "proj_prop_category", "proj_prop_company"});
        QVERIFY(projects);
        QCOMPARE(projects->rows.size(), 1);
        const QVariantList row = projects->rows[0];
        QCOMPARE(row[0].toLongLong(), 1);
        QCOMPARE(row[1].toString(), QStringLiteral("Project1"));
        QVERIFY(row[2].toString().startsWith(QStringLiteral("Jon Iles this is a a vawesrasoih")));
        QVERIFY(row[2].toString().endsWith(QStringLiteral("jadf as")));
        QVERIFY(row[3].isNull());
        QCOMPARE(row[4].toString(), QStringLiteral("T"));
    }
};

QTEST_GUILESS_MAIN(TestJetRead)
#include "tst_jetread.moc"
