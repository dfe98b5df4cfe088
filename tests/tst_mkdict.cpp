// mkdict: the dictionary source's checks, each fault reported with its category and
// keyword, and the database it writes.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// An interpretation of `length` characters whose sentences are its own.
QString Text(const QString& seed, int length) {
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("梦见%1的第%2种说法，").arg(seed).arg(i);
    // Cutting to length - 1 characters and adding the full stop gives exactly `length` characters,
    // always ending in 。, wherever the last sentence was cut. For example, 100 gives 99 characters
    // of sentences plus 。. Each sentence carries `seed` and its own index, so no two sentences
    // repeat within a text or across seeds.
    text.truncate(length - 1);
    return text + u'。';
}

// The interpretation of `length` characters is split into two paragraphs of length / 2 and length
// - length / 2 characters. For example, 242 gives 121 and 121, and 801 gives 400 and 401. The
// second paragraph is seeded with the title plus 乙, so its sentences differ from the first's.
QString Entry(const QString& title, int length = 100) {
    return QStringLiteral("- %1\n%2\n%3\n\n")
        .arg(title, Text(title, length / 2), Text(title + u'乙', length - length / 2));
}

// An entry of three paragraphs of 110 characters.
QString LongEntry(const QString& title) {
    // Three paragraphs make 330 characters, which passes the 300 that the looked-up check wants;
    // the default Entry has only 100.
    return QStringLiteral("- %1\n%2\n%3\n%4\n\n")
        .arg(title, Text(title, 110), Text(title + u'乙', 110), Text(title + u'丙', 110));
}

// An entry of two paragraphs that opens with `first` and ends with `last`.
QString Entry(const QString& title, const QString& first, const QString& last) {
    // `first` and `last` are joined directly onto the paragraphs' own text. With both empty, the
    // paragraphs have 60 and 50 characters.
    return QStringLiteral("- %1\n%2%3\n%4%5\n\n")
        .arg(title, first, Text(title, 60), Text(title + u'乙', 50), last);
}

// The outcome of one mkdict run: its exit code, plus its standard error and standard output
// decoded as UTF-8.
struct Run {
    int exitCode;
    QString errors;
    QString output;
};

// Runs the built mkdict with `arguments` and blocks until it ends, then collects the exit code and
// both channels.
Run Mkdict(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MKDICT_PATH), arguments);
    process.waitForFinished();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class TestMkdict : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes `text` as UTF-8 into the test's temporary folder, replacing any earlier file of that
    // name, and returns the file's path for use as an argument.
    QString Source(const QString& name, const QString& text) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return file.fileName();
    }

