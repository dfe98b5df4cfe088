// A catalogue tree view with the behaviour of a classic desktop tree control: nodes that
// carry a text, a Click signal raised when the left button is pressed and released inside
// the client area (on a label, an expand button, the lines or empty space; once for a
// double click; never for a keyboard selection), labels editable in place, tool tips for
// labels that do not fit, and the selection hidden while the tree has no focus.
//
// The nodes live in a light model of their own rather than one item object each, so that
// a catalogue of hundreds of thousands of keywords loads quickly and in little memory.
#pragma once

#include <QAbstractItemModel>
#include <QInputMethodEvent>
#include <QString>
#include <QTreeView>

#include <deque>
#include <vector>

class TTreeNode {
public:
    QString Text() const { return text_; }
    TTreeNode* Parent() const { return parent_; }
    int Count() const { return int(children_.size()); }
    TTreeNode* Child(int index) const { return children_[std::size_t(index)]; }

private:
    friend class TTreeModel;
    QString text_;
    TTreeNode* parent_ = nullptr;
    int row_ = 0;
    std::vector<TTreeNode*> children_;
};

// The nodes of a tree, in the shape Qt's views read.
class TTreeModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex IndexOf(const TTreeNode* node) const;
    TTreeNode* NodeAt(const QModelIndex& index) const;
    const TTreeNode& Root() const { return root_; }

    // A new node with `text`, appended as the last child of `parent`, or as the last
    // top-level node when `parent` is null.
    TTreeNode* AddNode(TTreeNode* parent, const QString& text);
    // Between these, nodes are added without telling the views one by one; they take them
    // all at the end.
    void BeginBatch();
    void EndBatch();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TTreeNode root_;
    std::deque<TTreeNode> nodes_; // every node; a deque keeps their addresses
    bool batching_ = false;
};

class TUnfocusedSelection;

class TTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TTreeView(QWidget* parent = nullptr);

    // A new node with `text`, appended as the last child of `parent`, or as the last
    // top-level node when `parent` is null.
    TTreeNode* AddNode(TTreeNode* parent, const QString& text) {
        return model_->AddNode(parent, text);
    }
    int TopLevelCount() const { return model_->Root().Count(); }
    TTreeNode* TopLevel(int index) const { return model_->Root().Child(index); }
    // The selected node, or null.
    TTreeNode* Selected() const;
    void Select(const TTreeNode* node);
    // Where a node's label is drawn in the viewport; empty while it is hidden.
    QRect NodeRect(const TTreeNode* node) const;
    QModelIndex IndexOf(const TTreeNode* node) const { return model_->IndexOf(node); }
    // Shows the selection also while the tree has no focus (while its find field has it),
    // or hides it again.
    void ShowSelectionWithoutFocus(bool shown);
    // Keeps the bottom `pixels` of the tree free of nodes (for its find field).
    void ReserveBottom(int pixels);
    // Raises TypedText instead of jumping to a label that starts with the text.
    void keyboardSearch(const QString& search) override;

    // While a Batch lives, nodes are added without telling the view one by one; the view
    // takes them all when the batch ends, also when it ends by an exception.
    class Batch {
    public:
        explicit Batch(TTreeView& tree);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TTreeView& tree_;
    };

signals:
    void Click();
    // Printable text typed or committed by an input method while the tree has the keyboard,
    // where a plain tree view would jump to the next label starting with it.
    void TypedText(const QString& text);
    // An input method began to compose text while the tree has the keyboard: `event` holds
    // the composition so far (the find field takes it over).
    void Composing(const QInputMethodEvent& event);

protected:
    bool viewportEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void updateGeometries() override;

private:
    TTreeModel* model_;
    TUnfocusedSelection* unfocused_;
    bool pressed_ = false;
    int reserved_ = 0; // pixels kept free of nodes at the bottom
};
