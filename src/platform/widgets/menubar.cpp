#include "platform/widgets/menubar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The application's style, with the bar's Alt navigation on in every style (the Fusion style
// leaves it off). Under a dark palette the bar is drawn by the Fusion style: the Windows
// style paints the bar's background from the light system theme while its text follows the
// palette.
class TBarStyle : public QProxyStyle {
public:
    TBarStyle()
        : fusion_(QStyleFactory::create(QStringLiteral("Fusion"))) {
        if (fusion_)
            fusion_->setParent(this);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const bool bar = element == CE_MenuBarItem || element == CE_MenuBarEmptyArea;
        const QPalette& colours = option->palette;
        if (bar && fusion_ &&
            colours.color(QPalette::ButtonText).lightness() >
                colours.color(QPalette::Button).lightness())
            fusion_->drawControl(element, option, painter, widget);
        else
            QProxyStyle::drawControl(element, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QStyle* fusion_;
};

} // namespace

TMenuBar::TMenuBar(QWidget* parent)
    : QMenuBar(parent) {
    auto* style = new TBarStyle;
    style->setParent(this);
    setStyle(style);
    KeepSystemLook();
    // F10 is heard wherever the keyboard is in the window, the bar included.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &TMenuBar::ToggleKeyboard);
}

// QMenuBar enters and leaves its keyboard mode on a tap of Alt, which it sees as Alt's
// shortcut override followed by Alt's release; F10 taps it so. (A modifier key's event
// reports the modifiers as they are after it: Alt down, then up.)
void TMenuBar::ToggleKeyboard() {
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QMenuBar::eventFilter(this, &press);
    QMenuBar::eventFilter(this, &release);
}

// The system's menu palette and font, with every role and property marked as set, so that
// the window's own colours and font do not reach the bar.
void TMenuBar::KeepSystemLook() {
    QPalette colours = QApplication::palette(this);
    colours.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(colours);
    QFont menuFont = QApplication::font(this);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    setFont(menuFont);
}

bool TMenuBar::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::ApplicationFontChange) {
        const bool handled = QMenuBar::event(event);
        KeepSystemLook();
        return handled;
    }
    return QMenuBar::event(event);
}