private slots:
    // Two sources are given in argument order. The first has a # comment line and blank lines, and
    // each file opens its category with an = line. The ids run on across files: 蛇 1, 猫 2, 老师 3.
    void writesTheTable() {
        const QString a = Source(QStringLiteral("01.txt"), QString("# 注释\n= 动物类\n\n") +
                                                               Entry(QStringLiteral("蛇")) +
                                                               Entry(QStringLiteral("猫")));
        const QString b =
            Source(QStringLiteral("02.txt"), QString("= 人物类\n") + Entry(QStringLiteral("老师")));
        const QString out = dir.filePath(QStringLiteral("somra.dat"));
        const Run run = Mkdict({QStringLiteral("--output"), out, a, b});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(out.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "select id, jmlb, title, content from somra order by id", -1, &rows,
                           nullptr);
        QStringList seen;
        while (sqlite3_step(rows) == SQLITE_ROW)
            seen << QStringLiteral("%1 %2 %3")
                        .arg(sqlite3_column_int(rows, 0))
                        .arg(QString::fromUtf8(
                                 reinterpret_cast<const char*>(sqlite3_column_text(rows, 1))),
                             QString::fromUtf8(
                                 reinterpret_cast<const char*>(sqlite3_column_text(rows, 2))));
        // Rewinds the statement to read the first row, 蛇, again, this time for its content column.
        sqlite3_reset(rows);
        sqlite3_step(rows);
        const QString content =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 3)));
        sqlite3_finalize(rows);
        sqlite3_close(db);
        QCOMPARE(seen, (QStringList{"1 动物类 蛇", "2 动物类 猫", "3 人物类 老师"}));
        // Entry writes two paragraphs, and they are stored joined by a single <BR>.
        QCOMPARE(content.count(QStringLiteral("<BR>")), 1); // two paragraphs
        // No rollback journal may be left beside the written database.
        QVERIFY(!QFile::exists(out + QStringLiteral("-journal")));
    }

    // The source is raw bytes, not text, so that a row can carry bytes that are not valid UTF-8.
    // The report is a substring that standard error must contain.
    void faults_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("report");
        const QByteArray cat = "= 动物类\n";
        // A valid entry is followed by a line whose bytes break UTF-8, so the whole file is
        // refused.
        QTest::newRow("bad UTF-8") << cat + Entry(QStringLiteral("蛇")).toUtf8() + "- \xe6\x97\n"
                                   << QStringList() << "not well-formed UTF-8";
        QTest::newRow("no category")
            << Entry(QStringLiteral("蛇")).toUtf8() << QStringList() << " / 蛇: entry before any";
        QTest::newRow("empty category") << QByteArray("=  \n") << QStringList() << "empty category";
        // The second 蛇 has a single 90-character paragraph. Only the keyword clash is checked, and
        // the report cites where the keyword was first used.
        QTest::newRow("duplicate keyword")
            << cat + (Entry(QStringLiteral("蛇")) + QString("- 蛇\n") +
                      Text(QStringLiteral("丙"), 90))
                         .toUtf8()
            << QStringList() << "动物类 / 蛇: keyword already used at";
        QTest::newRow("long keyword") << cat + Entry(QStringLiteral("一二三四五六七八九")).toUtf8()
                                      << QStringList() << "1 to 8 characters";
        QTest::newRow("other markup")
            << cat + (QString("- 蛇\n<b>") + Text(QStringLiteral("蛇"), 90) + "</b>").toUtf8()
            << QStringList() << "动物类 / 蛇: markup other than";
        // Entry with 60 gives an interpretation of 60 characters in total, below the lower limit.
        QTest::newRow("short") << cat + Entry(QStringLiteral("蛇"), 60).toUtf8() << QStringList()
                               << "动物类 / 蛇: the interpretation has 60 characters";
        // 801 characters, split 400 and 401, exceeds the upper limit.
        QTest::newRow("long") << cat + Entry(QStringLiteral("蛇"), 801).toUtf8() << QStringList()
                              << "the interpretation has 801 characters";
        QTest::newRow("one paragraph")
            << cat + (QString("- 蛇\n") + Text(QStringLiteral("蛇"), 110) + "\n").toUtf8()
            << QStringList() << "动物类 / 蛇: 1 paragraphs; 2 to 5 are wanted";
        QTest::newRow("six paragraphs")
            << cat + (QString("- 蛇\n") +
                      QStringList(6, Text(QStringLiteral("蛇"), 20)).join(u'\n') + "\n")
                         .toUtf8()
            << QStringList() << "动物类 / 蛇: 6 paragraphs";
        // 242 splits into two paragraphs of 121, one over the 120 allowed per paragraph.
        QTest::newRow("long paragraph")
            << cat + Entry(QStringLiteral("蛇"), 242).toUtf8() << QStringList()
            << "动物类 / 蛇: a paragraph of 121 characters; at most 120";
        QTest::newRow("half-width punctuation")
            << cat + Entry(QStringLiteral("蛇"), QStringLiteral("蛇来了,"), QString()).toUtf8()
            << QStringList() << "动物类 / 蛇: half-width punctuation";
        QTest::newRow("reference to no title")
            << cat + Entry(QStringLiteral("蛇"), QString(), QStringLiteral("可看“蛇”“龙”两条。"))
                         .toUtf8()
            << QStringList() << "动物类 / 蛇: refers to \"龙\", which is no title";
        QTest::newRow("wrong idiom")
            << cat + Entry(QStringLiteral("蛇"), QStringLiteral("宜留意休息。"), QString()).toUtf8()
            << QStringList() << "留意休息: the idiom is 注意休息";
        // The same sentence is appended to the end of each of four entries, since only the closing
        // blank line holds "\n\n". The report names the fourth entry and the count of 4.
        QString stock;
        for (const char* title : {"甲", "乙", "丙", "丁"})
            stock += Entry(QString::fromUtf8(title))
                         .replace(QString("\n\n"),
                                  QStringLiteral("这是一句到处都在用的套话而已啊。\n\n"));
        QTest::newRow("template sentence")
            << cat + stock.toUtf8() << QStringList()
            << "动物类 / 丁: the sentence \"这是一句到处都在用的套话而已啊\" stands in 4";
        // These rows pass thresholds as options ahead of --output, on otherwise valid sources.
        QTest::newRow("too few entries")
            << cat + Entry(QStringLiteral("蛇")).toUtf8() << QStringList{"--min-entries", "2"}
            << "1 entries; at least 2";
        QTest::newRow("thin category")
            << cat + Entry(QStringLiteral("蛇")).toUtf8()
            << QStringList{"--min-categories", "1", "--min-per-category", "2"}
            << "0 categories of at least 2 entries; at least 1 are wanted";
    }

    // The book's figures: each limit on a fixture of two entries that breaks it.
    void figures_data() {
        // `first` and `last` go into both entries. Every string in `reports` must appear in
        // standard error, and an empty list means the run must succeed.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("reports");
        const QString plain;
        // Entries with neither an opening nor a closing phrase carry no caution, so a 20% minimum
        // fails with a total report and a per-category report.
        QTest::newRow("no cautions") << plain << plain << QStringList{"--min-caution", "20"}
                                     << QStringList{"0% of entries carry a caution; at least 20%",
                                                    "动物类: 0% carry a caution"};
        QTest::newRow("cautions") << QStringLiteral("出门要小心。") << plain
                                  << QStringList{"--min-caution", "100"} << QStringList();
        QTest::newRow("a lucky set phrase is no caution")
            << QStringLiteral("逢凶化吉。") << plain << QStringList{"--min-caution", "1"}
            << QStringList{"0% of entries carry a caution"};
        QTest::newRow("lore opening")
            << QStringLiteral("民间说这是好梦。") << plain
            << QStringList{"--max-lore-opening", "50"}
            << QStringList{"100% of entries open by citing old lore; at most 50%",
                           "动物类 / 猫: one of the entries that open by citing old lore, past "
                           "the 50% share"};
        // The lore phrase appears as a second sentence, not at the opening, so even a 0% maximum
        // passes.
        QTest::newRow("lore later is no lore opening")
            << QStringLiteral("蛇盘着。民间说这是好梦。") << plain
            << QStringList{"--max-lore-opening", "0"} << QStringList();
        QTest::newRow("dreamer readings")
            << QStringLiteral("学生梦见它，考试顺利。") << plain << QStringList{"--max-typed", "50"}
            << QStringList{"100% of entries give a reading for a type of dreamer",
                           "动物类 / 猫: one of the entries that give a reading"};
        QTest::newRow("one type of dreamer")
            << QStringLiteral("孕妇若梦见它，多是胎梦。") << plain
            << QStringList{"--max-per-type", "50"}
            << QStringList{"100% of entries name the dreamer 孕妇; at most 50%"};
        // --max-typed is raised to 100 so that only the typed-ending limit is broken.
        QTest::newRow("ending on a dreamer")
            << plain << QStringLiteral("生意人梦见它，宜守不宜攻。")
            << QStringList{"--max-typed-ending", "50", "--max-typed", "100"}
            << QStringList{"100% of entries end on a reading for a type of dreamer"};
    }
    void figures() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QStringList, options);
        QFETCH(QStringList, reports);
        const QString source =
            Source(QStringLiteral("figures.txt"), QStringLiteral("= 动物类\n") +
                                                      Entry(QStringLiteral("蛇"), first, last) +
                                                      Entry(QStringLiteral("猫"), first, last));
        // --list reads and checks the source without naming an output file.
        const Run run = Mkdict(options + QStringList{QStringLiteral("--list"), source});
        for (const QString& report : reports)
            QVERIFY2(run.errors.contains(report), qPrintable(run.errors));
        // Any expected report implies exit code 1; otherwise the run must exit 0.
        QCOMPARE(run.exitCode, reports.isEmpty() ? 0 : 1);
    }
    // The subjects readers look up most: each a keyword, listed once, with a full entry.
    void lookedUp_data() {
        QTest::addColumn<QString>("list");
        // The list file's contents. The first row shows that a # line, a CRLF ending and a blank
        // line are accepted.
        QTest::addColumn<QString>("report"); // "" when the list is kept
        QTest::newRow("full entries") << "# 最常查的\n蛇\r\n\n猫\n"
                                      << "";
        // 狗 is the only entry written with plain Entry, giving 100 characters, while 蛇 and 猫 have
        // 330 each.
        QTest::newRow("a short entry") << "蛇\n狗\n"
                                       << "动物类 / 狗: a subject readers look up most, with 100 "
                                          "characters; at least 300 are wanted";
        QTest::newRow("no such keyword") << "蛇\n龙\n"
                                         << "looked-up.txt:2: 龙: no keyword of the dictionary";
        QTest::newRow("listed twice") << "蛇\n猫\n蛇\n"
                                      << "looked-up.txt:3: 蛇: listed twice";
    }
    void lookedUp() {
        QFETCH(QString, list);
        QFETCH(QString, report);
        const QString source = Source(QStringLiteral("book.txt"),
                                      QStringLiteral("= 动物类\n") + LongEntry(QStringLiteral("蛇")) +
                                          LongEntry(QStringLiteral("猫")) +
                                          Entry(QStringLiteral("狗")));
        const Run run = Mkdict({QStringLiteral("--looked-up"),
                                Source(QStringLiteral("looked-up.txt"), list),
                                QStringLiteral("--list"), source});
        // The exit code decides the kept-list case. When `report` is empty, contains("") is always
        // true, so the next check passes on its own.
        QCOMPARE(run.exitCode, report.isEmpty() ? 0 : 1);
        QVERIFY2(run.errors.contains(report), qPrintable(run.errors));
    }

    // The file is written directly with QFile instead of Source, because Source converts a QString
    // to UTF-8 and could not carry the invalid bytes of the "bad UTF-8" row.
    void faults() {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, options);
        QFETCH(QString, report);
        QFile file(dir.filePath(QStringLiteral("fault.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(source);
        file.close();
        const QString out = dir.filePath(QStringLiteral("fault.dat"));
        const Run run =
            Mkdict(options + QStringList{QStringLiteral("--output"), out, file.fileName()});
        // Every fault must end the run with exit code 1.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(report), qPrintable(run.errors));
        // A refused source must leave no output database behind.
        QVERIFY(!QFile::exists(out));
    }

    // --list prints one line per entry: category, tab, keyword, tab, then the interpretation,
    // which Text starts with 梦见 and the title.
    void listsEntries() {
        const QString a =
            Source(QStringLiteral("list.txt"), QString("= 动物类\n") + Entry(QStringLiteral("蛇")));
        const Run run = Mkdict({QStringLiteral("--list"), a});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.startsWith(QStringLiteral("动物类\t蛇\t梦见蛇")));
        QCOMPARE(run.output.count(u'\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestMkdict)
#include "tst_mkdict.moc"
