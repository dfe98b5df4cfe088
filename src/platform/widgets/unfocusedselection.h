// How a control paints its selection while it does not have the keyboard: hidden (in the
// colours of its background and text), as classic desktop controls do, or shown as with
// the keyboard. The colours are taken from the control's palette again whenever that
// changes, as when the desktop switches between a light and a dark theme.
#pragma once

#include <QObject>

class QWidget;

class TUnfocusedSelection : public QObject {
public:
    // Hides `control`'s selection without focus; lives as long as the control.
    explicit TUnfocusedSelection(QWidget* control);

    void SetShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    QWidget* control_;
    bool shown_ = false;
    bool applying_ = false;
};
