#include "platform/widgets/findfield.h"

#include "platform/widgets/treeview.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TFindField::TFindField(TTreeView* tree)
    : QFrame(tree)
    , tree_(tree)
    , viewport_(tree->viewport())
    , edit_(new QLineEdit(this))
    , count_(new QLabel(this)) {
    setObjectName(QStringLiteral("FindField"));
    edit_->setObjectName(QStringLiteral("FindEdit"));
    count_->setObjectName(QStringLiteral("FindCount"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    edit_->setAccessibleName(QStringLiteral("查找关键字"));
    edit_->setPlaceholderText(QStringLiteral("关键字或拼音"));
    count_->setAccessibleName(QStringLiteral("匹配数"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 4, 2);
    layout->setSpacing(4);
    edit_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // the count keeps its room
    layout->addWidget(edit_, 1);
    layout->addWidget(count_);
    hide();

    connect(edit_, &QLineEdit::textEdited, this, &TFindField::Search);
    edit_->installEventFilter(this);
    viewport_->installEventFilter(this); // to follow the tree's size
    QAbstractItemModel* model = tree_->model();
    auto changed = [this] { stale_ = true; };
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
}

void TFindField::Open(const QString& text) {
    if (!IsOpen()) {
        Place();
        show();
        tree_->ReserveBottom(height() - tree_->frameWidth()); // no match hides beneath it
        raise();
        tree_->ShowSelectionWithoutFocus(true);
        edit_->clear();
        SetCount(QString(), false);
    }
    edit_->setFocus(Qt::OtherFocusReason);
    if (text.isEmpty()) {
        edit_->selectAll();
    } else {
        edit_->setText(text);
        Search();
    }
}

void TFindField::Close() {
    if (!IsOpen() || closing_)
        return;
    closing_ = true;
    const bool hadKeyboard = isAncestorOf(QApplication::focusWidget());
    if (hadKeyboard)
        tree_->setFocus(Qt::OtherFocusReason);
    hide();
    tree_->ReserveBottom(0);
    tree_->ShowSelectionWithoutFocus(false);
    edit_->clear();
    matches_.clear();
    current_ = -1;
    closing_ = false;
}

QString TFindField::CountText() const {
    return count_->text();
}

void TFindField::Place() {
    // Beside the vertical scroll bar, when there is one: it stays usable.
    const int frame = tree_->frameWidth();
    const int height = sizeHint().height();
    const QRect viewport = viewport_->geometry();
    setGeometry(viewport.left(), tree_->height() - frame - height, viewport.width(), height);
}

void TFindField::SetCount(const QString& text, bool none) {
    count_->setText(text);
    QPalette colours = edit_->palette();
    const QColor base = tree_->palette().color(QPalette::Base);
    // Nothing matches: the field turns red, mixed into the base so that its text still reads.
    colours.setColor(QPalette::Base, none ? QColor((base.red() + 255 * 2) / 3, base.green() * 2 / 3,
                                                   base.blue() * 2 / 3)
                                          : base);
    edit_->setPalette(colours);
    edit_->setAccessibleDescription(text);
#if QT_CONFIG(accessibility)
    QAccessibleEvent announce(count_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
#endif
}

void TFindField::Search() {
    if (stale_) {
        keywords_.clear();
        std::vector<QString> texts;
        for (int c = 0; c < tree_->TopLevelCount(); ++c) {
            TTreeNode* category = tree_->TopLevel(c);
            for (int k = 0; k < category->Count(); ++k) {
                keywords_.push_back(category->Child(k));
                texts.push_back(category->Child(k)->Text());
            }
        }
        finder_.SetKeywords(std::move(texts));
        stale_ = false;
    }
    const QString text = edit_->text();
    matches_ = finder_.Find(text);
    current_ = matches_.empty() ? -1 : 0;
    if (text.isEmpty())
        SetCount(QString(), false);
    else if (matches_.empty())
        SetCount(QStringLiteral("无匹配"), true); // the selection stays where it was
    else
        ShowMatch();
}

void TFindField::Step(int step) {
    if (matches_.empty())
        return;
    const int count = int(matches_.size());
    current_ = (current_ + step + count) % count;
    ShowMatch();
}

void TFindField::ShowMatch() {
    const TTreeNode* node = keywords_[std::size_t(matches_[std::size_t(current_)])];
    const QModelIndex index = tree_->IndexOf(node);
    tree_->expand(index.parent());
    tree_->Select(node);
    tree_->scrollTo(index);
    SetCount(QStringLiteral("%1/%2").arg(current_ + 1).arg(matches_.size()), false);
}

bool TFindField::eventFilter(QObject* watched, QEvent* event) {
    // (The viewport is compared by address: it sends events while the tree is destroyed.)
    if (watched == viewport_ && event->type() == QEvent::Resize && IsOpen())
        Place();
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Down:
            Step(1);
            return true;
        case Qt::Key_Up:
            Step(-1);
            return true;
        case Qt::Key_F3:
            Step(shift ? -1 : 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit Chosen();
            Close();
            return true;
        case Qt::Key_Escape:
            Close();
            return true;
        default:
            break;
        }
    }
    if (watched == edit_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Close(); // the keyboard went elsewhere: a click in the tree gives it to the tree
    }
    return QFrame::eventFilter(watched, event);
}
