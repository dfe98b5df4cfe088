// What only the Windows build does: the executable's path as Windows spells it, the error
// box as a real window captioned with the title, and a Jet dictionary read as on Linux.
#include "Unit1.h"
#include "dreamdb.h"
#include "jettest.h"
#include "platform/widgets/treeview.h"
#include "treenodes.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <windows.h>

namespace {

// A small dictionary as a Jet 4.0 file.
QByteArray JetDictionary() {
    return jettest::Bytes(jetwriter::Write(jettest::Dictionary({{"1", "动物类", "蛇", "蛇主财"}})));
}

// Waits for the modal error box, reads it, from Qt and from its native window, then presses
// its button as a person would. Its timers end with it.
class BoxReader : public QObject {
public:
    BoxReader() { Look(); }

    QString caption;
    QString nativeCaption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

private:
    void Look() {
        QTimer::singleShot(50, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                Look(); // not up yet
                return;
            }
            caption = box->windowTitle();
            wchar_t title[256] = {};
            GetWindowTextW(reinterpret_cast<HWND>(box->winId()), title, 256);
            nativeCaption = QString::fromWCharArray(title);
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    }
};

} // namespace

class TestWindows : public QObject {
    Q_OBJECT

private slots:
    // The path Windows reports for the running executable, with backslashes; the
    // dictionary's path is built from its folder, and the title from its file name.
    void exePathAsWindowsSpellsIt() {
        TApplication application;
        const QString exe = application.ExeName();
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        QCOMPARE(exe.toLower(), QString::fromWCharArray(path).toLower());
        QVERIFY2(!exe.contains(u'/'), qPrintable(exe));
        const QString folder = dreamdb::ExeFolder(exe);
        QVERIFY(folder.endsWith(u'\\'));
        QCOMPARE(dreamdb::DatabasePath(folder), folder + QStringLiteral(".\\data\\somra.dat"));
        QCOMPARE(application.Title(), QStringLiteral("tst_windows"));
    }

    // A handler's error in a real box: a window of its own captioned with the title of a
    // renamed executable, the stop icon, one OK button; the program goes on after it.
    void errorBoxCaption_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("caption");
        QTest::newRow("as shipped") << "C:\\Somnarel\\somnarel.exe"
                                    << "somnarel";
        QTest::newRow("renamed") << "C:\\Somnarel\\DREAMBOOK.EXE"
                                 << "Dreambook";
        QTest::newRow("Chinese name") << "D:\\工具\\周公解梦.exe"
                                      << "周公解梦";
    }
    void errorBoxCaption() {
        QFETCH(QString, exe);
        QFETCH(QString, caption);
        TApplication application(exe);
        BoxReader box;
        bool after = false;
        application.HandleEvent(
            [] { throw EDatabaseError(QStringLiteral("no such table: somra")); });
        application.HandleEvent([&] { after = true; });
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.nativeCaption, caption);
        QCOMPARE(box.text, QStringLiteral("no such table: somra."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(after);
    }

    // A Jet dictionary opens as it does on Linux: its catalogue in the tree, no box, and the
    // file left as it was.
    void jetDictionaryOpens() {
        ProgramFolder program;
        program.MakeFile(JetDictionary());
        const auto before = program.Snapshot();
        RecordingApplication application(program.Exe());
        TForm1 form;
        application.HandleEvent([&] { form.FormCreate(&form); });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(application.boxes, QList<QStringList>());
        QCOMPARE(form.TreeView1->TopLevelCount(), 1);
        QCOMPARE(form.TreeView1->TopLevel(0)->Text(), QStringLiteral("动物类"));
        QVERIFY(Find(form.TreeView1, QStringLiteral("蛇")));
        QCOMPARE(program.Snapshot(), before);
    }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
