// A find field for the catalogue tree, in the way GTK's tree views have one. It is closed
// until asked for: printable text typed into the tree (or committed there by an input
// method) opens it holding that text, an input method's composition starting in the tree
// opens it and goes on inside it, and Open (Ctrl+F) opens it. It lies over the bottom edge
// of the tree, in the system's font. Each change of its text selects the best keyword node
// that matches (see TKeywordFinder), expands its category and scrolls it into view.
//
// Text with a Chinese character in it is also looked for inside the interpretations, by the
// text reader the window gives: a dictionary of the shipped size within the keystroke, a
// larger one in steps of the event loop, each a few milliseconds long, so that typing is
// never held up; the next change of the text cancels the search. Its matches
// (keywords not already matched by name) come after the keyword matches, in tree order.
//
// Down/Up and F3/Shift+F3 move to the next or previous match, wrapping around. The field
// shows the selected match and the number of matches, "3/17", and when some are text
// matches, how many of each, "3/16 (2 + 14)", with "…" while the search goes on; or that
// nothing matches. It tells a screen reader the same. Enter raises Chosen and closes the
// field; Esc closes it; a mouse click in the tree, or the keyboard going elsewhere, closes it
// too. Closing leaves the selection where it is and gives the keyboard back to the tree.
#pragma once

#include "platform/find/keywordfinder.h"

#include <QFrame>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class QInputMethodEvent;
class QLabel;
class QTimer;
class QLineEdit;
class TTreeNode;
class TTreeView;

class TFindField : public QFrame {
    Q_OBJECT
public:
    explicit TFindField(TTreeView* tree);

    // Reads the next `rows` rows of a search of the interpretations for `text`, from `after`
    // (0 at first), and moves `after` on past what it read, to -1 once all is read. Returns
    // the keywords whose interpretations contain the text, or nothing after a failure (which
    // the reader has shown).
    using TextReader =
        std::function<std::optional<QStringList>(const QString& text, qint64& after, int rows)>;
    void SetTextReader(TextReader reader) { reader_ = std::move(reader); }

    void Open(const QString& text);
    // Opens the field with an input method's composition, which goes on inside it.
    void OpenComposing(const QInputMethodEvent& event);
    void Close();
    bool IsOpen() const { return isVisible(); }
    QLineEdit* Edit() const { return edit_; }
    // What the field shows beside its text: "3/17", that nothing matches, or nothing.
    QString CountText() const;
    // The matches of the text now: by keyword, and inside the interpretations so far.
    int KeywordMatches() const { return keywordCount_; }
    int TextMatches() const { return int(matches_.size()) - keywordCount_; }
    // A search of the interpretations is still going on.
    bool Searching() const { return textAfter_ >= 0; }

signals:
    // Enter: the selected keyword is to be shown. `phrase` is the text found inside its
    // interpretation when it was a text match, else empty.
    void Chosen(const QString& phrase);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search();
    void ReadText();
    void Step(int step);
    void ShowMatch();
    void ShowCount();
    void Place();
    void SetCount(const QString& text, bool none);
    void KeepSystemFont();

    TTreeView* tree_;
    QWidget* viewport_; // the tree's
    QLineEdit* edit_;
    QLabel* count_;
    TKeywordFinder finder_;
    std::vector<TTreeNode*> keywords_; // every keyword node in tree order, read at first use
    bool stale_ = true;                // the tree changed since keywords_ was read
    QHash<QString, int> positions_;    // each keyword's first place in keywords_
    // The keyword matches, best first, then the text matches in tree order.
    std::vector<int> matches_;
    int keywordCount_ = 0;
    std::vector<bool> matched_; // per keyword: among matches_
    int current_ = -1;          // the selected match
    TextReader reader_;
    QString phrase_;        // looked for inside the interpretations
    qint64 textAfter_ = -1; // where the search of them goes on; -1 when none does
    QTimer* textSteps_;
    int generation_ = 0; // counts the searches begun and the closings
    bool closing_ = false;
};
