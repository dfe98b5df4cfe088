// The application object: its title, the error box text, the start-up window state, the
// top-level error handler and the exit codes of a run.
#include "Unit1.h"
#include "platform/app/application.h"
#include "platform/errors/errors.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// A main window whose building fails, as when the database engine cannot start.
struct UnbuildableForm : QWidget {
    // Run<UnbuildableForm>() gets an exception from the constructor itself, before any window
    // exists; unbuildableWindowEndsWithCodeOne expects this message, with a full stop added, in
    // the box.
    UnbuildableForm() {
        throw EDatabaseError(
            QStringLiteral("Error initialising the database engine: out of memory"));
    }
    // Gives the class the same FormCreate member that TForm1 has; since the constructor always
    // throws, no instance ever exists to call it on.
    void FormCreate(QObject*) {}
};

// Closes the main window as soon as the event loop runs.
void CloseMainWindowSoon() {
    // A zero timeout runs the closing once control reaches the event loop, so it can be set up
    // before Run() starts; windows are matched by object name, and other top-level widgets are
    // left open.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == u"Form1")
                window->close();
    });
}

} // namespace

// The data-driven cases call TApplication's static helpers directly; the other tests run a
// RecordingApplication, whose boxes are recorded instead of shown.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    // The title is the file name cut at its first dot, its first character kept and the rest
    // lowered: "DREAMBOOK.EXE" gives "DREAMBOOK", then "Dreambook"; "sOMNAREL" gives "somnarel";
    // ".hidden" is cut to nothing.
    void title_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/lib/somnarel/somnarel"
                               << "somnarel";
        QTest::newRow("upper case") << "C:/Programs/DREAMBOOK.EXE"
                                    << "Dreambook";
        QTest::newRow("first dot cuts") << "/x/Dream.Book.exe"
                                        << "Dream";
        QTest::newRow("first kept as it is") << "/x/sOMNAREL"
                                             << "somnarel";
        QTest::newRow("Chinese") << "/x/解梦ABC"
                                 << "解梦abc";
        QTest::newRow("dot first") << "/x/.hidden"
                                   << "";
    }
    void title() {
        QFETCH(QString, exe);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFromExeName(exe), title);
        // An object built from the same path must agree with the static helper.
        QCOMPARE(TApplication(exe).Title(), title);
    }

    // A full stop is added after a letter, digit, Chinese character or slash, but not after a full
    // stop, closing parenthesis or hyphen, nor to an empty message.
    void boxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "no such table: somra"
                                << "no such table: somra.";
        QTest::newRow("digit") << "code 7"
                               << "code 7.";
        QTest::newRow("Chinese") << "找不到文件"
                                 << "找不到文件.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("parenthesis") << "failed (disk)"
                                     << "failed (disk)";
        QTest::newRow("hyphen") << "a -"
                                << "a -";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void boxText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(TApplication::BoxText(message), text);
    }

    // The numbers are the show commands named in each row, and the "none" row passes -1; of the
    // two minimizing commands, only 7 gives a minimized window, while 2 gives no state.
    void showState_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::newRow("none") << -1 << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("SW_SHOWNORMAL") << 1 << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("SW_SHOWMINIMIZED") << 2 << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("SW_SHOWMAXIMIZED") << 3 << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("SW_SHOWMINNOACTIVE") << 7 << Qt::WindowStates(Qt::WindowMinimized);
        QTest::newRow("SW_SHOWDEFAULT") << 10 << Qt::WindowStates(Qt::WindowNoState);
    }
    void showState() {
        QFETCH(int, command);
        QFETCH(Qt::WindowStates, state);
        QCOMPARE(TApplication::WindowStateForShowCommand(command), state);
    }

    // A handler's error becomes one box captioned with the title; the caller goes on.
    void handlerErrorsBecomeBoxes() {
        // "DreamBook" gives the caption "Dreambook" by the title rule; each HandleEvent catches
        // what its handler throws, an EError or a standard exception alike, so the third handler
        // still runs.
        RecordingApplication application(QStringLiteral("/opt/x/DreamBook"));
        bool after = false;
        application.HandleEvent(
            [] { throw EDatabaseError(QStringLiteral("no such table: somra")); });
        application.HandleEvent([] { throw std::runtime_error("bad thing"); });
        application.HandleEvent([&] { after = true; });
        QCOMPARE(application.boxes, (QList<QStringList>{{"Dreambook", "no such table: somra."},
                                                        {"Dreambook", "bad thing."}}));
        QVERIFY(after);
    }

    // Docks and Wayland match the window to its launcher: the desktop file name is the
    // entry's, and the window class, which the application name gives on X11, is the
    // entry's StartupWMClass, whatever the executable is called.
    void desktopEntryMatchesTheWindow() {
        TApplication application(QStringLiteral("/x/DREAMBOOK.EXE"));
        // Building the application object sets the desktop file name and the application name;
        // this executable would give the title "Dreambook", yet the class must stay "somnarel".
        const QString name = QGuiApplication::desktopFileName();
        QFile entry(QStringLiteral(SOMNAREL_SOURCE_DIR "/packaging/") + name +
                    QStringLiteral(".desktop"));
        QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(entry.fileName()));
        QString windowClass;
        // section(u'=', 1) keeps everything after the first '='; a later StartupWMClass line would
        // replace an earlier one.
        for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
            if (line.startsWith(u"StartupWMClass="))
                windowClass = line.section(u'=', 1);
        QCOMPARE(windowClass, QCoreApplication::applicationName());
        QCOMPARE(windowClass, QStringLiteral("somnarel"));
    }

    void unbuildableWindowEndsWithCodeOne() {
        RecordingApplication application(QStringLiteral("/opt/x/somnarel"));
        // A constructor that throws ends the run with code 1 and a box captioned "Application
        // Error" naming the exception's class and the module taken from the executable's name.
        QCOMPARE(application.Run<UnbuildableForm>(), 1);
        QCOMPARE(application.boxes,
                 (QList<QStringList>{{"Application Error",
                                      "Exception EDatabaseError in module somnarel.\n\n"
                                      "Error initialising the database engine: out of memory."}}));
    }

    // A missing dictionary: one box while the window is still hidden, then the window opens
    // with an empty tree and the introduction, and closing it ends with code 0.
    void missingDictionaryStillOpensTheWindow() {
        // No MakeDatabase call, so data/somra.dat does not exist.
        ProgramFolder program;
        RecordingApplication application(program.Exe());
        bool visibleAtBox = true;
        // Notes at each box whether any top-level widget is visible yet; the test wants none to
        // be.
        application.errorPresenter = [&](const QString& caption, const QString& text) {
            application.boxes << QStringList{caption, text};
            visibleAtBox = false;
            for (QWidget* window : QApplication::topLevelWidgets())
                visibleAtBox = visibleAtBox || window->isVisible();
        };
        TForm1* shown = nullptr;
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<QMainWindow*>(window); form && form->isVisible())
                    shown = static_cast<TForm1*>(form);
            // QVERIFY and QCOMPARE here return only from the lambda, so the test checks shown
            // again after Run() returns.
            QVERIFY(shown);
            QCOMPARE(shown->TreeView1->TopLevelCount(), 0);
            QCOMPARE(shown->RichEdit1->toPlainText(), TForm1::Introduction());
        });
        CloseMainWindowSoon();
        // Code 0 is the run ended by CloseMainWindowSoon closing the window.
        QCOMPARE(application.Run<TForm1>(), 0);
        QVERIFY(shown);
        QVERIFY(!visibleAtBox);
        // The caption here is the title taken from the executable, and the text the engine's
        // message with a full stop.
        QCOMPARE(application.boxes,
                 (QList<QStringList>{{"somnarel", "unable to open database file."}}));
    }
};

// QTEST_MAIN builds a QApplication, which the windows these tests show need.
QTEST_MAIN(TestApplication)
#include "tst_application.moc"
