// Bad and unusual dictionaries: each one gives one clear box or the right tree, the window
// opens, and the data folder is left byte for byte as it was.
#include "Unit1.h"
#include "dreamdb.h"
#include "platform/treeview.h"
#include "testsupport.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A well-formed dictionary of `rows` rows spread over `categories` categories.
QString Generated(int rows, int categories, const QString& content) {
    QList<QStringList> table;
    for (int i = 1; i <= rows; ++i)
        table << QStringList{QString::number(i), QStringLiteral("类%1").arg(i % categories),
                             QStringLiteral("词%1").arg(i), content};
    return DreamTable(table);
}

} // namespace

class TestRobustness : public QObject {
    Q_OBJECT

private slots:
    void badDictionaries_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");    // the one box's text, or "" for none
        QTest::addColumn<int>("categories"); // top-level nodes of the tree
        QTest::addColumn<QString>("lookup"); // a keyword clicked afterwards, when set
        QTest::addColumn<QString>("pane");   // what the pane then shows; "=" for unchanged
        QTest::newRow("missing file") << "missing"
                                      << "unable to open database file." << 0 << ""
                                      << "";
        QTest::newRow("empty file") << "empty"
                                    << "no such table: somra." << 0 << ""
                                    << "";
        QTest::newRow("truncated file") << "truncated"
                                        << "database disk image is malformed." << 0 << ""
                                        << "";
        QTest::newRow("random bytes") << "random"
                                      << "file is not a database." << 0 << ""
                                      << "";
        QTest::newRow("no table somra") << "notable"
                                        << "no such table: somra." << 0 << ""
                                        << "";
        QTest::newRow("no column content") << "nocolumn"
                                           << "ADOQuery1: Field 'content' not found." << 1 << "词"
                                           << "=";
        QTest::newRow("nulls") << "nulls"
                               << "" << 2 << "词"
                               << "";
        QTest::newRow("1 MB interpretation") << "huge"
                                             << "" << 1 << "大"
                                             << "";
        QTest::newRow("text outside the BMP") << "astral"
                                              << "" << 1 << "𠀀𝄞"
                                              << "𩸽 鱼\n𠮷";
        QTest::newRow("1,000 categories") << "thousand"
                                          << "" << 1000 << "词999"
                                          << "内容";
    }
    void badDictionaries() {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QFETCH(int, categories);
        QFETCH(QString, lookup);
        QFETCH(QString, pane);
        ProgramFolder program;
        RecordingApplication application(program.Exe());
        QString huge;
        if (kind == u"empty") {
            program.MakeFile("");
        } else if (kind == u"truncated") {
            program.MakeDatabase(Generated(2000, 20, QStringLiteral("内容").repeated(50)));
            QFile file(program.Database());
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
            huge = QStringLiteral("梦").repeated(1024 * 1024 / 3) + QStringLiteral("<BR>尾");
            program.MakeDatabase(DreamTable({{"1", "类", "大", huge}}));
            pane = dreamdb::MarkupToText(huge);
        } else if (kind == u"astral") {
            program.MakeDatabase(DreamTable({{"1", "𩸽类", "𠀀𝄞", "𩸽&nbsp;鱼<BR>𠮷"}}));
        } else if (kind == u"thousand") {
            program.MakeDatabase(Generated(1000, 1000, QStringLiteral("内容")));
        }
        const auto before = program.Snapshot();

        TForm1 form;
        application.HandleEvent([&] { form.FormCreate(&form); });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.TreeView1->TopLevelCount(), categories);

        if (!lookup.isEmpty()) {
            TTreeNode* node = nullptr;
            for (int c = 0; c < form.TreeView1->TopLevelCount() && !node; ++c)
                for (int k = 0; k < form.TreeView1->TopLevel(c)->Count() && !node; ++k)
                    if (form.TreeView1->TopLevel(c)->Child(k)->Text() == lookup)
                        node = form.TreeView1->TopLevel(c)->Child(k);
            QVERIFY(node);
            const QString before = form.RichEdit1->toPlainText();
            form.TreeView1->Select(node);
            application.HandleEvent([&] { form.TreeView1Click(form.TreeView1); });
            QCOMPARE(form.RichEdit1->toPlainText(), pane == u"=" ? before : pane);
        }
        QCOMPARE(application.boxes.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(application.boxes[0][1], box);
        QCOMPARE(program.Snapshot(), before);
    }
};

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
