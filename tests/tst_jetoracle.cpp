// Our Jet reader against libmdb (mdbtools): every table of a file read both ways, every row
// compared value for value. libmdb runs in a process of its own (mdbdump), as a file it
// cannot read may crash it. Files: the genuine ones made by the original engine, our
// writer's, the fuzzer's seeds and, when SOMNAREL_JET_CORPUS names a folder (a fuzzing
// run's corpus), every file in it that both readers read.
#include "jettest.h"
#include "platform/errors/errors.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace jettest;

namespace {

const QString Genuine = QStringLiteral(SOMNAREL_SOURCE_DIR "/../shared/fixtures/jet/");

// What libmdb reads in `path`, or an empty array when it cannot read the file.
QJsonArray Theirs(const QString& path) {
    QProcess dump;
    dump.start(QStringLiteral(MDBDUMP), {path});
    if (!dump.waitForFinished(20000)) {
        dump.kill();
        dump.waitForFinished();
        return {};
    }
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
}

// A value of ours as libmdb spells it: a null as "", as libmdb gives nulls; text up to its
// first NUL character, as libmdb's values are C strings; and each half of a character
// outside the BMP as "?", as libmdb converts text a UTF-16 unit at a time.
QString Spelt(const QVariant& value) {
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    QString text = value.toString();
    text.truncate(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    for (QChar& c : text)
        if (c.isSurrogate())
            c = u'?';
    return text;
}

// Compares every table libmdb finds in `path` with ours. Names the catalogue holds twice
// (a deleted entry, which libmdb reads as live, beside the live one), and tables with two
// columns of one name (in damaged files), are passed over.
// Returns the number of rows compared, or -1 when our reader refuses the file.
qint64 Compare(const QString& path, const QJsonArray& theirs, QString* mismatch) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    jet::DeviceSource source(file);
    QStringList names;
    for (const QJsonValue& table : theirs)
        names << table[QLatin1String("name")].toString().toLower();
    qint64 compared = 0;
    for (const QJsonValue& table : theirs) {
        const QString name = table[QLatin1String("name")].toString();
        if (names.count(name.toLower()) > 1)
            continue;
        QStringList columns, folded;
        for (const QJsonValue& c : table[QLatin1String("columns")].toArray()) {
            columns << c.toString();
            folded << c.toString().toLower();
        }
        if (folded.removeDuplicates() > 0)
            continue; // columns are asked for by name: one of two namesakes cannot be
        std::optional<jet::Table> ours;
        try {
            ours = jet::ReadTable(source, name, columns);
        } catch (const EError&) {
            return -1;
        }
        const QJsonArray rows = table[QLatin1String("rows")].toArray();
        auto differ = [&](const QString& what) {
            *mismatch = QStringLiteral("%1, table %2: %3").arg(path, name, what);
            return compared;
        };
        if (!ours)
            return differ(QStringLiteral("not found"));
        if (ours->columns != columns)
            return differ(QStringLiteral("columns %1, libmdb %2")
                              .arg(ours->columns.join(u','), columns.join(u',')));
        if (ours->rows.size() != rows.size())
            return differ(
                QStringLiteral("%1 rows, libmdb %2").arg(ours->rows.size()).arg(rows.size()));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QJsonArray row = rows[r].toArray();
            for (qsizetype c = 0; c < row.size(); ++c)
                if (Spelt(ours->rows[r][c]) != row[c].toString())
                    return differ(QStringLiteral("row %1, column %2: %3, libmdb %4")
                                      .arg(r)
                                      .arg(columns[c], Spelt(ours->rows[r][c]).left(80),
                                           row[c].toString().left(80)));
            ++compared;
        }
    }
    return compared;
}

} // namespace

class TestJetOracle : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Save(const QString& name, const Table& table) {
        const QString path = dir_.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(Bytes(Write(table)));
        return path;
    }

private slots:
    // Each file read both ways gives the same tables, rows and values.
    void sameAsLibmdb_data() {
        QTest::addColumn<QString>("path");
        for (const QString& name : QDir(Genuine).entryList({"*.mdb"}, QDir::Files))
            QTest::newRow(qPrintable(name)) << Genuine + name;

        QList<QStringList> rows{{"1", "动物类", "蛇", "蛇主财<BR>大蛇&nbsp;进门"},
                                {"2", "null", "null", "null"},
                                {"3", "", "", ""},
                                {"-4", "Latin ascii", "mixed 中文 text", QString(600, u'x')},
                                {"5", "类", "一", QStringLiteral("单页").repeated(900)},
                                {"6", "类", "链", QStringLiteral("梦境").repeated(12000)},
                                {"2147483647", "ÿ", "\x7f", "一<BR>二"}};
        for (int i = 8; i < 500; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % 7),
                                QStringLiteral("词%1").arg(i), QStringLiteral("内容").repeated(i % 90)};
        QTest::newRow("writer, compressed text") << Save("compressed.mdb", Dictionary(rows));
        QTest::newRow("writer, plain text") << Save("plain.mdb", Dictionary(rows, false));
        Table t = Dictionary(rows);
        t.memoInlineMax = 8; // every memo in a long-value page or a chain
        QTest::newRow("writer, memos outside their rows") << Save("outside.mdb", t);

        const QString seeds = dir_.filePath(QStringLiteral("seeds"));
        QDir().mkpath(seeds);
        QProcess::execute(QStringLiteral(JET_SEEDS), {seeds});
        for (const QString& name : QDir(seeds).entryList(QDir::Files))
            QTest::newRow(qPrintable("fuzz seed " + name)) << seeds + u'/' + name;
    }
    void sameAsLibmdb() {
        QFETCH(QString, path);
        if (!QFile::exists(path))
            QSKIP("the genuine Jet files are not here");
        const QJsonArray theirs = Theirs(path);
        QVERIFY2(!theirs.isEmpty(), "libmdb reads no table");
        QString mismatch;
        const qint64 compared = Compare(path, theirs, &mismatch);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QVERIFY2(compared > 0, "our reader refuses the file or reads no row");
    }

    // A fuzzing run's corpus: every file that both readers read gives the same rows.
    void fuzzCorpusSameAsLibmdb() {
        const QString corpus = qEnvironmentVariable("SOMNAREL_JET_CORPUS");
        if (corpus.isEmpty())
            QSKIP("SOMNAREL_JET_CORPUS names no corpus");
        int files = 0, compared = 0, refused = 0, unread = 0;
        qint64 rows = 0;
        for (const QString& name : QDir(corpus).entryList(QDir::Files)) {
            ++files;
            const QString path = corpus + u'/' + name;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            try { // only the files our reader takes are compared
                jet::DeviceSource source(file);
                jet::ReadTable(source, QStringLiteral("MSysObjects"), {"Id"});
            } catch (const EError&) {
                ++refused;
                continue;
            }
            const QJsonArray theirs = Theirs(path);
            if (theirs.isEmpty()) {
                ++unread;
                continue;
            }
            QString mismatch;
            const qint64 n = Compare(path, theirs, &mismatch);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            if (n >= 0) {
                ++compared;
                rows += n;
            } else {
                ++refused;
            }
        }
        qInfo("%d files: %d compared (%lld rows), %d refused by our reader, %d unread by libmdb",
              files, compared, rows, refused, unread);
    }
};

QTEST_GUILESS_MAIN(TestJetOracle)
#include "tst_jetoracle.moc"
