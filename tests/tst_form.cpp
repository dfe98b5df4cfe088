// The main window: its parts and layout, the catalogue tree, the lookup of a clicked
// keyword, and the addresses its menu and its closing open.
#include "Unit1.h"
#include "dreamdb.h"
#include "platform/data/dataset.h"
#include "platform/widgets/menubar.h"
#include "platform/widgets/treeview.h"
#include "testsupport.h"
#include "treenodes.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSessionManager>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QShortcut>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <memory>

namespace {

// The tree as text: "category[keyword,keyword] category[...]".
QString Outline(const TTreeView* tree) {
    QStringList categories;
    for (int i = 0; i < tree->TopLevelCount(); ++i) {
        const TTreeNode* category = tree->TopLevel(i);
        QStringList keywords;
        for (int k = 0; k < category->Count(); ++k)
            keywords << category->Child(k)->Text();
        categories << category->Text() + u'[' + keywords.join(u',') + u']';
    }
    return categories.join(u' ');
}

// Presses keys one after another into whichever control has the keyboard, as a person
// would: "Tab Tab a", "F10 Right Return", "Alt" (pressed and released on its own).
void Type(const QString& keys) {
    // SkipEmptyParts makes an empty string press nothing, which the "none" row of focusAndTabOrder
    // relies on; doubled spaces are ignored too.
    for (const QString& name : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination key =
            name == u"Alt" ? QKeyCombination(Qt::Key_Alt) : QKeySequence::fromString(name)[0];
        // Each key goes to the widget that has the focus at that moment, so a Tab earlier in the
        // string redirects every key after it.
        QWidget* target = QApplication::focusWidget();
        // If nothing has the keyboard, the check fails and names the key that could not be sent.
        QVERIFY2(target, qPrintable(name));
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }
}

// Whether `widget`, as drawn now, shows at least a few pixels of `colour`.
bool Shows(QWidget* widget, const QColor& colour) {
    // Converting to RGB32 gives every pixel full alpha, so it can compare equal to an opaque
    // palette colour.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    // At least 20 matching pixels are needed, so a few stray pixels of the same colour do not
    // count as a shown selection.
    return count >= 20;
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
    // Converts an sRGB channel in 0..1 to linear light; for example 0.5 gives ((0.5 + 0.055) /
    // 1.055)^2.4, about 0.214.
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The order of a and b does not matter; the result runs from 1 for equal colours up to 21 for
    // black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop palette, as a dark theme gives it.
QPalette DarkPalette() {
    // The one-colour constructor derives every role from the window colour; the roles set below
    // override those a dark theme changes.
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

// Gives a node a new label, as editing it in place does.
void Edit(TTreeView* tree, const TTreeNode* node, const QString& text) {
    // Goes through the model's setData with EditRole, the path an in-place editor commits through,
    // so the model's edit handling is what changes the label; a refused edit fails the test.
    QVERIFY(tree->model()->setData(tree->IndexOf(node), text, Qt::EditRole));
}

} // namespace

// Every test slot starts from a fresh fixture: init and cleanup wrap each slot and each data row.
// Create builds form from an SQL script, and application records the message boxes and opened
// addresses that the checks compare.
class TestForm : public QObject, WindowFixture {
    Q_OBJECT

    QString FocusName() const {
        // Gives an empty name when no widget has the keyboard, so comparisons against a control
        // name fail instead of dereferencing null.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    // The window shown, with the sample dictionary, and "猫" selected by a click.
    void ShowSample() {
        // Row 4 has blanks around its title, and row 5 has the same title trimmed. The contents
        // carry an HTML break and an entity, which clicks_data expects to see as a new line and a
        // space.
        Create(DreamTable({{"1", "动物类", "猫", "猫的解释<BR>第二段"},
                           {"2", "动物类", "蛇", "蛇&nbsp;的解释"},
                           {"3", "人物类", "老师", "老师的解释"},
                           {"4", "人物类", " 医生\t", "不会找到"},
                           {"5", "人物类", "医生", "医生的解释"}}));
        form->show();
        // Waits until the window is mapped, so NodeRect gives real positions for the clicks that
        // follow.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Expanding makes the keywords visible; a clicked point must lie on a shown row.
        form->TreeView1->expandAll();
        // The click selects 猫 and fills the pane with its interpretation, the starting state that
        // clicks() compares against.
        ClickLabel(QStringLiteral("猫"));
    }

    QPoint LabelOf(const QString& text) const {
        // The centre of the node's visual rectangle, in the viewport's coordinates, which is where
        // mouse events for the tree must be sent.
        return form->TreeView1->NodeRect(Find(form->TreeView1, text)).center();
    }
    void ClickLabel(const QString& text) {
        // Sent to the viewport rather than the tree, because the item view takes its mouse events
        // there.
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, LabelOf(text));
    }

private slots:
    // Runs before every test function and before each of its data rows, so no state carries over
    // between rows.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void partsAndLayout() {
        // An empty script builds the window without a dictionary; clickOnAnEmptyTree shows that
        // this also raises one message box.
        Create(QString());
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Somnarel"));
        for (const char* name : {"MainMenu1", "N1", "N2", "N3", "N4", "TreeView1", "ADOConnection1",
                                 "ADOQuery1", "RichEdit1"})
            QVERIFY2(form->findChild<QObject*>(QString::fromLatin1(name)), name);
        QStringList menu;
        for (QAction* action : form->MainMenu1->actions())
            menu << action->text();
        // The order matters: the keyboard tests count Left and Right moves from N1 through N4 in
        // this order.
        QCOMPARE(menu, (QStringList{"算命", "星座查询", "藏头诗生成器", "姓名测试"}));
        // Fixed pixel rectangles; resizingScrollsRatherThanShrinks checks the same ones after a
        // resize.
        QCOMPARE(form->TreeView1->geometry(), QRect(8, 8, 169, 481));
        QCOMPARE(form->RichEdit1->geometry(), QRect(184, 8, 329, 481));
        QCOMPARE(form->TreeView1->indentation(), 19);
        QCOMPARE(form->TreeView1->font().pixelSize(), 13);
        QCOMPARE(form->RichEdit1->font().pixelSize(), 13);
        QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 220, 192));
        QVERIFY(!form->TreeView1->accessibleName().isEmpty());
        QVERIFY(!form->RichEdit1->accessibleName().isEmpty());
        // The icon must hold each of 32, 48 and 256 and render each at exactly that size; a device
        // ratio of 1.0 keeps scaling from changing the checked size.
        const QList<QSize> icons = form->windowIcon().availableSizes();
        for (int size : {32, 48, 256}) {
            QVERIFY2(icons.contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QImage image = form->windowIcon().pixmap(QSize(size, size), 1.0).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.pixelColor(size / 2, size / 2).alpha() > 0); // the image, not a blank
        }
    }

    // The tree takes the focus when the window becomes active; Tab and Shift+Tab move it
    // between the tree and the pane, both ways, and never type into the pane.
    void focusAndTabOrder_data() {
        // keys is a space-separated list for Type; an empty focus value means the focus is not
        // checked.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focus");
        QTest::newRow("none") << ""
                              << "TreeView1";
        QTest::newRow("Tab") << "Tab"
                             << "RichEdit1";
        QTest::newRow("Tab Tab") << "Tab Tab"
                                 << "TreeView1";
        QTest::newRow("Shift+Tab") << "Shift+Tab"
                                   << "RichEdit1";
        QTest::newRow("Tab Shift+Tab") << "Tab Shift+Tab"
                                       << "TreeView1";
        // Here only the pane text is checked below: the letter must not reach the pane.
        QTest::newRow("Tab Tab letter") << "Tab Tab x"
                                        << "";
    }
    void focusAndTabOrder() {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        Create(QString());
        // ShowActive is needed because focus only lands on a widget of an active window.
        ShowActive();
        Type(keys);
        if (!focus.isEmpty())
            QCOMPARE(FocusName(), focus);
        // Every row ends with the pane still holding the introduction, so no key was typed into
        // it.
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
    }

    // The tree and the pane show their selection only while they have the keyboard, also
    // after the desktop's colours change while the window is open.
    void selectionHiddenWithoutFocus_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("select"); // keys that select something in it
        QTest::addColumn<bool>("newColours");
        QTest::newRow("tree") << "TreeView1"
                              << "Down" << false;
        QTest::newRow("pane") << "RichEdit1"
                              << "Ctrl+A" << false;
        QTest::newRow("tree, new colours") << "TreeView1"
                                           << "Down" << true;
        QTest::newRow("pane, new colours") << "RichEdit1"
                                           << "Ctrl+A" << true;
    }
    void selectionHiddenWithoutFocus() {
        QFETCH(QString, control);
        QFETCH(QString, select);
        QFETCH(bool, newColours);
        // Two categories with one keyword each give the tree rows to select with Down.
        Create(
            DreamTable({{"1", "动物类", "猫", "猫的解释"}, {"2", "人物类", "老师", "老师的解释"}}));
        ShowActive();
        auto* widget = form->findChild<QWidget*>(control);
        // The application palette is global, so the scope guard restores it even when a check
        // returns early, and later tests see the original colours.
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        // Read before any change: with new colours, this old inactive base must no longer show as
        // a block once the focus leaves.
        const QColor oldBase = widget->palette().color(QPalette::Inactive, QPalette::Base);
        if (newColours) {
            QPalette dark = before;
            dark.setColor(QPalette::Base, QColor(30, 30, 30));
            dark.setColor(QPalette::Text, QColor(230, 230, 230));
            dark.setColor(QPalette::Highlight, QColor(200, 90, 20));
            dark.setColor(QPalette::HighlightedText, QColor(250, 250, 200));
            QApplication::setPalette(dark);
            QCoreApplication::processEvents(); // the window hears of it through its event queue
        }
        // Taken after the palette change, so the new highlight is the one looked for.
        const QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
        // The tree has the focus after ShowActive; one Tab moves it to the pane.
        if (widget != form->TreeView1)
            Type(QStringLiteral("Tab"));
        Type(select);
        // Down selects a row in the tree and Ctrl+A selects all text in the pane; either must then
        // paint at least 20 highlight pixels.
        QVERIFY(Shows(widget, highlight));
        // With two controls in the chain, Tab moves the focus to the other one, and the next Tab
        // brings it back.
        Type(QStringLiteral("Tab"));
        QVERIFY(QApplication::focusWidget() != widget);
        QVERIFY(!Shows(widget, highlight));
        if (newColours) // nor as a block of the old colours
            QVERIFY(!Shows(widget, oldBase));
        Type(QStringLiteral("Tab"));
        // When the focus returns, the selection shows again, so hiding it did not clear it.
        QVERIFY(Shows(widget, highlight));
    }

    // F10, or Alt pressed and released on its own, puts the keyboard on the menu bar with
    // its first command highlighted; Left and Right move, wrapping; Enter runs the command
    // through its handler; Esc goes back. The keyboard then returns where it was.
    void menuFromTheKeyboard_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("opened"); // the command whose page opens, if any
        QTest::addColumn<QString>("focus");
        // The bar opens on the first command, so Return runs N1.
        QTest::newRow("F10 Enter") << "F10 Return"
                                   << "N1"
                                   << "TreeView1";
        QTest::newRow("Alt Enter") << "Alt Return"
                                   << "N1"
                                   << "TreeView1";
        QTest::newRow("Right Right") << "F10 Right Right Return"
                                     << "N3"
                                     << "TreeView1";
        // Left from the first command wraps to the last, N4.
        QTest::newRow("Left wraps") << "F10 Left Return"
                                    << "N4"
                                    << "TreeView1";
        // Left wraps to N4 and Right wraps back to N1.
        QTest::newRow("Right wraps") << "Alt Left Right Return"
                                     << "N1"
                                     << "TreeView1";
        // The keyboard returns to the pane, where it was before F10.
        QTest::newRow("from the pane") << "Tab F10 Right Return"
                                       << "N2"
                                       << "RichEdit1";
        QTest::newRow("Esc") << "F10 Right Escape"
                             << ""
                             << "TreeView1";
        // A second F10 or Alt leaves the bar without running anything.
        QTest::newRow("F10 again") << "F10 F10"
                                   << ""
                                   << "TreeView1";
        QTest::newRow("Alt again") << "Alt Alt"
                                   << ""
                                   << "TreeView1";
        // Alt+X is parsed as one combination, so Alt is held while X is pressed, and its release
        // is no tap.
        QTest::newRow("Alt with a key is no tap") << "Alt+X"
                                                  << ""
                                                  << "TreeView1";
        // A letter while the bar has the keyboard neither runs a command nor reaches the pane,
        // which is checked against the introduction below.
        QTest::newRow("letters stay on the bar") << "Tab F10 x Escape"
                                                 << ""
                                                 << "RichEdit1";
    }
    void menuFromTheKeyboard() {
        QFETCH(QString, keys);
        QFETCH(QString, opened);
        QFETCH(QString, focus);
        Create(QString());
        ShowActive();
        QStringList triggered;
        // Records each triggered command's object name, in the order they fire.
        for (QAction* command : form->MainMenu1->actions())
            connect(command, &QAction::triggered, this,
                    [&triggered, command] { triggered << command->objectName(); });
        Type(keys);
        // At most one command runs per row.
        QCOMPARE(triggered, opened.isEmpty() ? QStringList() : QStringList{opened});
        // application->addresses holds one address per opened page, so the counts match only if
        // each triggered command also reached the form's handler.
        QCOMPARE(application->addresses.size(), triggered.size()); // through the handler
        QCOMPARE(FocusName(), focus);
        // After every row, the bar has let go of the keyboard and highlights no command.
        QVERIFY(!form->MainMenu1->KeyboardActive());
        QCOMPARE(form->MainMenu1->activeAction(), nullptr);
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
    }

    // Alt released after one of the window's Alt shortcuts is no tap: the shortcut takes
    // the other key's press, and the keyboard stays where it was.
    void altShortcutIsNoTap() {
        Create(QString());
        ShowActive();
        int fired = 0;
        // Parented to the form, so it lives as long as the window and reacts while that window is
        // active.
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+X")), form);
        connect(shortcut, &QShortcut::activated, this, [&fired] { ++fired; });
        Type(QStringLiteral("Alt+X"));
        // Exactly one activation: the shortcut consumed the press of X.
        QCOMPARE(fired, 1);
        QCOMPARE(FocusName(), QStringLiteral("TreeView1"));
        QVERIFY(!form->MainMenu1->KeyboardActive());
        QCOMPARE(form->MainMenu1->activeAction(), nullptr);
    }

    void menuKeyboardHighlightsTheCommand_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("F10") << "F10"
                             << "N1";
        QTest::newRow("Alt") << "Alt"
                             << "N1";
        QTest::newRow("F10 Right") << "F10 Right"
                                   << "N2";
        QTest::newRow("Alt Left") << "Alt Left"
                                  << "N4";
    }
    void menuKeyboardHighlightsTheCommand() {
        QFETCH(QString, keys);
        QFETCH(QString, highlighted);
        Create(QString());
        ShowActive();
        Type(keys);
        // Without Return or Escape the bar keeps the keyboard, so the focus widget is the menu bar
        // itself.
        QCOMPARE(FocusName(), QStringLiteral("MainMenu1"));
        QVERIFY(form->MainMenu1->KeyboardActive());
        QCOMPARE(form->MainMenu1->activeAction()->objectName(), highlighted);
    }

    // The menu bar keeps the system's menu colours and font, not the window's green and
    // small font: its text stands out from its background under a light and a dark palette.
    void menuBarContrast_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void menuBarContrast() {
        QFETCH(bool, dark);
        // The application palette is saved and set back at the end of the function.
        const QPalette system = QApplication::palette();
        // The window is created after this, so it starts with the chosen palette; the style's
        // standard palette stands for the light case.
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
        Create(QString());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // QApplication::font with a widget gives the font for that widget's class, so the bar uses
        // the system's menu font rather than the window's small one.
        QCOMPARE(form->MainMenu1->font(), QApplication::font(form->MainMenu1));
        const QImage bar = form->MainMenu1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // grab returns an image at the screen's device pixel ratio, so logical action rectangles
        // are scaled into image pixels; at ratio 2, a command at x 10 and 50 wide spans pixels 20
        // to 120 across.
        const qreal scale = bar.devicePixelRatio();
        for (QAction* command : form->MainMenu1->actions()) {
            const QRectF logical = form->MainMenu1->actionGeometry(command);
            // Intersecting with bar.rect() keeps the scan inside the image when a scaled corner
            // lands past its edge.
            const QRect area = QRect(QPointF(logical.topLeft() * scale).toPoint(),
                                     QPointF(logical.bottomRight() * scale).toPoint()) &
                               bar.rect();
            // A histogram of the pixel colours inside this command's area.
            QMap<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++counts[bar.pixel(x, y)];
            // The most frequent colour is taken as the background; on ties the lowest QRgb wins,
            // because QMap iterates in key order and only a strictly greater count replaces it.
            QRgb background = counts.firstKey();
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts[background])
                    background = it.key();
            // Starts at 1, the lowest possible ratio, and keeps the best contrast of any colour
            // against the background, so antialiased edge pixels cannot lower the result.
            double best = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                best = std::max(best, Contrast(QColor(it.key()), QColor(background)));
            // 4.5:1 is the WCAG minimum for normal text; the message names the command, the ratio
            // to two decimals and the background colour.
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1: %2:1 against %3")
                                                 .arg(command->text())
                                                 .arg(best, 0, 'f', 2)
                                                 .arg(QColor(background).name())));
        }
        QApplication::setPalette(system);
    }

    // A label wider than the tree shows whole in a tool tip; one that fits shows none.
    void toolTips_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("tip");
        // A label too long to fit in the tree's width beside its indentation.
        QTest::newRow("too wide") << "梦见自己在很长很长的一条大河上划着小船" << true;
        QTest::newRow("fits") << "猫" << false;
    }
    void toolTips() {
        QFETCH(QString, label);
        QFETCH(bool, tip);
        // One category with one keyword, the label under test.
        Create(DreamTable({{"1", "动物类", label, "x"}}));
        ShowActive();
        form->TreeView1->expandAll();
        QWidget* viewport = form->TreeView1->viewport();
        const QPoint at = LabelOf(label);
        // A ToolTip help event at the label's centre, as the viewport receives it when the mouse
        // rests there; the global position comes from the viewport's own mapping.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        // Polled, because the tip may appear only after the event loop runs.
        QTRY_COMPARE(QToolTip::isVisible(), tip);
        if (tip)
            QCOMPARE(QToolTip::text(), label);
        // Hidden here so no tip stays up into the next data row.
        QToolTip::hideText();
    }

    // The tree draws the classic dotted lines and boxed expand buttons between its nodes, but
    // its scroll bars and frame like the rest of the window.
    void treeLinesAndScrollBars() {
        QList<QStringList> rows;
        // Sixty rows in one category, enough that the expanded tree needs a vertical scroll bar.
        for (int i = 0; i < 60; ++i)
            rows << QStringList{QString::number(i + 1), QStringLiteral("类"), QString::number(i)};
        // Only id, category and title columns; the tree needs no content.
        Create(DreamTable(rows, QStringLiteral("id, jmlb, title")));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->TreeView1->expandAll();
        QScrollBar* treeBar = form->TreeView1->verticalScrollBar();
        QTRY_VERIFY(treeBar->isVisible());
        // A plain scroll bar, sized and ranged like the tree's, drawn by the application's style;
        // equal images show the tree's bar is drawn like every other bar in the window.
        QScrollBar plain(Qt::Vertical, form->RichEdit1->parentWidget());
        plain.setGeometry(0, 0, treeBar->width(), treeBar->height());
        plain.setRange(treeBar->minimum(), treeBar->maximum());
        plain.setPageStep(treeBar->pageStep());
        QCOMPARE(treeBar->grab().toImage(), plain.grab().toImage());
        auto leftEdge = [](QWidget* widget) {
            // A 3-by-1 strip at mid height along the left edge samples the frame's colours.
            return widget->grab().toImage().copy(0, widget->height() / 2, 3, 1);
        };
        QCOMPARE(leftEdge(form->TreeView1), leftEdge(form->RichEdit1)); // the same frame

        // The classic style, owned by unique_ptr and deleted at the end; it is only drawn with and
        // never set on a widget.
        std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("Windows")));
        QStyleOption branch;
        branch.rect = QRect(0, 0, 19, 19);
        branch.palette = form->TreeView1->palette();
        // An item with children and a sibling below it, collapsed because State_Open is absent, so
        // the style draws the connecting lines and a closed expand box.
        branch.state = QStyle::State_Item | QStyle::State_Sibling | QStyle::State_Children |
                       QStyle::State_Enabled;
        auto draw = [&](const QStyle* style) {
            // 19 by 19 matches the tree's indentation, checked as 19 in partsAndLayout.
            QImage image(19, 19, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, form->TreeView1);
            return image;
        };
        // The tree's style must draw the branch exactly as the classic style does, pixel for
        // pixel.
        QCOMPARE(draw(form->TreeView1->style()), draw(classic.get()));
    }

    void introduction() {
        // Thirteen lines: a heading, blank lines at 1, 6 and 11 separating two blocks of text, and
        // a closing instruction.
        const QStringList lines = TForm1::Introduction().split(u'\n');
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines[0], QStringLiteral("Somnarel:"));
        for (int empty : {1, 6, 11})
            QVERIFY(lines[empty].isEmpty());
        for (int text : {2, 3, 4, 5, 7, 8, 9, 10})
            QVERIFY(!lines[text].isEmpty());
        QVERIFY(lines[5].endsWith(QStringLiteral("\u3000\u3000")));
        QCOMPARE(lines[12], QStringLiteral("请在左边选择做梦内容的关键字。"));
    }

    // Resizing moves nothing; a client area smaller than the controls scrolls instead.
    void resizingScrollsRatherThanShrinks() {
        Create(QString());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The central widget must be a QScrollArea that holds the controls at fixed positions.
        auto* scroller = qobject_cast<QScrollArea*>(form->centralWidget());
        QVERIFY(scroller);
        QVERIFY(!scroller->horizontalScrollBar()->isVisible());
        QVERIFY(!scroller->verticalScrollBar()->isVisible());
        // 300 by 200 is smaller than the controls, which reach x 513 (184 + 329) and y 489 (8 +
        // 481), so both bars appear.
        form->resize(300, 200);
        // Polled, since the scroll area updates its bars through the event loop.
        QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
        QVERIFY(scroller->verticalScrollBar()->isVisible());
        // 900 by 800 is larger than those extents, so the bars go away and the controls stay where
        // they began.
        form->resize(900, 800);
        QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
        QCOMPARE(form->TreeView1->geometry(), QRect(8, 8, 169, 481));
        QCOMPARE(form->RichEdit1->geometry(), QRect(184, 8, 329, 481));
    }

    void catalogue_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("outline");
        // Categories appear in order of first occurrence, and each keyword joins its category even
        // when other categories come between; the outline follows id order 2, 3, 4, 5, 9, not the
        // order of insertion.
        QTest::newRow("first occurrence order, interleaved rows gathered")
            << DreamTable({{"5", "人物类", "老师"},
                           {"2", "动物类", "蛇"},
                           {"3", "植物类", "桃"},
                           {"4", "动物类", "猫"},
                           {"9", "人物类", "医生"}},
                          QStringLiteral("id, jmlb, title"))
            << "动物类[蛇,猫] 植物类[桃] 人物类[老师,医生]";
        // The null and the empty category share one node with an empty label, printed as
        // "[甲,乙,丁]"; 丁 joins it though a row of 类 comes between.
        QTest::newRow("null and empty category are one node")
            << DreamTable(
                   {{"1", "null", "甲"}, {"2", "", "乙"}, {"3", "类", "丙"}, {"4", "null", "丁"}},
                   QStringLiteral("id, jmlb, title"))
            << "[甲,乙,丁] 类[丙]";
        // Category names compare exactly: case and a trailing blank each start a new node, while
        // the second "Cat" rejoins the first.
        QTest::newRow("case and trailing blank make new categories")
            << DreamTable(
                   {{"1", "Cat", "a"}, {"2", "cat", "b"}, {"3", "Cat ", "c"}, {"4", "Cat", "d"}},
                   QStringLiteral("id, jmlb, title"))
            << "Cat[a,d] cat[b] Cat [c]";
        // Both copies of a duplicate keyword are kept, and a keyword equal to a category name
        // stays a child, not a second category.
        QTest::newRow("duplicate titles kept, keyword equal to a category")
            << DreamTable({{"1", "甲", "蛇"}, {"2", "甲", "蛇"}, {"3", "蛇", "甲"}},
                          QStringLiteral("id, jmlb, title"))
            << "甲[蛇,蛇] 蛇[甲]";
        // An empty table gives no nodes and an empty outline.
        QTest::newRow("empty table") << DreamTable({}) << "";
    }
    void catalogue() {
        QFETCH(QString, sql);
        QFETCH(QString, outline);
        Create(sql);
        QCOMPARE(Outline(form->TreeView1), outline);
        // Loading raised no message box.
        QVERIFY(application->boxes.isEmpty());
        // Nothing is selected after loading, and every category starts collapsed.
        QCOMPARE(form->TreeView1->Selected(), nullptr);
        for (int i = 0; i < form->TreeView1->TopLevelCount(); ++i)
            QVERIFY(!form->TreeView1->isExpanded(
                form->TreeView1->IndexOf(form->TreeView1->TopLevel(i))));
    }

    // Qt's model tester watches the tree's model through loading, adding and editing.
    void treeModelKeepsQtsRules() {
        // Built without Create so the tester is attached to the model before FormCreate fills it,
        // and sees every insertion.
        form = new TForm1;
        QAbstractItemModelTester tester(form->TreeView1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        program->MakeDatabase(DreamTable({{"1", "动物类", "猫", "x"},
                                          {"2", "人物类", "老师", "y"},
                                          {"3", "动物类", "蛇", "z"}}));
        // FormCreate runs through application->HandleEvent, the way the form's other handlers are
        // run in this file.
        application->HandleEvent([this] { form->FormCreate(form); });
        // A null parent adds a top-level node after the loaded categories.
        TTreeNode* category = form->TreeView1->AddNode(nullptr, QStringLiteral("新类"));
        form->TreeView1->AddNode(category, QStringLiteral("新词"));
        Edit(form->TreeView1, category->Child(0), QStringLiteral("改过"));
        // Loading gathered 猫 and 蛇 under 动物类, the new category follows, and the edit replaced 新词.
        QCOMPARE(Outline(form->TreeView1), QStringLiteral("动物类[猫,蛇] 人物类[老师] 新类[改过]"));
    }

    void fathernodeFindsTopLevelOnly() {
        Create(DreamTable({{"1", "甲", "乙"}}, QStringLiteral("id, jmlb, title")));
        // fathernode matches top-level labels exactly: a keyword's label gives null, and so does a
        // category name with a trailing blank.
        QCOMPARE(form->fathernode(QStringLiteral("甲")), form->TreeView1->TopLevel(0));
        QCOMPARE(form->fathernode(QStringLiteral("乙")), nullptr);
        QCOMPARE(form->fathernode(QStringLiteral("甲 ")), nullptr);
    }

    // An error while loading keeps the nodes built so far; the message reaches one box.
    void loadingErrorKeepsPartialTree() {
        Create(QStringLiteral(
            "create table t (id integer primary key, jmlb, title, content);"
            "insert into t values (1, 'a', 'x', ''), (2, 'b', 'y', ''), (3, 'a', 'z', '');"
            // abs() overflows for the row with id 3 only, and only when that row is read
            "create view somra as select id, jmlb,"
            " substr(abs(id - 9223372036854775807 - 4), 1, 0) || title as title, content from t;"));
        // Rows 1 and 2 built a[x] and b[y]; the error on row 3 stopped the load before z was added
        // under a.
        QCOMPARE(Outline(form->TreeView1), QStringLiteral("a[x] b[y]"));
        // One box, titled somnarel, carrying the database's message.
        QCOMPARE(application->boxes, (QList<QStringList>{{"somnarel", "integer overflow."}}));
    }

    void missingColumn() {
        // The table has no category column, so reading jmlb fails before any node is made.
        Create(QStringLiteral("create table somra (id, title, content);"
                              "insert into somra values (1, 'x', 'y');"));
        QCOMPARE(Outline(form->TreeView1), QString());
        // The message names the query component and the missing field.
        QCOMPARE(application->boxes,
                 (QList<QStringList>{{"somnarel", "ADOQuery1: Field 'jmlb' not found."}}));
    }

    void clicks_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("runs");     // lookups run by the gesture
        QTest::addColumn<QString>("pane"); // the pane afterwards
        // A keyword's label runs one lookup; the pane shows the content with &nbsp; turned into a
        // space.
        QTest::newRow("label") << "label 蛇" << 1 << "蛇 的解释";
        // Clicking the already selected 猫 still runs a lookup; <BR> becomes a new line.
        QTest::newRow("selected label again") << "label 猫" << 1 << "猫的解释\n第二段";
        // A category label runs a lookup too; with no row titled 人物类 the pane ends empty.
        QTest::newRow("category label") << "label 人物类" << 1 << "";
        // The lookup still runs, but the selection stays on 猫, so the pane shows 猫's text again.
        QTest::newRow("expand button") << "expander 人物类" << 1 << "猫的解释\n第二段";
        QTest::newRow("empty space") << "empty" << 1 << "猫的解释\n第二段";
        // A double click runs the lookup once, not twice.
        QTest::newRow("double click") << "double 蛇" << 1 << "蛇 的解释";
        // Arrow keys move the selection without a lookup, so the pane keeps the text set by the
        // test.
        QTest::newRow("arrow keys") << "keys" << 0 << "typed";
        // Pressing on a label and releasing outside the viewport is no click.
        QTest::newRow("release outside") << "drag out" << 0 << "typed";
        // The right button runs no lookup.
        QTest::newRow("right button") << "right 蛇" << 0 << "typed";
    }
    void clicks() {
        QFETCH(QString, gesture);
        QFETCH(int, runs);
        QFETCH(QString, pane);
        ShowSample();
        // Overwritten so that a lookup shows as a change, and no lookup leaves "typed".
        form->RichEdit1->setPlainText(QStringLiteral("typed"));
        // Counts emissions of the tree's Click signal, one per lookup.
        QSignalSpy lookups(form->TreeView1, &TTreeView::Click);
        QWidget* viewport = form->TreeView1->viewport();
        // The text after the first space, the node label for the gestures that name one.
        const QString target = gesture.section(u' ', 1);
        if (gesture.startsWith(u"label")) {
            ClickLabel(target);
        } else if (gesture.startsWith(u"expander")) {
            const QRect label = form->TreeView1->NodeRect(Find(form->TreeView1, target));
            // Half the indentation left of the label is the middle of the branch area, where the
            // expand box is drawn; with indentation 19 that is 9 pixels left.
            const QPoint button(label.left() - form->TreeView1->indentation() / 2,
                                label.center().y());
            QTest::mouseClick(viewport, Qt::LeftButton, {}, button);
        } else if (gesture == u"empty") {
            // A point just above the bottom of the viewport, below the last row of the expanded
            // sample tree.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(40, viewport->height() - 4));
        } else if (gesture.startsWith(u"double")) {
            // As the window system delivers it: the second press comes with a double click.
            const QPointF at = LabelOf(target);
            for (QEvent::Type type :
                 {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                // Presses and the double click carry the held left button; releases carry none.
                QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                     : Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(viewport, &event);
            }
        } else if (gesture == u"keys") {
            form->TreeView1->setFocus();
            QTest::keyClick(form->TreeView1, Qt::Key_Down);
            QTest::keyClick(form->TreeView1, Qt::Key_Down);
            // Two Downs from 猫 must have moved the selection, so an unchanged pane proves the keys
            // ran no lookup.
            QVERIFY(form->TreeView1->Selected()->Text() != u"猫");
        } else if (gesture == u"drag out") {
            QTest::mousePress(viewport, Qt::LeftButton, {}, LabelOf(QStringLiteral("蛇")));
            // (-20, -20) lies outside the viewport, so the release ends no click on a node.
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(-20, -20));
        } else if (gesture.startsWith(u"right")) {
            QTest::mouseClick(viewport, Qt::RightButton, {}, LabelOf(target));
        }
        // The number of lookups and the pane text must both match the row.
        QCOMPARE(lookups.count(), runs);
        QCOMPARE(form->RichEdit1->toPlainText(), pane);
        // No gesture raised a message box.
        QVERIFY(application->boxes.isEmpty());
    }

    void lookups_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("pane");
        // rows: "jmlb|title|content" separated by ";"
        QTest::newRow("category shows the row titled empty") << "甲|蛇|x;甲||空题的解释"
                                                             << "甲"
                                                             << "空题的解释";
        // A null title differs from an empty one, so the category 甲 finds no row and the pane is
        // cleared.
        QTest::newRow("null title does not match a category") << "甲|蛇|x;甲|null|无题"
                                                              << "甲"
                                                              << "";
        // The second 蛇 is selected, yet 第一 shows: the lookup matches the title only and takes the
        // first row of any category.
        QTest::newRow("duplicates show the first row") << "甲|蛇|第一;乙|蛇|第二"
                                                       << "乙/蛇"
                                                       << "第一";
        // The label " 蛇\t" is trimmed before the lookup, so it finds the row titled 蛇 and not the
        // row with the untrimmed title.
        QTest::newRow("blanks around the label") << "甲| 蛇\t|不会找到;甲|蛇|去掉空白后的"
                                                 << "甲/ 蛇\t"
                                                 << "去掉空白后的";
    }
    void lookups() {
        QFETCH(QString, rows);
        QFETCH(QString, node);
        QFETCH(QString, pane);
        QList<QStringList> table;
        for (const QString& row : rows.split(u';'))
            table << (QStringList{QString::number(table.size() + 1)} + row.split(u'|'));
        Create(DreamTable(table));
        // The part before '/' names a category, found at top level only.
        TTreeNode* item = form->fathernode(node.section(u'/', 0, 0));
        if (node.contains(u'/')) {
            TTreeNode* category = item;
            for (int i = 0; i < category->Count(); ++i) // the last of equal labels
                if (category->Child(i)->Text() == node.section(u'/', 1))
                    item = category->Child(i);
        }
        // Selects and calls the handler directly, without the mouse, so only the lookup itself is
        // exercised.
        form->TreeView1->Select(item);
        form->TreeView1Click(form->TreeView1);
        QCOMPARE(form->RichEdit1->toPlainText(), pane);
    }

    void editedLabelIsLookedUpByItsNewText() {
        ShowSample();
        TTreeNode* cat = Find(form->TreeView1, QStringLiteral("猫"));
        // The lookup uses the node's current text: edited to 老师, the node under 动物类 shows 老师's
        // content.
        Edit(form->TreeView1, cat, QStringLiteral("老师"));
        QCOMPARE(cat->Text(), QStringLiteral("老师"));
        ClickLabel(QStringLiteral("老师"));
        QCOMPARE(form->RichEdit1->toPlainText(), QStringLiteral("老师的解释"));
        Edit(form->TreeView1, cat, QStringLiteral("不存在"));
        ClickLabel(QStringLiteral("不存在"));
        // A label with no matching row clears the pane.
        QCOMPARE(form->RichEdit1->toPlainText(), QString());
    }

    // A lookup that fails shows the error and leaves the pane as it was; every click asks
    // again. (The table lacks the column of interpretations: the tree loads, lookups fail.)
    void failedReadKeepsThePane() {
        // Only three columns: the tree loads, but there is no content column to read.
        Create(DreamTable({{"1", "a", "x"}, {"2", "a", "y"}}, QStringLiteral("id, jmlb, title")));
        QVERIFY(application->boxes.isEmpty());
        form->RichEdit1->setPlainText(QStringLiteral("之前的文字"));
        const QList<QStringList> box{{"somnarel", "ADOQuery1: Field 'content' not found."}};
        // Two keywords in turn; each click asks the database again and raises its own box.
        for (const char* keyword : {"y", "x"}) {
            form->TreeView1->Select(Find(form->TreeView1, QString::fromLatin1(keyword)));
            QVERIFY(form->TreeView1->Selected());
            application->HandleEvent([this] { form->TreeView1Click(form->TreeView1); });
        }
        // Two identical boxes, one per click.
        QCOMPARE(application->boxes, box + box);
        QCOMPARE(form->RichEdit1->toPlainText(), QStringLiteral("之前的文字"));
    }

    // Without a dictionary the tree is empty: a click there queries nothing and says nothing.
    void clickOnAnEmptyTree() {
        Create(QString());
        // The empty script already raised one box while the window was created.
        QCOMPARE(application->boxes.size(), 1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // A left click at (20, 20) in the empty tree lands on no node.
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(application->boxes.size(), 1);
        // The query still holds the catalogue SQL, so the click ran no lookup query.
        QCOMPARE(form->ADOQuery1->Sql(), QString::fromLatin1(dreamdb::CatalogueSql));
        QCOMPARE(form->RichEdit1->toPlainText(), TForm1::Introduction());
    }

    void webLinks_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("address");
        // SOMNAREL_SITE_HOST is a string macro joined to the literal at compile time.
        const QString site = QStringLiteral("http://" SOMNAREL_SITE_HOST);
        QTest::newRow("N1") << "N1" << site + "/suanming/index.asp?somra";
        QTest::newRow("N2") << "N2" << site + "/suanming/astro/index.asp?somra";
        QTest::newRow("N3") << "N3" << site + "/xv/cts.php?somra";
        // N4 opens the same page as N1.
        QTest::newRow("N4") << "N4" << site + "/suanming/index.asp?somra";
        // Closing the window opens the farewell page.
        QTest::newRow("close") << "close" << site + "/suanming/chouqian/somra.asp?somra";
    }
    void webLinks() {
        QFETCH(QString, trigger);
        QFETCH(QString, address);
        Create(QString());
        form->show();
        if (trigger == u"close") {
            // close() returns true when the window accepted the close.
            QVERIFY(form->close());
            QCOMPARE(application->addresses, QStringList{address});
            return;
        }
        auto* action = form->findChild<QAction*>(trigger);
        action->trigger();
        action->trigger(); // every choice is a new request
        QCOMPARE(application->addresses, (QStringList{address, address}));
    }

    // A log-off as Qt delivers it: the session manager first asks for the program's data
    // (commitDataRequest); if the session then ends, the application is told to quit, which
    // closes the window without the farewell page. A log-off that the user cancels never
    // sends the quit, and a later close by the user opens the farewell page as usual.
    void sessionEnd_data() {
        QTest::addColumn<bool>("ends");
        // The number of farewell pages opened by the end of the row.
        QTest::addColumn<int>("farewells");
        QTest::newRow("log-off cancelled, then closed") << false << 1;
        QTest::newRow("log-off") << true << 0;
    }
    void sessionEnd() {
        QFETCH(bool, ends);
        QFETCH(int, farewells);
        Create(QString());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The session manager is a child of the application object; the request below needs it as
        // its argument.
        auto* manager = qApp->findChild<QSessionManager*>();
        QVERIFY(manager);
        // Emitted directly, as the session manager would; the window must stay open after it.
        emit qApp->commitDataRequest(*manager);
        QVERIFY(form->isVisible());
        if (ends) {
            QEvent quit(QEvent::Quit); // what the session manager's "die" turns into
            // Sent straight to the application: the window closes and no farewell page opens.
            QCoreApplication::sendEvent(qApp, &quit);
        } else {
            // The cancelled log-off changed nothing: the user's close opens the farewell page
            // once.
            QVERIFY(form->close());
        }
        QVERIFY(!form->isVisible());
        QCOMPARE(application->addresses.size(), farewells);
    }
};

// QTEST_MAIN creates the QApplication that widgets need and runs every private slot of TestForm.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
