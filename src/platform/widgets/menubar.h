// A menu bar as the desktop's own programs have it: drawn in the system's menu colours and
// font whatever its window sets for its client area, and reachable from the keyboard. F10,
// or a press and release of Alt on its own, puts the keyboard on the bar with its first
// command highlighted; Left and Right then move between the commands, Enter runs one, and
// Esc (or F10 or Alt again) gives the keyboard back to the control that had it. The keyboard
// access is QMenuBar's own; only F10 is added.
#pragma once

#include <QMenuBar>

class TMenuBar : public QMenuBar {
public:
    explicit TMenuBar(QWidget* parent = nullptr);

    // True while the keyboard is on the bar.
    bool KeyboardActive() const { return hasFocus() && activeAction(); }

protected:
    bool event(QEvent* event) override;

private:
    void ToggleKeyboard();
    void KeepSystemLook();
};
