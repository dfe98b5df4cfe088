#include "platform/app/application.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

TApplication* instance = nullptr;

struct ErrorReport {
    QString kind;
    QString message;
};

ErrorReport Describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EError& e) {
        return {QString::fromLatin1(e.Kind()), e.Message()};
    } catch (const std::exception& e) {
        return {QStringLiteral("std::exception"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("unknown exception"), QString()};
    }
}

} // namespace

TApplication::TApplication(QString exeName)
    : exeName_(std::move(exeName))
    , title_(TitleFromExeName(exeName_)) {
    instance = this;
    // The desktop matches the window to its launcher by these two names.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QCoreApplication::setApplicationName(QString::fromLatin1(WindowClass));
    // A log-off first asks every program to save its data, then, unless the user cancels
    // it, tells them to quit. Only that quit ends the session: a later close by the user
    // after a cancelled log-off is an ordinary close.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { sessionEndAsked_ = true; });
    qApp->installEventFilter(this);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == qApp && sessionEndAsked_)
        EndSession();
    return QObject::eventFilter(watched, event);
}

TApplication::~TApplication() {
    if (instance == this)
        instance = nullptr;
}

TApplication* TApplication::Instance() {
    return instance;
}

QString TApplication::TitleFromExeName(const QString& exeName) {
    QString name = QFileInfo(exeName).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::BoxText(const QString& message) {
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

Qt::WindowStates TApplication::WindowStateForShowCommand(int showCommand) {
    constexpr int ShowMaximized = 3;   // SW_SHOWMAXIMIZED
    constexpr int ShowMinNoActive = 7; // SW_SHOWMINNOACTIVE
    switch (showCommand) {
    case ShowMaximized:
        return Qt::WindowMaximized;
    case ShowMinNoActive:
        return Qt::WindowMinimized;
    default:
        return Qt::WindowNoState;
    }
}

int TApplication::StartupShowCommand() {
#ifdef Q_OS_WIN
    STARTUPINFOW info{};
    info.cb = sizeof info;
    GetStartupInfoW(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : -1;
#else
    return -1; // X11 and Wayland hand a program no start-up show state.
#endif
}

void TApplication::ShowException(std::exception_ptr error) noexcept {
    Present(title_, BoxText(Describe(error).message));
}

void TApplication::ShowApplicationError(std::exception_ptr error) noexcept {
    const ErrorReport report = Describe(error);
    const QString where = QFileInfo(exeName_).fileName();
    QString message = report.message;
    if (!message.endsWith(u'.'))
        message += u'.';
    Present(QStringLiteral("Application Error"),
            QStringLiteral("Exception %1 in module %2.\n\n%3").arg(report.kind, where, message));
}

void TApplication::Present(const QString& caption, const QString& text) const {
    if (errorPresenter) {
        errorPresenter(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

void TApplication::OpenAddress(const QString& address) const {
    if (urlOpener)
        urlOpener(address);
    else
        QDesktopServices::openUrl(QUrl(address)); // does not wait; the outcome is not ours
}
