#include "platform/widgets/unfocusedselection.h"

#include <QEvent>
#include <QWidget>

TUnfocusedSelection::TUnfocusedSelection(QWidget* control)
    : QObject(control)
    , control_(control) {
    control->installEventFilter(this);
    Apply();
}

void TUnfocusedSelection::SetShown(bool shown) {
    shown_ = shown;
    Apply();
}

// Without focus a control paints with its palette's inactive colours: their highlight is
// set from the colours of the moment, and nothing else of the palette is made the control's
// own, so that the rest goes on following the desktop's.
void TUnfocusedSelection::Apply() {
    const QPalette now = control_->palette();
    QPalette colours;
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     shown_ ? now.color(QPalette::Active, QPalette::Highlight)
                            : now.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     shown_ ? now.color(QPalette::Active, QPalette::HighlightedText)
                            : now.color(QPalette::Inactive, QPalette::Text));
    applying_ = true;
    control_->setPalette(colours);
    applying_ = false;
}

bool TUnfocusedSelection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::PaletteChange && !applying_)
        Apply();
    return QObject::eventFilter(watched, event);
}
