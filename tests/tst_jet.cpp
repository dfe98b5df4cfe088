// Jet 4.0 dictionaries: files from our writer read back exactly, read the same by a second,
// independent reader, give the same catalogue and lookups as the SQLite store, damaged
// and foreign files are refused clearly, and genuine files from the original engine read
// correctly.
#include "dreamdb.h"
#include "jetwriter.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/jetfile.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace jetwriter;

namespace {

// Builds the QByteArray with an explicit size so the zero bytes a binary file is full of are kept;
// reading up to the first NUL would cut the file short.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::u16string U16(const QString& s) {
    return s.toStdU16String();
}

// Lays out each UTF-16 code unit low byte first, so 'A' (0x0041) gives the bytes 41 00. A
// character outside the BMP arrives as two surrogate units and is written as four bytes.
std::string Utf16Bytes(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// A dictionary table: id, jmlb, title, content; "null" stands for a null.
Table Dictionary(const QList<QStringList>& rows, bool compressed = true) {
    // The id column is a Long and the other three are text. With compressed false, the writer
    // stores text uncompressed, which lets writerRoundTrip run both paths on the same rows.
    Table t;
    t.columns = {{dreamschema::Id, Type::Long},
                 {dreamschema::Category, Type::Text, compressed},
                 {dreamschema::Title, Type::Text, compressed},
                 {dreamschema::Content, Type::Memo, compressed}};
    for (const QStringList& row : rows) {
        std::vector<Value> values;
        // Only the exact word "null" gives a null. toInt returns 0 for text that is not a number,
        // so a mistyped id silently becomes 0.
        values.push_back(row[0] == u"null" ? Value::Null() : Number(row[0].toInt()));
        for (int i = 1; i < 4; ++i)
            values.push_back(row.value(i) == u"null" ? Value::Null() : Text(U16(row.value(i))));
        t.rows.push_back(values);
    }
    return t;
}

QStringList All() {
    return dreamdb::Columns();
}

// The rows as text, null as "<null>", for comparing.
QList<QStringList> Texts(const jet::Table& table) {
    QList<QStringList> out;
    for (const QVariantList& row : table.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << values;
    }
    return out;
}

// Overwrites bytes of page `page` at `offset`.
void Patch(QByteArray& file, int page, int offset, const QByteArray& bytes) {
    // The offset is counted from the page's start with 4096-byte pages, so page 1 offset 14 is
    // absolute byte 4110. replace with an equal length overwrites in place and keeps the file's
    // size.
    file.replace(page * 4096 + offset, bytes.size(), bytes);
}
QByteArray Le16(int v) {
    // Writes the value low byte first, so 4096 becomes the bytes 00 10.
    QByteArray bytes(2, '\0');
    bytes[0] = char(v & 0xFF);
    bytes[1] = char((v >> 8) & 0xFF);
    return bytes;
}
QByteArray Le32(quint32 v) {
    // Appends the low half before the high half. For example, 900 << 8 = 230400 = 0x00038400 gives
    // 00 84 03 00.
    return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16));
}

// The pages holding long values, in file order.
QList<int> LongValuePages(const QByteArray& file) {
    QList<int> pages;
    // A page counts when the four bytes at its offset 4 spell LVAL. The loop visits every page
    // whose start lies inside the file.
    for (int p = 0; p * 4096 < file.size(); ++p)
        if (file.mid(p * 4096 + 4, 4) == "LVAL")
            pages << p;
    return pages;
}

// genuineFiles skips itself when this folder is absent, so the suite still runs without the
// fixtures.
const QString Genuine = QStringLiteral(SOMNAREL_SOURCE_DIR "/../shared/fixtures/jet/");

} // namespace

