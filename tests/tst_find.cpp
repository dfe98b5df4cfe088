// Finding a keyword by typing: the matching rules, and the find field in the real window,
// driven by key presses and input-method commits.
#include "Unit1.h"
#include "platform/widgets/findfield.h"
#include "platform/find/keywordfinder.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

const QStringList Keywords{"蛇",   "蛇缠身", "大蛇", "UFO",  "银行", "行走",
                           "长城", "绿色",   "女人", "棺材", "X光"};

// Presses keys one after another into whichever control has the keyboard.
void Type(const QString& keys) {
    for (const QString& name : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination key = QKeySequence::fromString(name)[0];
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
}

// Text as a Chinese input method commits it into whichever control has the keyboard.
void Commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// Whether `widget`, as drawn now, shows at least a few pixels of `colour`.
bool Shows(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count >= 20;
}

} // namespace

class TestFind : public QObject, WindowFixture {
    Q_OBJECT

    // The window over a dictionary of the keywords above (or `sql`), shown and active with
    // the keyboard in the tree.
    void Show(const QString& sql = QString()) {
        if (sql.isEmpty()) {
            QList<QStringList> rows;
            for (const QString& keyword : Keywords)
                rows << QStringList{QString::number(rows.size() + 1),
                                    rows.size() < 5 ? QStringLiteral("甲类")
                                                    : QStringLiteral("乙类"),
                                    keyword, keyword + QStringLiteral("的解释")};
            Create(DreamTable(rows));
        } else {
            Create(sql);
        }
        ShowActive();
    }
    QString Selected() const {
        const TTreeNode* node = form->TreeView1->Selected();
        return node ? node->Text() : QString();
    }
    QLineEdit* Edit() const { return form->Find1->Edit(); }

private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void matching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Chinese, anywhere") << "蛇" << QStringList{"蛇", "蛇缠身", "大蛇"};
        QTest::newRow("Latin case ignored") << "ufO" << QStringList{"UFO"};
        QTest::newRow("Latin and Chinese") << "x光" << QStringList{"X光"};
        QTest::newRow("start of the pinyin") << "she" << QStringList{"蛇", "蛇缠身"};
        QTest::newRow("into the second syllable") << "shec" << QStringList{"蛇缠身"};
        QTest::newRow("whole pinyin") << "shechanshen" << QStringList{"蛇缠身"};
        QTest::newRow("spaces") << "she chan" << QStringList{"蛇缠身"};
        QTest::newRow("tone marks") << "Shé chán" << QStringList{"蛇缠身"};
        QTest::newRow("not the start") << "chanshen" << QStringList{};
        QTest::newRow("initials") << "scs" << QStringList{"蛇缠身"};
        QTest::newRow("initials, fewer") << "dS" << QStringList{"大蛇"};
        QTest::newRow("initials, too many") << "scsx" << QStringList{};
        QTest::newRow("polyphonic, one reading") << "hangzou" << QStringList{"行走"};
        QTest::newRow("polyphonic, the other") << "xingzou" << QStringList{"行走"};
        QTest::newRow("polyphonic, second place") << "yinhang" << QStringList{"银行"};
        QTest::newRow("polyphonic initials") << "zc" << QStringList{"长城"};
        QTest::newRow("ü as v") << "lvse" << QStringList{"绿色"};
        QTest::newRow("ü") << "nü" << QStringList{"女人"};
        QTest::newRow("ǚ") << "nǚren" << QStringList{"女人"};
        QTest::newRow("Latin letters of a keyword") << "xguang" << QStringList{"X光"};
        QTest::newRow("no match") << "xyz" << QStringList{};
        QTest::newRow("pinyin gone wrong") << "guancaix" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void matching() {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        TKeywordFinder finder;
        finder.SetKeywords(std::vector<QString>(Keywords.begin(), Keywords.end()));
        QStringList result;
        for (int k : finder.Find(text))
            result << Keywords[k];
        QCOMPARE(result, found);
    }

