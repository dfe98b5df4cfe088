// The reader's zoom of the tree's and the pane's text: its keys and wheel in the real
// window, its steps and bounds, and how it is remembered in the user's settings (a settings
// folder of the test's own, never the home folder's).
#include "Unit1.h"
#include "platform/widgets/findfield.h"
#include "platform/widgets/menubar.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

void Type(const QString& keys) {
    for (const QString& name : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination key = QKeySequence::fromString(name)[0];
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
}

void Wheel(QWidget* target, int angle, Qt::KeyboardModifiers modifiers) {
    const QPointF at = target->rect().center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

class TestZoom : public QObject, WindowFixture {
    Q_OBJECT

    // A settings folder for each test (QSettings keeps what it read of a file it has seen).
    std::unique_ptr<QTemporaryDir> settings_;

    QString SettingsFile() const {
        return settings_->filePath(QStringLiteral("somnarel/somnarel.conf"));
    }
    void Start() {
        Create(DreamTable({{"1", "动物类", "蛇", "梦见蛇，主得财。"}}));
        ShowActive();
    }
    // The tree's and the pane's text size in pixels, which the zoom sets together.
    int Pixels() const {
        auto pixels = [](const QWidget* control) {
            const QFont font = control->font();
            return font.pixelSize() > 0 ? font.pixelSize()
                                        : qRound(font.pointSizeF() * control->logicalDpiY() / 72);
        };
        const int pane = pixels(form->RichEdit1);
        return pixels(form->TreeView1) == pane ? pane : -1;
    }

private slots:
    void init() {
        SetUp();
        settings_ = std::make_unique<QTemporaryDir>();
        QVERIFY(settings_->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
    }
    void cleanup() { TearDown(); }

    // The keys zoom in steps from 80% to 300% of the designed 13 pixels, wherever the
    // keyboard is; only the two controls' fonts change, and the next start keeps the zoom.
    void keys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("percent");
        QTest::newRow("three larger") << "Ctrl++ Ctrl++ Ctrl++" << 20 << 150;
        QTest::newRow("Ctrl+=") << "Ctrl+=" << 14 << 110;
        QTest::newRow("smaller") << "Ctrl+-" << 12 << 90;
        QTest::newRow("no smaller than 80%") << "Ctrl+- Ctrl+- Ctrl+- Ctrl+-" << 10 << 80;
        QTest::newRow("no larger than 300%")
            << "Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++ Ctrl++" << 39 << 300;
        QTest::newRow("back to 100%") << "Ctrl++ Ctrl++ Ctrl+0" << 13 << 100;
        QTest::newRow("from the pane") << "Tab Ctrl++" << 14 << 110;
        QTest::newRow("from the find field") << "Ctrl+F Ctrl++" << 14 << 110;
    }
    void keys() {
        QFETCH(QString, keys);
        QFETCH(int, pixels);
        QFETCH(int, percent);
        Start();
        const QFont system = QApplication::font();
        Type(keys);
        QCOMPARE(Pixels(), pixels);
        QCOMPARE(form->TreeView1->geometry(), QRect(8, 8, 169, 481));
        QCOMPARE(form->RichEdit1->geometry(), QRect(184, 8, 329, 481));
        QCOMPARE(form->MainMenu1->font(), system);
        QCOMPARE(form->Find1->font(), system);
        QVERIFY(application->boxes.isEmpty());
        QFile written(SettingsFile()); // as the next process reads it
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("zoom=" + QByteArray::number(percent)));
        delete form; // the next start
        form = nullptr;
        Start();
        QCOMPARE(Pixels(), pixels);
    }

    // Ctrl+wheel over the tree or the pane zooms by a step a notch; the wheel alone scrolls.
    void wheel_data() {
        QTest::addColumn<bool>("overPane");
        QTest::addColumn<QList<int>>("angles");
        QTest::addColumn<bool>("control");
        QTest::addColumn<int>("pixels");
        QTest::newRow("pane, up") << true << QList<int>{120} << true << 14;
        QTest::newRow("tree, down") << false << QList<int>{-120} << true << 12;
        QTest::newRow("touchpad halves") << true << QList<int>{60, 30, 30} << true << 14;
        QTest::newRow("half a notch") << false << QList<int>{60} << true << 13;
        QTest::newRow("no Ctrl") << true << QList<int>{120} << false << 13;
    }
    void wheel() {
        QFETCH(bool, overPane);
        QFETCH(QList<int>, angles);
        QFETCH(bool, control);
        QFETCH(int, pixels);
        Start();
        QWidget* target = overPane ? form->RichEdit1->viewport() : form->TreeView1->viewport();
        for (int angle : angles)
            Wheel(target, angle, control ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(Pixels(), pixels);
    }

    // Whatever state the settings are in, the window starts (at 100% unless they hold a
    // step) without an error box, and starting and closing write nothing.
    void settingsStates_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("pixels");
        QTest::newRow("absent") << QByteArray() << false << 13;
        QTest::newRow("a step") << QByteArray("[General]\nzoom=175\n") << false << 23;
        QTest::newRow("not a step") << QByteArray("[General]\nzoom=1000\n") << false << 13;
        QTest::newRow("not a number") << QByteArray("[General]\nzoom=big\n") << false << 13;
        QTest::newRow("garbage") << QByteArray("\0\xff[[=\n\x01", 7) << false << 13;
        QTest::newRow("a folder in its place") << QByteArray() << true << 13;
    }
    void settingsStates() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, folder);
        QFETCH(int, pixels);
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        if (folder) {
            QDir().mkpath(SettingsFile());
        } else if (!contents.isEmpty()) {
            QFile file(SettingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QDateTime written = QFileInfo(SettingsFile()).lastModified();
        Start();
        QCOMPARE(Pixels(), pixels);
        form->close();
        QCOMPARE(QFileInfo::exists(SettingsFile()), folder || !contents.isEmpty());
        QCOMPARE(QFileInfo(SettingsFile()).lastModified(), written);
        ShowActive();
        Type(QStringLiteral("Ctrl+-")); // a change that cannot be written is let be
        QVERIFY(Pixels() < pixels);
        QVERIFY(application->boxes.isEmpty());
    }

    // A screen reader learns the zoomed pane's font size from its text attributes.
    void accessibleFontSize() {
        Start();
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(form->RichEdit1);
        QVERIFY(pane && pane->textInterface());
        auto size = [pane] {
            int start = 0, end = 0;
            const QString attributes = pane->textInterface()->attributes(0, &start, &end);
            for (const QString& attribute : attributes.split(u';'))
                if (attribute.startsWith(QStringLiteral("font-size:")))
                    return attribute.mid(10).chopped(2).toInt();
            return 0;
        };
        Type(QStringLiteral("Ctrl++ Ctrl++ Ctrl++"));
        const int larger = size();
        QCOMPARE(larger, qRound(19.5 * 72 / form->RichEdit1->logicalDpiY())); // 150% of 13 px
        Type(QStringLiteral("Ctrl++"));
        QVERIFY(size() > larger);
    }
};

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
