// A catalogue tree view with the behaviour of a classic desktop tree control: a Click
// signal raised when the left button is pressed and released inside the client area
// (on a label, an expand button, the lines or empty space; once for a double click;
// never for a keyboard selection), labels editable in place, tool tips for labels that
// do not fit, and the selection hidden while the tree has no focus.
#pragma once

#include <QTreeWidget>

class TTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTreeView(QWidget* parent = nullptr);

    // A new node with `text`, editable in place, appended as the last child of `parent`,
    // or as the last top-level node when `parent` is null.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text);

signals:
    void Click();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    bool pressed_ = false;
};
