// A menu bar as the desktop's own programs have it: drawn in the system's menu colours and
// font whatever its window sets for its client area, and reachable from the keyboard. F10,
// or a press and release of Alt on its own, puts the keyboard on the bar with its first
// command highlighted; Left and Right then move between the commands, Enter runs one, and
// Esc (or F10 or Alt again) gives the keyboard back to the control that had it.
#pragma once

#include <QMenuBar>
#include <QPointer>

class TMenuBar : public QMenuBar {
public:
    explicit TMenuBar(QWidget* parent = nullptr);

    // True while the keyboard is on the bar.
    bool KeyboardActive() const { return keyboard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void EnterKeyboard();
    void LeaveKeyboard();
    void Move(int step);
    void KeepSystemLook();
    bool InMyWindow(QObject* object) const;

    bool keyboard_ = false;
    bool altAlone_ = false; // Alt is down and nothing else happened since
    QPointer<QWidget> returnFocus_;
};
