#include "Unit1.h"

#include "dreamdb.h"
#include "platform/app/application.h"
#include "platform/data/dataset.h"
#include "platform/widgets/findfield.h"
#include "platform/widgets/menubar.h"
#include "platform/widgets/textzoom.h"
#include "platform/widgets/treeview.h"
#include "platform/widgets/unfocusedselection.h"

#include <QAction>
#include <QCloseEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <map>

#ifndef SOMNAREL_SITE_HOST
#define SOMNAREL_SITE_HOST "www.example.com"
#endif

namespace {

const QColor MoneyGreen(192, 220, 192);

// The area the controls are laid out on; the window scrolls it when it is smaller.
constexpr QSize SurfaceSize(513, 489);

QFont PixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

QString SiteAddress(const char* pathAndQuery) {
    return QStringLiteral("http://" SOMNAREL_SITE_HOST) + QString::fromLatin1(pathAndQuery);
}

// The window's icon in every size of its image files (32, 48 and 256 pixels; other sizes
// scaled from the next larger one). A file is read only when the desktop first asks for a
// size of it, not while the window is built.
class TIconFiles : public QIconEngine {
public:
    QIconEngine* clone() const override { return new TIconFiles(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(32, 32), QSize(48, 48), QSize(256, 256)};
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), 256});
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize wanted = actualSize(size, mode, state);
        const int file = wanted.width() <= 32 ? 32 : wanted.width() <= 48 ? 48 : 256;
        QPixmap& image = images_[file];
        if (image.isNull())
            image.load(QStringLiteral(":/somnarel-%1.png").arg(file));
        return image.size() == wanted
                   ? image
                   : image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    std::map<int, QPixmap> images_;
};

// The phrase a find has found inside the interpretation, marked in the pane until the next
// click in the tree or the pane. The marks are the only formatting the pane ever shows.
class TPhraseMarks : public QObject {
public:
    TPhraseMarks(QPlainTextEdit* pane, TTreeView* tree)
        : QObject(pane)
        , pane_(pane) {
        pane_->viewport()->installEventFilter(this);
        connect(tree, &TTreeView::Click, this, &TPhraseMarks::Clear);
    }

    // Marks every place of `phrase` in the pane and scrolls the first into view; an empty
    // phrase only clears the marks.
    void Show(const QString& phrase) {
        QList<QTextEdit::ExtraSelection> marks;
        QTextCharFormat look;
        look.setBackground(QColor(255, 214, 0)); // yellow, as finds in pages are marked
        look.setForeground(Qt::black);
        QTextDocument* text = pane_->document();
        for (QTextCursor at = phrase.isEmpty()
                                  ? QTextCursor()
                                  : text->find(phrase, 0, QTextDocument::FindCaseSensitively);
             !at.isNull(); at = text->find(phrase, at, QTextDocument::FindCaseSensitively))
            marks.append({at, look});
        pane_->setExtraSelections(marks);
        if (marks.isEmpty())
            return;
        QTextCursor first(text);
        first.setPosition(marks.front().cursor.selectionStart());
        pane_->setTextCursor(first);
        pane_->ensureCursorVisible();
    }
    void Clear() { pane_->setExtraSelections({}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            Clear();
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* pane_;
};

// Runs `handler` of `form` through the application's error handler whenever `signal`
// of `sender` fires.
template <class Sender, class Signal>
void Wire(TForm1* form, Sender* sender, Signal signal, void (TForm1::*handler)(QObject*)) {
    QObject::connect(sender, signal, form, [form, sender, handler] {
        TApplication::Instance()->HandleEvent([&] { (form->*handler)(sender); });
    });
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , MainMenu1(new TMenuBar(this))
    , N1(MainMenu1->addAction(QStringLiteral("算命")))
    , N2(MainMenu1->addAction(QStringLiteral("星座查询")))
    , N3(MainMenu1->addAction(QStringLiteral("藏头诗生成器")))
    , N4(MainMenu1->addAction(QStringLiteral("姓名测试")))
    , TreeView1(nullptr)
    , ADOConnection1(new DbConnection(this))
    , ADOQuery1(new DbQuery(ADOConnection1, this))
    , RichEdit1(nullptr)
    , Find1(nullptr) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Somnarel"));
    Q_INIT_RESOURCE(somnarel); // the icons live in the program's library
    setWindowIcon(QIcon(new TIconFiles));
    setFont(PixelFont(font(), 11));
    QPalette colours; // the green is the window's own; the rest follows the desktop's colours
    colours.setColor(QPalette::Window, MoneyGreen);
    setPalette(colours);
    setAutoFillBackground(true);

    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    setMenuBar(MainMenu1);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto* surface = new QWidget(scroller);
    surface->setFixedSize(SurfaceSize);
    scroller->setWidget(surface);
    setCentralWidget(scroller);

    TreeView1 = new TTreeView(surface);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("梦境关键字目录"));
    TreeView1->setGeometry(8, 8, 169, 481);
    TreeView1->setFont(PixelFont(font(), 13));
    TreeView1->setIndentation(19);

    RichEdit1 = new QPlainTextEdit(surface);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAccessibleName(QStringLiteral("解梦内容"));
    RichEdit1->setGeometry(184, 8, 329, 481);
    RichEdit1->setFont(PixelFont(font(), 13));
    RichEdit1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    RichEdit1->setTabChangesFocus(true);
    new TUnfocusedSelection(RichEdit1);
    RichEdit1->setPlainText(Introduction());

    // Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel make the tree's and the pane's text larger
    // or smaller.
    auto* zoom = new TTextZoom(this);
    zoom->Add(TreeView1);
    zoom->Add(RichEdit1);

    Find1 = new TFindField(TreeView1);
    connect(TreeView1, &TTreeView::TypedText, Find1, &TFindField::Open);
    connect(TreeView1, &TTreeView::Composing, Find1, &TFindField::OpenComposing);
    // Chinese text is also looked for inside the interpretations, by a query of its own on
    // the dictionary's connection.
    auto* textQuery = new DbQuery(ADOConnection1, this);
    textQuery->setObjectName(QStringLiteral("FindQuery"));
    Find1->SetTextReader([textQuery](const QString& text, qint64& after, int rows) {
        std::optional<QStringList> found;
        TApplication::Instance()->HandleEvent(
            [&] { found = dreamdb::FindInInterpretations(*textQuery, text, after, rows); });
        return found;
    });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, Find1, [this] { Find1->Open(QString()); });

