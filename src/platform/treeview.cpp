/*
 * Sets up a one-column tree widget with no header, editable labels, dotted branch lines and a
 * selection that disappears while the tree lacks focus. It turns viewport mouse and tool-tip
 * events into a Click signal and tool tips for labels that do not fit. AddNode inserts nodes at
 * once, except that while a Batch lives, children are parked in waiting_ under their parent. The
 * Batch destructor then adds each parked list in one addChildren call and turns drawing back on.
 */
#include "platform/treeview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QToolTip>

TTreeView::TTreeView(QWidget* parent)
    : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The classic style draws the dotted lines between nodes.
    if (QStyle* lines = QStyleFactory::create(QStringLiteral("Windows"))) {
        // setStyle does not take ownership, so the tree is made the style's parent to delete it.
        lines->setParent(this);
        setStyle(lines);
    }
    // Hide the selection while the tree has no focus.
    QPalette colours = palette();
    // Painting the inactive selection in the base and text colours makes a selected row look like
    // any other row until the tree has focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
}

QTreeWidgetItem* TTreeView::AddNode(QTreeWidgetItem* parent, const QString& text) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Top-level nodes are added at once even inside a batch; only children wait.
    if (!parent)
        addTopLevelItem(node);
    else if (batching_)
        waiting_[parent].append(node);
    else
        parent->addChild(node);
    return node;
}

TTreeView::Batch::Batch(TTreeView& tree)
    : tree_(tree) {
    tree_.batching_ = true;
    tree_.setUpdatesEnabled(false);
}

TTreeView::Batch::~Batch() {
    for (auto it = tree_.waiting_.begin(); it != tree_.waiting_.end(); ++it)
        it.key()->addChildren(it.value());
    tree_.waiting_.clear();
    tree_.batching_ = false;
    tree_.setUpdatesEnabled(true);
}

bool TTreeView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press of any other button clears pressed_, so a left press followed by a right press
        // and a left release is not a click.
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonDblClick: // the second press of a double click raises nothing
        pressed_ = false;
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                           viewport()->rect().contains(mouse->position().toPoint());
        pressed_ = false;
        // The base handler runs first so that whatever answers Click sees the new selection.
        const bool handled = QTreeWidget::viewportEvent(event); // selection is made first
        if (click)
            emit Click();
        return handled;
    }
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTreeWidgetItem* node = itemAt(help->pos());
        const QRect label = node ? visualItemRect(node) : QRect();
        const int wanted = node ? fontMetrics().horizontalAdvance(node->text(0)) : 0;
        // Example: a label starting at x 40 whose text is 200 px wide, in a 220 px viewport,
        // reaches 240 > 220, so the tool tip is shown. Returning true keeps the base class from
        // showing a tool tip of its own.
        if (node && label.left() + wanted > viewport()->width())
            QToolTip::showText(help->globalPos(), node->text(0), viewport(), label);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QTreeWidget::viewportEvent(event);
}