    // Typing on narrows the last search and going back reuses it: the same results as a
    // fresh search for every step, also after a text that has no pinyin of its own.
    void typingOnAndBack_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("letters on and back")
            << QStringList{"s", "sh", "she", "shec", "she", "sh", "x", "xg", "x光", "n", "nü", "n"};
        QTest::newRow("after a space") << QStringList{" ", " s", " sh", " she"};
        QTest::newRow("after an apostrophe") << QStringList{"'", "'s", "'she"};
        QTest::newRow("after a tone mark alone") << QStringList{"\u0301", "\u0301s"};
    }
    void typingOnAndBack() {
        QFETCH(QStringList, steps);
        TKeywordFinder typed, fresh;
        typed.SetKeywords(std::vector<QString>(Keywords.begin(), Keywords.end()));
        for (const QString& text : steps) {
            fresh.SetKeywords(std::vector<QString>(Keywords.begin(), Keywords.end()));
            QCOMPARE(typed.Find(text), fresh.Find(text));
        }
    }

    // Printable text typed into the tree opens the field with it; the first match is
    // selected, its category expanded and the pane left alone.
    void typingOpensTheField() {
        Show();
        QVERIFY(!form->Find1->IsOpen());
        QSignalSpy lookups(form->TreeView1, &TTreeView::Click);
        Type(QStringLiteral("g"));
        QVERIFY(form->Find1->IsOpen());
        QCOMPARE(QApplication::focusWidget(), Edit());
        QCOMPARE(Edit()->text(), QStringLiteral("g"));
        Type(QStringLiteral("u a n c a i"));
        QCOMPARE(Selected(), QStringLiteral("棺材"));
        QVERIFY(form->TreeView1->isExpanded(form->TreeView1->currentIndex().parent()));
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/1"));
        QCOMPARE(lookups.count(), 0);
        // The tree shows the match selected while the field has the keyboard.
        const QColor highlight =
            form->TreeView1->palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(Shows(form->TreeView1, highlight));
        Type(QStringLiteral("Escape Tab"));
        QVERIFY(!Shows(form->TreeView1, highlight));
        Type(QStringLiteral("Tab"));
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
        // It lies over the bottom edge of the tree.
        Type(QStringLiteral("g"));
        const QRect field = form->Find1->geometry();
        QVERIFY(form->TreeView1->rect().contains(field));
        QVERIFY(field.bottom() >= form->TreeView1->height() - 4);
    }

    void inputMethodOpensTheField() {
        Show();
        Commit(QStringLiteral("蛇"));
        QVERIFY(form->Find1->IsOpen());
        QCOMPARE(Edit()->text(), QStringLiteral("蛇"));
        QCOMPARE(Selected(), QStringLiteral("蛇"));
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/3"));
    }

    // Down/Up and F3/Shift+F3 go through the matches, wrapping around.
    void movingBetweenMatches_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("count");
        QTest::newRow("first") << ""
                               << "蛇"
                               << "1/3";
        QTest::newRow("Down") << "Down"
                              << "蛇缠身"
                              << "2/3";
        QTest::newRow("F3 F3") << "F3 F3"
                               << "大蛇"
                               << "3/3";
        QTest::newRow("wraps forward") << "Down Down Down"
                                       << "蛇"
                                       << "1/3";
        QTest::newRow("Up wraps back") << "Up"
                                       << "大蛇"
                                       << "3/3";
        QTest::newRow("Shift+F3") << "Down Shift+F3"
                                  << "蛇"
                                  << "1/3";
    }
    void movingBetweenMatches() {
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(QString, count);
        Show();
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("蛇"));
        Type(keys);
        QCOMPARE(Selected(), selected);
        QCOMPARE(form->Find1->CountText(), count);
        QVERIFY(form->Find1->IsOpen());
    }

    // Without a match the field says so, in its colour too, and the selection stays.
    void noMatch() {
        Show();
        Type(QStringLiteral("s h e"));
        QCOMPARE(Selected(), QStringLiteral("蛇"));
        const QColor base = Edit()->palette().color(QPalette::Base);
        Type(QStringLiteral("q"));
        QCOMPARE(Selected(), QStringLiteral("蛇"));
        QCOMPARE(form->Find1->CountText(), QStringLiteral("无匹配"));
        QVERIFY(Edit()->palette().color(QPalette::Base) != base);
        Type(QStringLiteral("Backspace"));
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/2"));
        QCOMPARE(Edit()->palette().color(QPalette::Base), base);
    }

    // Enter shows the interpretation as a click would, through the same handler, then
    // closes the field and gives the keyboard back to the tree.
    void enterShowsTheInterpretation() {
        Show();
        QSignalSpy chosen(form->Find1, &TFindField::Chosen);
        Type(QStringLiteral("Ctrl+F y i n h Return"));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(form->RichEdit1->toPlainText(), QStringLiteral("银行的解释"));
        QVERIFY(!form->Find1->IsOpen());
        QCOMPARE(QApplication::focusWidget(), form->TreeView1);
        QCOMPARE(Selected(), QStringLiteral("银行"));
        QVERIFY(application->boxes.isEmpty());
    }

    // An error in the lookup reaches the error box; the pane keeps its text.
    void enterErrorReachesTheBox() {
        // A table without the column of interpretations: the tree loads, the lookup fails.
        Show(DreamTable({{"1", "甲类", "棺材"}}, QStringLiteral("id, jmlb, title")));
        QVERIFY(application->boxes.isEmpty());
        Type(QStringLiteral("g u a n Return"));
        QCOMPARE(application->boxes,
                 (QList<QStringList>{{"somnarel", "ADOQuery1: Field 'content' not found."}}));
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
        QVERIFY(!form->Find1->IsOpen());
        QCOMPARE(QApplication::focusWidget(), form->TreeView1);
    }

    // Esc closes the field: the selection stays where the find put it, the pane as it was.
    void escapeLeavesThePane() {
        Show();
        Type(QStringLiteral("c h a n g Escape"));
        QVERIFY(!form->Find1->IsOpen());
        QCOMPARE(Selected(), QStringLiteral("长城"));
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
        QCOMPARE(QApplication::focusWidget(), form->TreeView1);
    }

    void ctrlFOpensTheFieldFromThePane() {
        Show();
        Type(QStringLiteral("Tab"));
        QCOMPARE(QApplication::focusWidget(), form->RichEdit1);
        Type(QStringLiteral("Ctrl+F"));
        QVERIFY(form->Find1->IsOpen());
        QCOMPARE(QApplication::focusWidget(), Edit());
        QCOMPARE(Edit()->text(), QString());
        Type(QStringLiteral("u f"));
        QCOMPARE(Selected(), QStringLiteral("UFO"));
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
    }

    // The selected match is scrolled into sight above the field, not beneath it.
    void matchInSight_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("typed") << "s h e 4 0";
        QTest::newRow("stepped") << "s h e 1 Up";
    }
    void matchInSight() {
        QFETCH(QString, keys);
        QList<QStringList> rows;
        for (int i = 1; i <= 60; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("甲类"),
                                QStringLiteral("蛇%1").arg(i), QStringLiteral("解释%1").arg(i)};
        Show(DreamTable(rows));
        Type(keys);
        TTreeView* tree = form->TreeView1;
        const QRect row = tree->visualRect(tree->currentIndex())
                              .translated(tree->viewport()->mapTo(tree, QPoint(0, 0)));
        QVERIFY(row.top() >= 0);
        QVERIFY2(row.bottom() < form->Find1->geometry().top(), qPrintable(Selected()));
    }

    // A click anywhere in the tree closes the field; on a label it is a click as ever.
    void clickInTheTreeCloses_data() {
        QTest::addColumn<bool>("onScrollBar");
        QTest::newRow("label") << false;
        QTest::newRow("scroll bar") << true;
    }
    void clickInTheTreeCloses() {
        QFETCH(bool, onScrollBar);
        QList<QStringList> rows;
        for (int i = 1; i <= 60; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("甲类"),
                                QStringLiteral("蛇%1").arg(i), QStringLiteral("解释%1").arg(i)};
        Show(DreamTable(rows));
        Type(QStringLiteral("s h e 5"));
        QVERIFY(form->Find1->IsOpen());
        QSignalSpy lookups(form->TreeView1, &TTreeView::Click);
        if (onScrollBar) {
            QScrollBar* bar = form->TreeView1->verticalScrollBar();
            QTRY_VERIFY(bar->isVisible());
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
            QVERIFY(!form->Find1->IsOpen());
            QCOMPARE(lookups.count(), 0);
            return;
        }
        const QPoint at = form->TreeView1->visualRect(form->TreeView1->currentIndex()).center();
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!form->Find1->IsOpen());
        QCOMPARE(lookups.count(), 1);
        QCOMPARE(form->RichEdit1->toPlainText(), QStringLiteral("解释5"));
    }

    // With the field closed the tree behaves as before: arrow keys select and show nothing,
    // a label is edited in place with F2.
    void closedFieldChangesNothing() {
        Show();
        QSignalSpy lookups(form->TreeView1, &TTreeView::Click);
        Type(QStringLiteral("Right Down Down"));
        QCOMPARE(Selected(), QStringLiteral("蛇缠身"));
        QCOMPARE(lookups.count(), 0);
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
        Type(QStringLiteral("F2"));
        QVERIFY(QApplication::focusWidget() != form->TreeView1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        Type(QStringLiteral("Return"));
        QTRY_COMPARE(Selected(), QStringLiteral("ab")); // the view commits an edit queued
        QVERIFY(!form->Find1->IsOpen());
    }

    // A screen reader hears the field's name and the match count.
    void accessibility() {
        Show();
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("蛇"));
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Edit());
        QVERIFY(field);
        QVERIFY(!field->text(QAccessible::Name).isEmpty());
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("1/3"));
        Type(QStringLiteral("Down"));
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("2/3"));
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
