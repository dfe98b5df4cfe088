// A catalogue tree view with the behaviour of a classic desktop tree control: a Click
// signal raised when the left button is pressed and released inside the client area
// (on a label, an expand button, the lines or empty space; once for a double click;
// never for a keyboard selection), labels editable in place, tool tips for labels that
// do not fit, and the selection hidden while the tree has no focus.
#pragma once

#include <QHash>
#include <QList>
#include <QTreeWidget>

class TTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTreeView(QWidget* parent = nullptr);

    // A new node with `text`, editable in place, appended as the last child of `parent`,
    // or as the last top-level node when `parent` is null.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text);

    // While a Batch lives, the tree is not redrawn, and children added to a node wait
    // beside it and go into the tree together when the batch ends, also when it ends by
    // an exception: a large catalogue then loads with one insertion per category.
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

protected:
    bool viewportEvent(QEvent* event) override;

private:
    bool pressed_ = false;
    bool batching_ = false;
    QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>> waiting_;
};