    setTabOrder(TreeView1, RichEdit1);
    TreeView1->setFocus();

    // The client area below the menu matches the designed surface. The menu bar takes the
    // height it has at that width, which the Windows style makes a pixel more than its size
    // hint (the space below the menu bar).
    resize(SurfaceSize.width(),
           SurfaceSize.height() + MainMenu1->heightForWidth(SurfaceSize.width()));
    move(192, 110);

    Wire(this, N1, &QAction::triggered, &TForm1::N1Click);
    Wire(this, N2, &QAction::triggered, &TForm1::N2Click);
    Wire(this, N3, &QAction::triggered, &TForm1::N3Click);
    Wire(this, N4, &QAction::triggered, &TForm1::N4Click);
    Wire(this, TreeView1, &TTreeView::Click, &TForm1::TreeView1Click);
    // Enter in the find field shows the selected keyword as a click on it does, with the
    // phrase marked that a search found inside it.
    Wire(this, Find1, &TFindField::Chosen, &TForm1::TreeView1Click);
    auto* marks = new TPhraseMarks(RichEdit1, TreeView1);
    connect(Find1, &TFindField::Chosen, marks, &TPhraseMarks::Show);
}

QString TForm1::Introduction() {
    return QStringList{
        QStringLiteral("Somnarel:"),
        QString(),
        QStringLiteral("周公姓姬名旦，是周文王的第四个儿子、武王的弟弟。"),
        QStringLiteral("武王去世时成王年幼，周公代为摄政，平定东方叛乱，"),
        QStringLiteral("营建东都洛邑，分封诸侯，又制礼作乐，为周朝八百年"),
        QStringLiteral("的典章制度打下根基，后世尊他为“元圣”。\u3000\u3000"),
        QString(),
        QStringLiteral("孔子一生敬慕周公，晚年叹息久已不再梦见他，"),
        QStringLiteral("“梦见周公”从此成了人们口中的常话。民间又把种种"),
        QStringLiteral("占梦的说法归在周公名下，代代相传，汇成解梦之书。"),
        QStringLiteral("本程序收录这些传统说法，供闲时翻阅、参考。"),
        QString(),
        QStringLiteral("请在左边选择做梦内容的关键字。"),
    }
        .join(u'\n');
}

void TForm1::closeEvent(QCloseEvent* event) {
    TApplication* application = TApplication::Instance();
    if (!application->SessionEnding())
        application->HandleEvent([this] { FormClose(this); });
    QMainWindow::closeEvent(event);
}

void TForm1::FormClose(QObject*) {
    TApplication::Instance()->OpenAddress(SiteAddress("/suanming/chouqian/somra.asp?somra"));
}

void TForm1::N1Click(QObject*) {
    TApplication::Instance()->OpenAddress(SiteAddress("/suanming/index.asp?somra"));
}

void TForm1::N2Click(QObject*) {
    TApplication::Instance()->OpenAddress(SiteAddress("/suanming/astro/index.asp?somra"));
}

void TForm1::N3Click(QObject*) {
    TApplication::Instance()->OpenAddress(SiteAddress("/xv/cts.php?somra"));
}

void TForm1::N4Click(QObject*) {
    TApplication::Instance()->OpenAddress(SiteAddress("/suanming/index.asp?somra"));
}

void TForm1::FormCreate(QObject*) {
    const QString folder = dreamdb::ExeFolder(TApplication::Instance()->ExeName());
    dreamdb::Connect(*ADOConnection1, folder);
    dreamdb::OpenCatalogue(*ADOQuery1);
    const QString categoryField = QString::fromLatin1(dreamdb::CategoryField);
    const QString titleField = QString::fromLatin1(dreamdb::TitleField);
    const TTreeView::Batch batch(*TreeView1);
    while (!ADOQuery1->Eof()) {
        const QString category = ADOQuery1->FieldAsString(categoryField);
        const QString keyword = ADOQuery1->FieldAsString(titleField);
        TTreeNode* father = fathernode(category);
        if (!father)
            father = TreeView1->AddNode(nullptr, category);
        TreeView1->AddNode(father, keyword);
        ADOQuery1->Next();
    }
}

TTreeNode* TForm1::fathernode(const QString& text) const {
    for (int i = 0; i < TreeView1->TopLevelCount(); ++i) {
        TTreeNode* node = TreeView1->TopLevel(i);
        if (node->Text() == text)
            return node;
    }
    return nullptr;
}

void TForm1::TreeView1Click(QObject*) {
    const TTreeNode* node = TreeView1->Selected();
    if (!node) // an empty tree has nothing to look up
        return;
    const QString key = node->Count() == 0 ? node->Text() : QString();
    dreamdb::OpenInterpretation(*ADOQuery1, key);
    const QString content = ADOQuery1->FieldAsString(QString::fromLatin1(dreamdb::ContentField));
    const QString text = dreamdb::MarkupToText(content);
    if (RichEdit1->toPlainText() != text)
        RichEdit1->setPlainText(text);
}
