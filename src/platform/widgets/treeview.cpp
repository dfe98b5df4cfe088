/*
 * Provides a one-column item model over TTreeNode objects that the model stores itself, and a tree
 * view over that model. The view adds classic branch lines, in-place editing, space reserved at
 * the bottom for an overlay, and signals for clicks, typed text and input method composition.
 * Nodes are linked by parent_, row_ and children_. A QModelIndex carries the node's address as its
 * internal pointer, and the invalid index stands for the root. AddNode reports each insertion to
 * views, except while a Batch lives: then the model is reset once around all the additions.
 * Showing the selection without focus is left to TUnfocusedSelection.
 */
#include "platform/widgets/treeview.h"

#include "platform/widgets/unfocusedselection.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace {

// The application's style, with the classic style's dotted lines and boxed expand buttons
// between the nodes; scroll bars and frame look like the rest of the window.
class TLinesStyle : public QProxyStyle {
public:
    // If the Windows style cannot be created, lines_ stays null and the branches are drawn by the
    // application's style.
    TLinesStyle()
        : lines_(QStyleFactory::create(QStringLiteral("Windows"))) {
        if (lines_)
            lines_->setParent(this);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Calling QCommonStyle directly skips the proxied application style, so item panels are
        // drawn from the palette alone.
        if (element == PE_IndicatorBranch && lines_)
            lines_->drawPrimitive(element, option, painter, widget);
        else if (element == PE_PanelItemViewItem || element == PE_PanelItemViewRow)
            QCommonStyle::drawPrimitive(element, option, painter, widget);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // Items and their selection in the palette's colours, which the tree sets by its focus:
    // the Windows style would paint the selection from the system theme in colours of its
    // own, with or without focus.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            QCommonStyle::drawControl(element, option, painter, widget);
        else
            QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    QStyle* lines_;
};

} // namespace

// row_ must equal the node's place in its parent's children_, because the index is built from it
// unchecked.
QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
    if (!node || node == &root_)
        return {};
    return createIndex(node->row_, 0, const_cast<TTreeNode*>(node));
}

// An invalid index means the root, so rowCount(QModelIndex()) gives the number of top-level nodes.
TTreeNode* TTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer())
                           : const_cast<TTreeNode*>(&root_);
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TTreeNode* above = NodeAt(parent);
    if (column != 0 || row < 0 || row >= above->Count())
        return {};
    return createIndex(row, 0, above->Child(row));
}

// A top-level node's parent_ is null (AddNode stores the argument, not &root_), and
// IndexOf(nullptr) gives the invalid index that views expect as its parent.
QModelIndex TTreeModel::parent(const QModelIndex& index) const {
    return index.isValid() ? IndexOf(NodeAt(index)->parent_) : QModelIndex();
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : NodeAt(parent)->Count();
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() && (role == Qt::DisplayRole || role == Qt::EditRole))
        return NodeAt(index)->text_;
    return {};
}

// Emitting dataChanged lets listeners such as the find field mark their keyword lists stale.
bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    NodeAt(index)->text_ = value.toString(); // an edited label stays in its node
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// The new node is always the last child. Example: under a parent with 3 children it gets row 3 and
// is announced as rows 3 to 3 under the parent's index.
TTreeNode* TTreeModel::AddNode(TTreeNode* parent, const QString& text) {
    TTreeNode* above = parent ? parent : &root_;
    const int row = above->Count();
    // While batching, views hear nothing per row; the reset that ends the batch tells them all at
    // once.
    if (!batching_)
        beginInsertRows(IndexOf(above), row, row);
    TTreeNode& node = nodes_.emplace_back();
    node.text_ = text;
    node.parent_ = parent;
    node.row_ = row;
    above->children_.push_back(&node);
    if (!batching_)
        endInsertRows();
    return &node;
}

// The reset begins before any node is added, so views drop their indexes first.
void TTreeModel::BeginBatch() {
    beginResetModel();
    batching_ = true;
}

void TTreeModel::EndBatch() {
    batching_ = false;
    endResetModel();
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

TTreeView::TTreeView(QWidget* parent)
    : QTreeView(parent)
    , model_(new TTreeModel(this)) {
    setModel(model_);
    header()->hide();
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* lines = new TLinesStyle;
    lines->setParent(this);
    setStyle(lines);
    unfocused_ = new TUnfocusedSelection(this);
}

void TTreeView::ShowSelectionWithoutFocus(bool shown) {
    unfocused_->SetShown(shown);
}

void TTreeView::ReserveBottom(int pixels) {
    reserved_ = pixels;
    updateGeometries();
}

// The base call sets the viewport margins for the header, so the bottom margin must be set after
// it or it would be lost.
void TTreeView::updateGeometries() {
    QTreeView::updateGeometries(); // sets the margins for the (hidden) header
    setViewportMargins(0, 0, 0, reserved_);
}

// This replaces QTreeView's type-to-select, so nothing is selected here. Text with at least one
// printable, non-space character is passed on whole as TypedText; a lone space or control
// character does nothing.
void TTreeView::keyboardSearch(const QString& search) {
    for (QChar c : search)
        if (c.isPrint() && !c.isSpace()) {
            emit TypedText(search);
            return;
        }
}

// A non-empty preedit means a composition is in progress; it goes out through Composing and is
// kept from the view. Events with only a commit string go to the base handler.
void TTreeView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->preeditString().isEmpty()) {
        emit Composing(*event);
        event->accept();
        return;
    }
    QTreeView::inputMethodEvent(event);
}

TTreeNode* TTreeView::Selected() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? model_->NodeAt(current) : nullptr;
}

void TTreeView::Select(const TTreeNode* node) {
    setCurrentIndex(model_->IndexOf(node));
}

QRect TTreeView::NodeRect(const TTreeNode* node) const {
    return visualRect(IndexOf(node));
}

// The reset starts in the constructor and ends in the destructor, so it also ends when the batch
// is left by an exception.
TTreeView::Batch::Batch(TTreeView& tree)
    : tree_(tree) {
    tree_.model_->BeginBatch();
}

TTreeView::Batch::~Batch() {
    tree_.model_->EndBatch();
}

bool TTreeView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonDblClick: // the second press of a double click raises nothing
        pressed_ = false;
        break;
    // A release dragged outside the viewport, or one after a double click's second press, raises
    // no Click.
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                           viewport()->rect().contains(mouse->position().toPoint());
        pressed_ = false;
        const bool handled = QTreeView::viewportEvent(event); // selection is made first
        if (click)
            emit Click();
        return handled;
    }
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect label = visualRect(index);
        // For an invalid index the text is empty, and the tool tip is hidden.
        const QString text = index.data().toString();
        if (index.isValid() &&
            label.left() + fontMetrics().horizontalAdvance(text) > viewport()->width())
            QToolTip::showText(help->globalPos(), text, viewport(), label);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}
