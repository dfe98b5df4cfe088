#include "platform/menubar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The application's style, except that the keyboard access to the bar is the bar's own:
// styles that offer Alt navigation of their own would otherwise answer Alt twice. Under a
// dark palette the bar is drawn by the Fusion style: the Windows style paints the bar's
// background from the light system theme while its text follows the palette.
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
            return 0;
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
    // Alt and F10 are seen wherever the keyboard is in the window.
    qApp->installEventFilter(this);
    connect(this, &QMenuBar::triggered, this, [this] {
        if (keyboard_)
            LeaveKeyboard();
    });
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

bool TMenuBar::InMyWindow(QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == window() && isVisible();
}

bool TMenuBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!InMyWindow(watched))
            break;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            break;
        if (key->key() == Qt::Key_Alt) {
            altAlone_ = true;
        } else {
            altAlone_ = false;
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
                keyboard_ ? LeaveKeyboard() : EnterKeyboard();
                return true;
            }
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat() && InMyWindow(watched)) {
            altAlone_ = false;
            keyboard_ ? LeaveKeyboard() : EnterKeyboard();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
        altAlone_ = false;
        break;
    default:
        break;
    }
    return QMenuBar::eventFilter(watched, event);
}

void TMenuBar::EnterKeyboard() {
    const QList<QAction*> commands = actions();
    if (commands.isEmpty())
        return;
    QWidget* focus = QApplication::focusWidget();
    returnFocus_ = focus != this ? focus : nullptr;
    keyboard_ = true;
    setActiveAction(commands.first());
    setFocus(Qt::MenuBarFocusReason);
}

void TMenuBar::LeaveKeyboard() {
    keyboard_ = false;
    setActiveAction(nullptr);
    if (returnFocus_ && hasFocus())
        returnFocus_->setFocus(Qt::MenuBarFocusReason);
    returnFocus_ = nullptr;
    update();
}

void TMenuBar::Move(int step) {
    const QList<QAction*> commands = actions();
    const qsizetype count = commands.size();
    const qsizetype at = commands.indexOf(activeAction());
    setActiveAction(commands.at(((at < 0 ? 0 : at) + step + count) % count));
}

void TMenuBar::keyPressEvent(QKeyEvent* event) {
    if (!keyboard_) {
        QMenuBar::keyPressEvent(event);
        return;
    }
    const bool back = isRightToLeft();
    switch (event->key()) {
    case Qt::Key_Left:
        Move(back ? 1 : -1);
        break;
    case Qt::Key_Right:
        Move(back ? -1 : 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QAction* command = activeAction()) {
            LeaveKeyboard();
            command->trigger();
        }
        break;
    case Qt::Key_Escape:
        LeaveKeyboard();
        break;
    default: // the keyboard stays on the bar; nothing else receives the key
        break;
    }
    event->accept();
}

void TMenuBar::focusOutEvent(QFocusEvent* event) {
    QMenuBar::focusOutEvent(event);
    if (keyboard_) { // the focus went elsewhere, by the mouse or the window system
        keyboard_ = false;
        returnFocus_ = nullptr;
        setActiveAction(nullptr);
    }
}
