// Finding a keyword by typing: the matching rules, and the find field in the real window,
// driven by key presses and input-method commits.
#include "Unit1.h"
#include "platform/data/dataset.h"
#include "platform/find/keywordfinder.h"
#include "platform/widgets/findfield.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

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

// An input method's composition so far ("she" before a character is picked), sent to
// whichever control has the keyboard; an empty one ends the composition.
void Compose(const QString& preedit) {
    QInputMethodEvent event(preedit,
                            {{QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()}});
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// The dream table with interpretations to search: 蛇 is in two keywords and inside one
// other interpretation; 落入水中 only inside 牙齿's.
QString Interpretations() {
    return DreamTable({{"1", "动物类", "蛇", "梦见蛇，主得财。"},
                       {"2", "器物类", "棺材", "梦见棺材，主升官。<BR>床边有蛇者，防小人。"},
                       {"3", "动物类", "大蛇", "梦见大蛇，主有贵人。"},
                       {"4", "身体类", "牙齿", "梦见牙齿&nbsp;落入水中，主家中平安。"},
                       {"5", "器物类", "水缸", "梦见水缸满，主富足。"}});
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

    // The keyword that is the text comes first, then those that start with it, then the
    // rest, each group in catalogue order.
    void bestFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Chinese") << "蛇" << QStringList{"蛇", "蛇缠身", "孕妇梦蛇", "大蛇"};
        QTest::newRow("pinyin") << "she" << QStringList{"蛇", "设计", "蛇缠身"};
        QTest::newRow("pinyin, whole of a longer one") << "sheji" << QStringList{"设计"};
        QTest::newRow("initials start") << "sj" << QStringList{"设计"};
        QTest::newRow("Latin") << "ufo" << QStringList{"UFO", "UFO来访", "见UFO"};
        QTest::newRow("narrowed after a search") << "蛇缠" << QStringList{"蛇缠身"};
    }
    void bestFirst() {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        const QStringList keywords{"孕妇梦蛇", "见UFO",   "设计", "大蛇",
                                   "蛇缠身",   "UFO来访", "蛇",   "UFO"};
        TKeywordFinder finder;
        finder.SetKeywords(std::vector<QString>(keywords.begin(), keywords.end()));
        finder.Find(text.left(1)); // a shorter search first, which the longer one narrows
        QStringList result;
        for (int k : finder.Find(text))
            result << keywords[k];
        QCOMPARE(result, found);
    }

    // In the window: typed or committed, the best match is selected first.
    void bestFirstSelected_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("committed");
        QTest::newRow("Chinese") << ""
                                 << "蛇";
        QTest::newRow("pinyin") << "s h e"
                                << "";
    }
    void bestFirstSelected() {
        QFETCH(QString, keys);
        QFETCH(QString, committed);
        Show(DreamTable({{"1", "人物类", "孕妇梦蛇", "解释"},
                         {"2", "人物类", "设计", "解释"},
                         {"3", "动物类", "蛇缠身", "解释"},
                         {"4", "动物类", "蛇", "解释"}}));
        Type(keys);
        if (!committed.isEmpty())
            Commit(committed);
        QCOMPARE(Selected(), QStringLiteral("蛇"));
    }

    // An input method's composition begun in the tree opens the field and goes on inside
    // it: the letters being composed show there, and only the picked character goes in.
    void compositionOpensTheField() {
        Show();
        Compose(QStringLiteral("s"));
        QVERIFY(form->Find1->IsOpen());
        QCOMPARE(QApplication::focusWidget(), Edit());
        Compose(QStringLiteral("she"));
        QCOMPARE(Edit()->text(), QString());
        const QImage composing = Edit()->grab().toImage();
        Compose(QString());
        QVERIFY2(Edit()->grab().toImage() != composing, "the composition is not shown");
        Compose(QStringLiteral("she"));
        Commit(QStringLiteral("蛇"));
        QCOMPARE(Edit()->text(), QStringLiteral("蛇"));
        QCOMPARE(Selected(), QStringLiteral("蛇"));
        // Composing again goes on in the field, after the text.
        Compose(QStringLiteral("chan"));
        Commit(QStringLiteral("缠"));
        QCOMPARE(Edit()->text(), QStringLiteral("蛇缠"));
        QCOMPARE(Selected(), QStringLiteral("蛇缠身"));
    }

    // Chinese text is also found inside the interpretations: keyword matches first, then
    // the text matches in catalogue order. Enter shows the selected one, with the phrase
    // marked when it was found inside; the next click removes the mark.
    void findInsideInterpretations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("marks");
        QTest::newRow("only inside one") << "落入水中"
                                         << ""
                                         << "1/1 (0 + 1)"
                                         << "梦见牙齿 落入水中，主家中平安。" << 1;
        QTest::newRow("keywords first") << "蛇"
                                        << ""
                                        << "1/3 (2 + 1)"
                                        << "梦见蛇，主得财。" << 0;
        QTest::newRow("then inside") << "蛇"
                                     << "Down Down"
                                     << "3/3 (2 + 1)"
                                     << "梦见棺材，主升官。\n床边有蛇者，防小人。" << 1;
        QTest::newRow("wrapping into them") << "蛇"
                                            << "Up"
                                            << "3/3 (2 + 1)"
                                            << "梦见棺材，主升官。\n床边有蛇者，防小人。" << 1;
        QTest::newRow("catalogue order") << "主"
                                         << "Down"
                                         << "2/5 (0 + 5)"
                                         << "梦见大蛇，主有贵人。" << 1;
        QTest::newRow("a keyword and inside its own") << "水缸"
                                                      << ""
                                                      << "1/1"
                                                      << "梦见水缸满，主富足。" << 0;
        QTest::newRow("nowhere") << "龙"
                                 << ""
                                 << "无匹配"
                                 << "" << 0;
    }
    void findInsideInterpretations() {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, count);
        QFETCH(QString, shown);
        QFETCH(int, marks);
        Show(Interpretations());
        Type(QStringLiteral("Ctrl+F"));
        Commit(text);
        Type(keys);
        QCOMPARE(form->Find1->CountText(), count);
        // A screen reader hears both counts.
        QCOMPARE(QAccessible::queryAccessibleInterface(Edit())->text(QAccessible::Description),
                 count);
        if (shown.isEmpty())
            return;
        Type(QStringLiteral("Return"));
        QVERIFY(!form->Find1->IsOpen());
        QCOMPARE(form->RichEdit1->toPlainText(), shown.isEmpty() ? TForm1::Introduction() : shown);
        QCOMPARE(form->RichEdit1->extraSelections().size(), marks);
        for (const QTextEdit::ExtraSelection& mark : form->RichEdit1->extraSelections())
            QCOMPARE(mark.cursor.selectedText(), text);
        QCOMPARE(Shows(form->RichEdit1, QColor(255, 214, 0)), marks > 0);
        QVERIFY(application->boxes.isEmpty());
        // The next click in the tree, as every click, shows the selected keyword unmarked.
        const QPoint at = form->TreeView1->visualRect(form->TreeView1->currentIndex()).center();
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(form->RichEdit1->extraSelections().isEmpty());
    }

    // A click in the pane removes the mark too, and the mark is the pane's only formatting.
    // The phrase at the end of a long interpretation is scrolled into view.
    void clickInThePaneUnmarks() {
        Show(DreamTable({{"1", "身体类", "牙齿",
                          QStringLiteral("梦见平常事。<BR>").repeated(80) + "末了落入水中。"}}));
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("落入水中"));
        Type(QStringLiteral("Return"));
        QCOMPARE(form->RichEdit1->extraSelections().size(), 1);
        const QTextCursor mark = form->RichEdit1->extraSelections().front().cursor;
        QVERIFY(form->RichEdit1->cursorRect(mark).intersects(form->RichEdit1->viewport()->rect()));
        QVERIFY(form->RichEdit1->verticalScrollBar()->value() > 0);
        QTest::mouseClick(form->RichEdit1->viewport(), Qt::LeftButton);
        QVERIFY(form->RichEdit1->extraSelections().isEmpty());
        QCOMPARE(form->RichEdit1->document()->allFormats().size(), 3); // the document's own
    }

    // A search of many interpretations goes on in steps; each new text cancels the last
    // search, and the field ends with the new text's matches alone.
    void searchOfManyRows() {
        // 30,000 rows; every seventh says 梦见水, the others 梦见火.
        Show(QStringLiteral(
            "create table somra (id integer primary key, jmlb, title, content);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000)"
            " insert into somra select i, '类' || (i % 9), '词' || i,"
            " case when i % 7 = 0 then '梦见水，主财。' else '梦见火，主名。' end from n;"));
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("梦"));
        Commit(QStringLiteral("见"));
        Commit(QStringLiteral("水"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Find1->Searching(), 60000);
        QCOMPARE(form->Find1->KeywordMatches(), 0);
        QCOMPARE(form->Find1->TextMatches(), 30000 / 7);
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/4285 (0 + 4285)"));
        QCOMPARE(Selected(), QStringLiteral("词28"));
        Type(QStringLiteral("Backspace"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->Find1->Searching(), 60000);
        QCOMPARE(form->Find1->TextMatches(), 30000);
        Type(QStringLiteral("Escape"));
        QVERIFY(!form->Find1->Searching());
    }

    // A dictionary of the shipped size is searched whole within the keystroke.
    void shippedSizeInTheKeystroke() {
        Show(QStringLiteral(
            "create table somra (id integer primary key, jmlb, title, content);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000)"
            " insert into somra select i, '类' || (i % 12), '词' || i, '梦见水，主财。' from n;"));
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("见水"));
        QVERIFY(!form->Find1->Searching());
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/4000 (0 + 4000)"));
    }

    // A dictionary the text search cannot read: its error reaches the box, and the
    // keyword matches stay.
    void textSearchError() {
        Show(DreamTable({{"1", "器物类", "棺材"}}, QStringLiteral("id, jmlb, title")));
        Type(QStringLiteral("Ctrl+F"));
        Commit(QStringLiteral("棺"));
        QCOMPARE(Selected(), QStringLiteral("棺材"));
        QCOMPARE(form->Find1->CountText(), QStringLiteral("1/1"));
        QCOMPARE(application->boxes,
                 (QList<QStringList>{{"somnarel", "no such column: content."}}));
        QVERIFY(!form->Find1->Searching());
    }

    // The search reads the rows in steps from where the last ended, also from a view
    // (which has no row numbers, and is read whole).
    void textSearchSteps_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("table") << DreamTable({{"1", "甲", "一", "水"},
                                              {"2", "甲", "二", "火"},
                                              {"5", "乙", "五", "水火"},
                                              {"9", "乙", "九", "土"},
                                              {"10", "甲", "十", "水"}});
        QTest::newRow("view") << QStringLiteral(
            "create table t (n, k, v); insert into t values (1, '一', '水'), (2, '二', '火'),"
            " (5, '五', '水火'), (9, '九', '土'), (10, '十', '水');"
            "create view somra as select n as id, '甲' as jmlb, k as title, v as content from t;");
    }
    void textSearchSteps() {
        QFETCH(QString, sql);
        program->MakeDatabase(sql);
        DbConnection connection;
        dreamdb::Connect(connection, program->Folder());
        DbQuery query(&connection);
        QStringList found;
        qint64 after = 0;
        int steps = 0;
        while (after >= 0 && steps++ < 10)
            found << dreamdb::FindInInterpretations(query, QStringLiteral("水"), after, 2);
        QCOMPARE(found, (QStringList{"一", "五", "十"}));
        QCOMPARE(after, -1);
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
