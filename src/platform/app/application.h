// The application object: the program's title, the one top-level error handler through
// which every failure reaches the user, the start-up window state, and the services the
// window asks of the desktop (opening a web address).
#pragma once

#include "platform/errors/errors.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

class TApplication : public QObject {
public:
    // Shows one error box: caption and text. Replaced in tests to record boxes instead.
    using ErrorPresenter = std::function<void(const QString& caption, const QString& text)>;
    // Hands a web address to the desktop. Replaced in tests to record requests.
    using UrlOpener = std::function<void(const QString& address)>;

    // `exeName` is the running executable's full path; by default the one the system
    // reports for this process, with the platform's separators ("\" on Windows).
    explicit TApplication(
        QString exeName = QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    ~TApplication() override;

    // The application object of this process, like qApp; null when there is none.
    static TApplication* Instance();

    QString ExeName() const { return exeName_; }
    QString Title() const { return title_; }

    // The executable's file name without its folder, cut before the first ".", every
    // character after the first in lower case: "DREAMBOOK.EXE" gives "Dreambook".
    static QString TitleFromExeName(const QString& exeName);
    // The text of an error box: the message with a full stop appended unless it is empty
    // or its last character's code is at most that of ".".
    static QString BoxText(const QString& message);
    // The window state for a start-up show command (Windows' SW_* values); -1 for none.
    static Qt::WindowStates WindowStateForShowCommand(int showCommand);
    // The show command the process was started with, or -1 where the platform has none.
    static int StartupShowCommand();

    // The one dispatch point for handlers: runs `handler`, and shows any error it throws
    // in a box captioned with the title; the event loop then goes on.
    template <class Handler> void HandleEvent(Handler&& handler) noexcept {
        try {
            std::forward<Handler>(handler)();
        } catch (...) {
            ShowException(std::current_exception());
        }
    }
    void ShowException(std::exception_ptr error) noexcept;

    // Builds the main window, runs its creation handler, shows it and runs the event loop.
    // Returns the exit code: 0 after the window closed, 1 when it could not be built.
    template <class Form> int Run() {
        std::unique_ptr<Form> form;
        try {
            form = std::make_unique<Form>();
        } catch (...) {
            ShowApplicationError(std::current_exception());
            return 1;
        }
        HandleEvent([&] { form->FormCreate(form.get()); });
        form->setWindowState(WindowStateForShowCommand(StartupShowCommand()));
        form->show();
        return QApplication::exec();
    }

    // True once the desktop session is ending: windows are then not closed by the user,
    // and close handlers do not run.
    bool SessionEnding() const { return sessionEnding_; }
    void EndSession() { sessionEnding_ = true; }

    // The name of the desktop entry, and the window class that its StartupWMClass names.
    static constexpr char DesktopFileName[] = "org.somnarel.Somnarel";
    static constexpr char WindowClass[] = "somnarel";

    void OpenAddress(const QString& address) const;

    ErrorPresenter errorPresenter;
    UrlOpener urlOpener;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowApplicationError(std::exception_ptr error) noexcept;
    void Present(const QString& caption, const QString& text) const;

    QString exeName_;
    QString title_;
    bool sessionEndAsked_ = false; // the session manager asked to save: a log-off may follow
    bool sessionEnding_ = false;
};
