#include "platform/widgets/findfield.h"

#include "platform/widgets/treeview.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

// A search of the interpretations reads the rows of a dictionary of the shipped size (some
// 3,300) in its first step, inside the keystroke, so that their matches come in the same
// frame: a few milliseconds. Later steps read 500 rows at a time (about a millisecond) for
// as long as half a frame at 60 Hz, then give the event loop its turn.
constexpr int FirstStepRows = 5000;
constexpr int StepRows = 500;
constexpr int StepMilliseconds = 8;

bool HasChinese(const QString& text) {
    for (char32_t code : text.toUcs4())
        if (QChar::script(code) == QChar::Script_Han)
            return true;
    return false;
}

} // namespace

TFindField::TFindField(TTreeView* tree)
    : QFrame(tree)
    , tree_(tree)
    , viewport_(tree->viewport())
    , edit_(new QLineEdit(this))
    , count_(new QLabel(this))
    , textSteps_(new QTimer(this)) {
    setObjectName(QStringLiteral("FindField"));
    edit_->setObjectName(QStringLiteral("FindEdit"));
    count_->setObjectName(QStringLiteral("FindCount"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    KeepSystemFont();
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
    textSteps_->setSingleShot(true);
    textSteps_->setInterval(0);
    connect(textSteps_, &QTimer::timeout, this, &TFindField::ReadText);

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

void TFindField::OpenComposing(const QInputMethodEvent& event) {
    Open(QString());
    QInputMethodEvent composition(event.preeditString(), event.attributes());
    composition.setCommitString(event.commitString(), event.replacementStart(),
                                event.replacementLength());
    QApplication::sendEvent(edit_, &composition);
}

// The system's font, marked as set so that the tree's font (and its zoom) does not reach the
// field.
void TFindField::KeepSystemFont() {
    QFont system = QApplication::font(this);
    system.setResolveMask(QFont::AllPropertiesResolved);
    setFont(system);
}

bool TFindField::event(QEvent* event) {
    const bool handled = QFrame::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        KeepSystemFont();
        if (IsOpen())
            Place();
    }
    return handled;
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
    textSteps_->stop();
    ++generation_;
    textAfter_ = -1;
    matches_.clear();
    keywordCount_ = 0;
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
    if (!Searching()) { // a screen reader hears the counts once the search has ended
        QAccessibleEvent announce(count_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
#endif
}

void TFindField::Search() {
    if (stale_) {
        keywords_.clear();
        positions_.clear();
        std::vector<QString> texts;
        for (int c = 0; c < tree_->TopLevelCount(); ++c) {
            TTreeNode* category = tree_->TopLevel(c);
            for (int k = 0; k < category->Count(); ++k) {
                keywords_.push_back(category->Child(k));
                texts.push_back(category->Child(k)->Text());
                positions_.insert(texts.back(), int(texts.size()) - 1); // the first one stays
            }
        }
        finder_.SetKeywords(std::move(texts));
        stale_ = false;
    }
    textSteps_->stop(); // a search of the interpretations for the last text ends here
    ++generation_;
    const QString text = edit_->text();
    matches_ = finder_.Find(text);
    keywordCount_ = int(matches_.size());
    current_ = matches_.empty() ? -1 : 0;
    textAfter_ = -1;
    if (reader_ && !keywords_.empty() && HasChinese(text)) {
        matched_.assign(keywords_.size(), false);
        for (int k : matches_)
            matched_[std::size_t(k)] = true;
        phrase_ = text;
        textAfter_ = 0;
        if (current_ >= 0)
            ShowMatch();
        ReadText(); // at the shipped size, all of it before the field is drawn again
    } else if (current_ >= 0) {
        ShowMatch();
    } else {
        ShowCount(); // the selection stays where it was
    }
}

void TFindField::ReadText() {
    QElapsedTimer clock;
    clock.start();
    const int generation = generation_;
    const int selected = current_ >= 0 ? matches_[std::size_t(current_)] : -1;
    std::vector<int> found;
    bool first = textAfter_ == 0;
    do {
        const std::optional<QStringList> keywords =
            reader_(phrase_, textAfter_, first ? FirstStepRows : StepRows);
        first = false;
        if (generation != generation_)
            return; // the text changed, or the field closed, while a failure was shown
        if (!keywords) {
            textAfter_ = -1;
            break;
        }
        for (const QString& keyword : *keywords) {
            const auto at = positions_.constFind(keyword);
            if (at != positions_.constEnd() && !matched_[std::size_t(*at)]) {
                matched_[std::size_t(*at)] = true;
                found.push_back(*at);
            }
        }
    } while (textAfter_ >= 0 && clock.elapsed() < StepMilliseconds);
    if (!found.empty()) {
        // The text matches stay in tree order; the selected match stays selected.
        std::sort(found.begin(), found.end());
        const std::size_t before = matches_.size();
        matches_.insert(matches_.end(), found.begin(), found.end());
        std::inplace_merge(matches_.begin() + keywordCount_,
                           matches_.begin() + std::ptrdiff_t(before), matches_.end());
        if (selected < 0) {
            current_ = keywordCount_;
            ShowMatch();
        } else if (current_ >= keywordCount_) {
            current_ =
                int(std::lower_bound(matches_.begin() + keywordCount_, matches_.end(), selected) -
                    matches_.begin());
        }
    }
    if (textAfter_ >= 0)
        textSteps_->start();
    ShowCount();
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
    ShowCount();
}

void TFindField::ShowCount() {
    const QString more = Searching() ? QStringLiteral("…") : QString();
    if (edit_->text().isEmpty())
        SetCount(QString(), false);
    else if (matches_.empty())
        SetCount(Searching() ? more : QStringLiteral("无匹配"), !Searching());
    else if (TextMatches() == 0 && !Searching())
        SetCount(QStringLiteral("%1/%2").arg(current_ + 1).arg(keywordCount_), false);
    else
        SetCount(QStringLiteral("%1/%2 (%3 + %4%5)")
                     .arg(current_ + 1)
                     .arg(matches_.size())
                     .arg(keywordCount_)
                     .arg(TextMatches())
                     .arg(more),
                 false);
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
            emit Chosen(current_ >= keywordCount_ ? phrase_ : QString());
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
