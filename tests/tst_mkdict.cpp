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
    text.truncate(length - 1);
    return text + u'。';
}

QString Entry(const QString& title, int length = 100) {
    return QStringLiteral("- %1\n%2\n%3\n\n")
        .arg(title, Text(title, length / 2), Text(title + u'乙', length - length / 2));
}

struct Run {
    int exitCode;
    QString errors;
    QString output;
};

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

    QString Source(const QString& name, const QString& text) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return file.fileName();
    }

private slots:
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
        sqlite3_reset(rows);
        sqlite3_step(rows);
        const QString content =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 3)));
        sqlite3_finalize(rows);
        sqlite3_close(db);
        QCOMPARE(seen, (QStringList{"1 动物类 蛇", "2 动物类 猫", "3 人物类 老师"}));
        QCOMPARE(content.count(QStringLiteral("<BR>")), 1); // two paragraphs
        QVERIFY(!QFile::exists(out + QStringLiteral("-journal")));
    }

    void faults_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("report");
        const QByteArray cat = "= 动物类\n";
        QTest::newRow("bad UTF-8") << cat + Entry(QStringLiteral("蛇")).toUtf8() + "- \xe6\x97\n"
                                   << QStringList() << "not well-formed UTF-8";
        QTest::newRow("no category")
            << Entry(QStringLiteral("蛇")).toUtf8() << QStringList() << " / 蛇: entry before any";
        QTest::newRow("empty category") << QByteArray("=  \n") << QStringList() << "empty category";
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
        QTest::newRow("short") << cat + Entry(QStringLiteral("蛇"), 60).toUtf8() << QStringList()
                               << "动物类 / 蛇: the interpretation has 60 characters";
        QTest::newRow("long") << cat + Entry(QStringLiteral("蛇"), 401).toUtf8() << QStringList()
                              << "the interpretation has 401 characters";
        QString stock;
        for (const char* title : {"甲", "乙", "丙", "丁"})
            stock += Entry(QString::fromUtf8(title))
                         .replace(QString("\n\n"),
                                  QStringLiteral("这是一句到处都在用的套话而已啊。\n\n"));
        QTest::newRow("template sentence")
            << cat + stock.toUtf8() << QStringList()
            << "动物类 / 丁: the sentence \"这是一句到处都在用的套话而已啊\" stands in 4";
        QTest::newRow("too few entries")
            << cat + Entry(QStringLiteral("蛇")).toUtf8() << QStringList{"--min-entries", "2"}
            << "1 entries; at least 2";
        QTest::newRow("thin category")
            << cat + Entry(QStringLiteral("蛇")).toUtf8()
            << QStringList{"--min-categories", "1", "--min-per-category", "2"}
            << "0 categories of at least 2 entries; at least 1 are wanted";
    }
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
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(report), qPrintable(run.errors));
        QVERIFY(!QFile::exists(out));
    }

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