// A QtTest object: each private slot runs as one test, and a slot ending in _data supplies the
// rows that the slot of the same name without the suffix runs once each.
class TestJet : public QObject {
    Q_OBJECT

private slots:
    // Every shape the writer makes reads back exactly: nulls, empty text, plain and
    // compressed text (and text that cannot be compressed), characters outside the BMP,
    // memos inline, in one long-value page and across a chain of them (beyond libmdb's
    // 16 KiB bind size), and rows spread over several data pages.
    void writerRoundTrip() {
        QList<QStringList> rows;
        // 梦 is one UTF-16 unit and 𠀀 is a surrogate pair, so each repeat is 6 bytes and 7000
        // repeats give 42,000 bytes.
        const QString chain = QStringLiteral("梦𠀀").repeated(7000); // 42,000 bytes
        rows << QStringList{"1", "动物类", "蛇", "蛇主财<BR>大蛇&nbsp;进门"}
             << QStringList{"2", "null", "null", "null"} << QStringList{"3", "", "", ""}
             << QStringList{"4", "Latin ascii", "mixed 中文 text", QString(600, u'x')}
             << QStringList{"5", "𩸽类", "𠀀𝄞", QStringLiteral("单页").repeated(900)}
             << QStringList{"-7", "类", "链", chain};
        // 394 more rows, each with 80 characters (160 bytes) of content, force the table onto
        // several data pages.
        for (int i = 6; i < 400; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % 7),
                                QStringLiteral("词%1").arg(i), QStringLiteral("内容").repeated(40)};
        for (bool compressed : {true, false}) {
            const QByteArray file = Bytes(Write(Dictionary(rows, compressed)));
            // 20 pages are 81,920 bytes. A smaller file would mean the rows or long values did not
            // spread as intended.
            QVERIFY(file.size() > 20 * 4096); // several data pages and long-value pages
            // The reader returns an empty optional when the table is missing, so the next QVERIFY
            // catches that case before the table is dereferenced.
            const auto table = jet::ReadTable(file, QStringLiteral("somra"), All());
            QVERIFY(table);
            QCOMPARE(table->columns, All());
            QList<QStringList> expected = rows;
            // The writer was given the word "null" where Texts reports "<null>", so the expected
            // rows are translated to match.
            for (QStringList& row : expected)
                for (QString& v : row)
                    if (v == u"null")
                        v = QStringLiteral("<null>");
            expected[2] = QStringList{"3", "", "", ""};
            QCOMPARE(Texts(*table), expected);
            // The id was written as a Long, yet it must come back as a LongLong variant. Texts
            // alone would not notice the type.
            QCOMPARE(table->rows[0][0].typeId(), QMetaType::LongLong);
        }
    }

    // Table and columns are found without regard to case; columns not asked for are
    // ignored, columns missing are left out, and a missing table is no error here.
    void namesAndColumns() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        // The upper-case names test case-blind matching of the table and of the columns.
        t.name = "SOMRA";
        t.columns[0].name = "ID";
        t.columns[2].name = "Title";
        // This column is never asked for, so it must not appear in the result.
        t.columns.push_back({"extra", Type::Text});
        const QByteArray file = Bytes(Write(t));
        const auto table =
            jet::ReadTable(file, QStringLiteral("somra"), {"content", "nothing", "title", "id"});
        QVERIFY(table);
        QCOMPARE(table->columns, (QStringList{"content", "Title", "ID"}));
        QCOMPARE(Texts(*table), (QList<QStringList>{{"解", "词", "1"}}));
        // A table that is absent is reported by an empty optional, not by an exception.
        QVERIFY(!jet::ReadTable(file, QStringLiteral("other"), All()));
    }

    // libmdb hands deleted rows back as live ones; they are not read.
    void deletedRowsAreSkipped() {
        QByteArray file = Bytes(Write(Dictionary(
            {{"1", "类", "甲", "一"}, {"2", "类", "乙", "二"}, {"3", "类", "丙", "三"}})));
        int page = 5; // the first page after the catalogue and the table definition
        // Starts at page 5 and moves on until it finds a page whose first byte is 1 and whose
        // little-endian 32-bit field at offset 4 is 4. That page is the one holding the three
        // rows.
        while (!(file[page * 4096] == 1 &&
                 qFromLittleEndian<quint32>(file.constData() + page * 4096 + 4) == 4))
            ++page;
        // Row offset entries are 16-bit values from offset 14, so the second row's entry sits at
        // 14 + 2 = 16.
        const int offset = page * 4096 + 14 + 2; // the second row's place
        // ORing in 0x8000 keeps the row's place but flags it, so 0x0F00 would become 0x8F00. The
        // reader must then drop 乙 and keep 甲 and 丙.
        Patch(file, page, 14 + 2,
              Le16(qFromLittleEndian<quint16>(file.constData() + offset) | 0x8000));
        const auto table = jet::ReadTable(file, QStringLiteral("somra"), {"title"});
        QVERIFY(table);
        QCOMPARE(Texts(*table), (QList<QStringList>{{"甲"}, {"丙"}}));
    }

    // A second, independent reader (the mdb-reader package) reads what the writer wrote
    // as our reader does.
    void independentReaderAgrees() {
        const QString script = QStringLiteral(SOMNAREL_JET_READER);
        // The mdb-reader package must sit in node_modules next to the script; without it the test
        // is skipped instead of failing.
        if (!QFile::exists(QFileInfo(script).path() + QStringLiteral("/node_modules/mdb-reader")))
            QSKIP("mdb-reader is not installed (scripts/setup.sh test installs it)");
        // 3000 × 长 is 6000 bytes, and 6000 × 链𠀀 is 36,000 bytes. Together these cover a single
        // long-value page and a chain of them.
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
        // Closing flushes the bytes to disk before node opens the path. The temporary directory
        // and its file vanish when dir leaves scope.
        out.close();
        QProcess node;
        // The script receives the file path, the table name and then each column name, in the
        // order All gives.
        node.start(QStringLiteral("node"), QStringList{script, path, "somra"} + All());
        QVERIFY(node.waitForFinished(60000));
        QCOMPARE(node.exitCode(), 0);
        // Expects a JSON array with one array of column values per row, in the same order as our
        // rows.
        const QJsonArray theirs = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
        const auto ours = jet::ReadTable(file, QStringLiteral("somra"), All());
        QVERIFY(ours);
        QCOMPARE(theirs.size(), ours->rows.size());
        for (int r = 0; r < theirs.size(); ++r)
            for (int c = 0; c < 4; ++c) {
                const QVariant& mine = ours->rows[r][c];
                // A JSON number is a double, so ids are compared as doubles. Nulls must be JSON
                // null, and text must match exactly.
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
        // The row's column list is later split on ", ", so each name must be separated by exactly
        // a comma and a space.
        QTest::newRow("all columns") << "id, jmlb, title, content";
        QTest::newRow("no content") << "id, jmlb, title";
        QTest::newRow("no id") << "jmlb, title, content";
    }
    void sameAsTheSqliteStore() {
        QFETCH(QString, columns);
        // Id 2 appears three times, the title 蛇 twice with different ids, and one title is empty.
        // These cover ordering of equal ids and lookups that match more than one row.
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
        // An empty Dictionary supplies only the columns; those not named in this row's list are
        // removed, so the Jet file has the same columns as the SQLite table.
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
                // Index i addresses both the input row and All(), which assumes All() lists id,
                // jmlb, title and content in that order.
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
        // Collects, in order, the error text of opening the catalogue, each "jmlb/title" line, and
        // one "key=..." entry per lookup. The two stores are then compared as one list.
        auto results = [](const ProgramFolder& program) {
            DbConnection connection;
            DbQuery query(&connection);
            query.setObjectName(QStringLiteral("ADOQuery1"));
            connection.SetConnectionString(dreamdb::ConnectionString(program.Folder()));
            QStringList out;
            QStringList titles;
            out << ErrorOf([&] {
                for (dreamdb::OpenCatalogue(query); !query.Eof(); query.Next()) {
                    titles << query.FieldAsString(QStringLiteral("title"));
                    out << query.FieldAsString(QStringLiteral("jmlb")) + u'/' + titles.back();
                }
            });
            // Besides every title, the keys tried are empty, absent, and padded with spaces, so
            // both stores must agree on misses as well as hits.
            for (const QString& key : titles + QStringList{"", "nothing", " 蛇 "})
                out << key + u'=' + ErrorOf([&] {
                           dreamdb::OpenInterpretation(query, key);
                           // Throwing the found content routes it through ErrorOf. A hit and a
                           // failed lookup then both end up as the text after "=".
                           throw EError(query.FieldAsString(QStringLiteral("content")));
                       });
            return out;
        };
        ProgramFolder sqlite, jet;
        sqlite.MakeDatabase(DreamTable(sqlRows, columns));
        jet.MakeFile(Bytes(Write(jetTable)));
        const QStringList expected = results(sqlite);
        // The SQLite result is taken as the reference and the Jet folder must reproduce it entry
        // for entry.
        QCOMPARE(results(jet), expected);
    }

    // The shipped dictionary rewritten as a Jet 4.0 file reads exactly as the shipped file.
    void shippedDictionaryAsJet() {
        sqlite3* db = nullptr;
        // The shipped database is opened read-only, and its rows are copied as they are into a Jet
        // table sorted by id.
        QCOMPARE(sqlite3_open_v2(SOMNAREL_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select id, jmlb, title, content from somra order by id",
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        Table table = Dictionary({});
        // A larger inline limit for memos than the default changes which contents the writer moves
        // to long-value pages.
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
        // Fewer than 3000 titles would mean the shipped dictionary was not read in full.
        QVERIFY(titles.size() >= 3000);

        // Reads the catalogue and then looks up every title, returning the content of each lookup
        // in title order.
        auto read = [&](const QString& folder) {
            DbConnection connection;
            DbQuery query(&connection);
            connection.SetConnectionString(dreamdb::ConnectionString(folder));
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
        // The data folder must exist before the copy, since Database() names a path inside it.
        QDir(shipped.Folder()).mkpath(QStringLiteral("data"));
        QVERIFY(QFile::copy(QStringLiteral(SOMNAREL_DATABASE), shipped.Database()));
        jet.MakeFile(Bytes(Write(table)));
        QCOMPARE(read(jet.Folder()), read(shipped.Folder()));
    }

    // The table's properties in the catalogue are read by libmdb; well-formed ones pass.
    void tableProperties() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        // The second field of each entry indexes the names list: 0 is Description and 1 is Rows.
        // std::string(ptr, 4) keeps the three zero bytes of the second value.
        t.properties =
            Properties({"Description", "Rows"}, {{0x0A, 0, Utf16Bytes(u"梦的词典")},
                                                 {0x04, 1, std::string("\x01\0\0\0", 4)}});
        const auto table = jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All());
        QVERIFY(table);
        QCOMPARE(table->rows.size(), 1);
        t.memoInlineMax = 8; // the properties in a long-value page
        // The same properties stored out of line must be read just as well.
        QVERIFY(jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All()));
    }

    void missingTableAsInTheSqliteStore() {
        Table t = Dictionary({{"1", "类", "词", "解"}});
        t.name = "other";
        ProgramFolder program;
        program.MakeFile(Bytes(Write(t)));
        DbConnection connection;
        DbQuery query(&connection);
        connection.SetConnectionString(dreamdb::ConnectionString(program.Folder()));
        // Through dreamdb, a missing table must give the same message the SQLite store gives, not
        // the empty optional that ReadTable returns.
        QCOMPARE(ErrorOf([&] { dreamdb::OpenCatalogue(query); }),
                 QStringLiteral("no such table: somra"));
    }

    // Files that are not plain Jet 4.0, or are damaged in the structures libmdb walks,
    // are refused with a clear message instead of crashing or hanging.
    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // 5000 × 链 is a 10,000-byte memo, which gives the good file a chain of long-value pages.
        // 58 further rows of 200 characters fill data pages after it.
        QList<QStringList> rows{{"1", "类", "词", QStringLiteral("链").repeated(5000)}};
        for (int i = 2; i < 60; ++i)
            rows << QStringList{QString::number(i), "类", QStringLiteral("词%1").arg(i),
                                QString(200, u'y')};
        const QByteArray good = Bytes(Write(Dictionary(rows)));
        const QString only = QStringLiteral("; only Jet 4.0 databases are read");
        const QString damaged = QStringLiteral("the Jet database is damaged: ");

        QByteArray f = good;
        // Zeroing byte 0x14 of page 0 must be reported as the older format.
        Patch(f, 0, 0x14, QByteArray(1, '\0'));
        QTest::newRow("Jet 3") << f << "the dictionary is a Jet 3 database (Access 97)" + only;
        f = good;
        // Changing both the text at offset 4 and byte 0x14 must give the newer-format message.
        Patch(f, 0, 4, "Standard ACE DB");
        Patch(f, 0, 0x14, QByteArray(1, '\x02'));
        QTest::newRow("Access 2007")
            << f << "the dictionary is an Access 2007 or later database" + only;
        f = good;
        // XOR with 0x5A changes byte 0x3E from whatever it held, and that is expected to be read
        // as encryption.
        f[0x3E] = char(f[0x3E] ^ 0x5A);
        QTest::newRow("encrypted") << f << "the dictionary is an encrypted Jet database" + only;
        // Cutting 100 bytes leaves a size that is not a multiple of 4096.
        QTest::newRow("truncated")
            << good.left(good.size() - 100) << damaged + "its size is not a whole number of pages";
        // A lone header page is a whole page, yet it is refused with the same message as a
        // truncated file.
        QTest::newRow("only a header")
            << good.left(4096) << damaged + "its size is not a whole number of pages";
        f = good; // page 1, row 0: the catalogue's usage map, made empty
        // Pointing row 0's start at 4096, the page's end, leaves that row no bytes.
        Patch(f, 1, 14, Le16(4096));
        QTest::newRow("empty usage map in the catalogue")
            << f << damaged + "a usage map is too short";
        f = good; // row 2: the table's usage map, made empty
        // Copying row 1's entry at offset 16 into row 2's at offset 18 makes both rows begin at
        // the same place, so row 2 is left empty.
        Patch(f, 1, 18, f.mid(4096 + 16, 2));
        QTest::newRow("empty usage map in the table") << f << damaged + "a usage map is too short";
        f = good;
        // Page 4's 32-bit field at offset 4 is set to 4, its own number, so following it comes
        // back to the same page.
        Patch(f, 4, 4, Le32(4));
        QTest::newRow("table definition in a circle")
            << f << damaged + "a table definition runs in a circle";
        f = good;
        Patch(f, 2, 45, Le16(0));
        QTest::newRow("catalogue without columns")
            << f << damaged + "a table definition gives 0 columns and 0 indexes";
        f = good; // the catalogue's third column, Name, made a long integer
        // 63 + 2 × 25 = 113 is the byte changed to 0x04 in page 2.
        Patch(f, 2, 63 + 2 * 25, QByteArray(1, '\x04'));
        QTest::newRow("catalogue without names")
            << f << damaged + "its catalogue lacks the column Name";
        f = good;
        // The page number sits above the low byte, so 900 << 8 names page 900, which the message
        // repeats.
        Patch(f, 4, 55, Le32(900 << 8));
        QTest::newRow("usage map beyond the end")
            << f << damaged + "page 900 lies beyond the end of the file";
        f = good; // the table's usage map starts at a page far beyond the end
        {
            // Row 2's start comes from the 16-bit entry at offset 18 of page 1, and 100000 is
            // written one byte past that start.
            const int start = qFromLittleEndian<quint16>(f.constData() + 4096 + 18);
            Patch(f, 1, start + 1, Le32(100000));
        }
        QTest::newRow("usage map naming missing pages")
            << f << damaged + "a usage map names a page beyond the end of the file";
        f = good;
        {
            const QList<int> chain = LongValuePages(f);
            const int start = qFromLittleEndian<quint16>(f.constData() + chain.last() * 4096 + 14);
            // The last long-value page is made to point back to the first page of the chain, so
            // following the pages never ends.
            Patch(f, chain.last(), start, Le32(quint32(chain.first()) << 8));
        }
        QTest::newRow("long value in a circle")
            << f << damaged + "a long value's pages run in a circle";
        f = good; // the first data row claims 60,000 columns
        {
            // The page after the last long-value page is taken as the first data page, and its
            // number is built into the expected message.
            const int page = LongValuePages(good).last() + 1;
            const int start = qFromLittleEndian<quint16>(f.constData() + page * 4096 + 14);
            Patch(f, page, start, Le16(60000));
            QTest::newRow("row with too many columns")
                << f
                << damaged + QStringLiteral("row 0 of page %1 has a bad column count").arg(page);
        }
        f = good;
        // Filling page 2 with 0xFF destroys the catalogue's definition completely.
        f.replace(4096 * 2, 4096, QByteArray(4096, '\xFF'));
        QTest::newRow("catalogue page overwritten")
            << f << damaged + "page 2 holds no table definition";
    }
    // Properties that libmdb would walk for ever or beyond their end.
    void refusedProperties_data() {
        QTest::addColumn<QByteArray>("properties");
        // A single well-formed property, damaged one way per row below. Every row must give the
        // same "cut short" message.
        const QByteArray good =
            Bytes(Properties({"Description"}, {{0x0A, 0, Utf16Bytes(u"词典")}}));
        QByteArray p = good;
        // The record length lies 12 bytes before the end of the block; a length of 0 would keep a
        // walker on the same record.
        p.replace(p.size() - 4 - 8, 2, Le16(0)); // the value's record length
        QTest::newRow("a record of length 0") << p;
        p = good;
        p.replace(p.size() - 4 - 8 + 6, 2,
                  Le16(3)); // a text value shorter than... its bytes: fine,
        p.replace(p.size() - 4 - 8 + 3, 1, QByteArray(1, '\x07')); // ...but read as a double
        QTest::newRow("a double of 3 bytes") << p;
        p = good;
        p.replace(4, 4, Le32(5000)); // the names block runs past the end
        QTest::newRow("a block past the end") << p;
        p = good;
        p.replace(4 + 6, 2, Le16(400)); // a name runs past its block
        QTest::newRow("a name past its block") << p;
    }
    void refusedProperties() {
        QFETCH(QByteArray, properties);
        Table t = Dictionary({{"1", "类", "词", "解"}});
        // The raw bytes replace the properties entirely, so the writer stores the damaged block as
        // it is.
        t.properties = properties.toStdString();
        QCOMPARE(ErrorOf([&] { jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All()); }),
                 QStringLiteral(
                     "the Jet database is damaged: the properties of an object are cut short"));
    }

    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        // The message must match exactly, which also checks that the reader throws instead of
        // crashing or looping.
        QCOMPARE(ErrorOf([&] { jet::ReadTable(file, QStringLiteral("somra"), All()); }), message);
    }

    // Files written by the original engine, read with the table and column names given.
    void genuineFiles() {
        if (!QDir(Genuine).exists())
            QSKIP("the genuine Jet files are not here");
        // An unreadable fixture gives an empty optional, so the QVERIFY that follows fails instead
        // of reading garbage.
        auto read = [](const QString& name, const QString& table, const QStringList& columns) {
            QFile file(Genuine + name);
            if (!file.open(QIODevice::ReadOnly))
                return std::optional<jet::Table>();
            return jet::ReadTable(file.readAll(), table, columns);
        };
        const auto unicode = read(QStringLiteral("testUnicodeCompV2003.mdb"),
                                  QStringLiteral("table"), {"id", "unicode"});
        QVERIFY(unicode);
        // The names come back as spelled in the file, though they were asked for in lower case.
        QCOMPARE(unicode->columns, (QStringList{"ID", "Unicode"}));
        // There are eight rows but only seven are listed; the eighth is checked after the loop by
        // its prefix and suffix.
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
        // Builds every code point from 1 to 0x7E, which the eighth row must start with.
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
        // An empty category must come back as a null, not as an empty string.
        QVERIFY(row[3].isNull());
        QCOMPARE(row[4].toString(), QStringLiteral("T"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJet)
#include "tst_jet.moc"
