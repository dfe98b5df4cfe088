// A find field for the catalogue tree, in the way GTK's tree views have one. It is closed
// until asked for: printable text typed into the tree (or committed there by an input
// method) opens it holding that text, and so does Open (Ctrl+F). It lies over the bottom
// edge of the tree. Each change of its text selects the first keyword node that matches
// (see TKeywordFinder), expands its category and scrolls it into view; Down/Up and
// F3/Shift+F3 move to the next or previous match, wrapping around; the field shows "3/17"
// (the selected match and their number) or that nothing matches, and tells a screen reader
// the same. Enter raises Chosen and closes the field; Esc closes it; a mouse click in the
// tree, or the keyboard going elsewhere, closes it too. Closing leaves the selection where
// it is and gives the keyboard back to the tree.
#pragma once

#include "platform/find/keywordfinder.h"

#include <QFrame>

#include <vector>

class QLabel;
class QLineEdit;
class TTreeNode;
class TTreeView;

class TFindField : public QFrame {
    Q_OBJECT
public:
    explicit TFindField(TTreeView* tree);

    void Open(const QString& text);
    void Close();
    bool IsOpen() const { return isVisible(); }
    QLineEdit* Edit() const { return edit_; }
    // What the field shows beside its text: "3/17", that nothing matches, or nothing.
    QString CountText() const;

signals:
    // Enter: the selected keyword is to be shown.
    void Chosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search();
    void Step(int step);
    void ShowMatch();
    void Place();
    void SetCount(const QString& text, bool none);

    TTreeView* tree_;
    QWidget* viewport_; // the tree's
    QLineEdit* edit_;
    QLabel* count_;
    TKeywordFinder finder_;
    std::vector<TTreeNode*> keywords_; // every keyword node in tree order, read at first use
    bool stale_ = true;                // the tree changed since keywords_ was read
    std::vector<int> matches_;
    int current_ = -1; // the selected match
    bool closing_ = false;
};
