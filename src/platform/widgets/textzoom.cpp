#include "platform/widgets/textzoom.h"

#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

const QString ZoomKey = QStringLiteral("zoom");

QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("somnarel"),
                     QStringLiteral("somnarel"));
}

} // namespace

TTextZoom::TTextZoom(QWidget* window)
    : QObject(window)
    , percent_(Remembered()) {
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(QKeySequence::ZoomIn), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
        {QKeySequence(QKeySequence::ZoomOut), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 0},
    };
    for (const auto& [sequence, direction] : keys) {
        auto* shortcut = new QShortcut(sequence, window);
        connect(shortcut, &QShortcut::activated, this, [this, direction] { Step(direction); });
    }
}

int TTextZoom::Remembered() {
    bool number = false;
    const int percent = UserSettings().value(ZoomKey).toInt(&number);
    return number && std::find(std::begin(Steps), std::end(Steps), percent) != std::end(Steps)
               ? percent
               : 100;
}

void TTextZoom::Add(QWidget* control) {
    auto* scrolled = qobject_cast<QAbstractScrollArea*>(control);
    QWidget* viewport = scrolled ? scrolled->viewport() : control;
    controls_.push_back({control, viewport, control->font()});
    viewport->installEventFilter(this);
    if (percent_ != 100)
        Apply();
}

void TTextZoom::Step(int direction) {
    const int* at = std::find(std::begin(Steps), std::end(Steps), percent_);
    int percent = 100;
    if (direction > 0)
        percent = at + 1 < std::end(Steps) ? at[1] : percent_;
    else if (direction < 0)
        percent = at > std::begin(Steps) ? at[-1] : percent_;
    if (percent == percent_)
        return;
    percent_ = percent;
    Apply();
    QSettings settings = UserSettings();
    settings.setValue(ZoomKey, percent_); // a settings file that cannot be written is let be
}

// A zoomed font is given in points, the size that the pane tells a screen reader (Qt reports
// a font set in pixels as -1 points); it is drawn as large as the designed pixels times the
// zoom. At 100% the designed font is back.
void TTextZoom::Apply() {
    for (const Control& control : controls_) {
        QFont font = control.designed;
        if (percent_ != 100)
            font.setPointSizeF(control.designed.pixelSize() * percent_ / 100.0 * 72.0 /
                               control.widget->logicalDpiY());
        control.widget->setFont(font);
    }
}

bool TTextZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A wheel turns in notches of 15 degrees; a touchpad in smaller parts of one.
            wheel_ += wheel->angleDelta().y();
            while (std::abs(wheel_) >= QWheelEvent::DefaultDeltasPerStep) {
                const int direction = wheel_ > 0 ? 1 : -1;
                wheel_ -= direction * QWheelEvent::DefaultDeltasPerStep;
                Step(direction);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
