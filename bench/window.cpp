// bench_window: the start-up up to the window shown, its error boxes written to standard
// output instead of shown, for timing how soon a bad dictionary gives the window and its
// box.   bench_window   (with data/somra.dat beside this executable)
#include "Unit1.h"
#include "platform/app/application.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication Application;
    Application.errorPresenter = [](const QString&, const QString& text) {
        std::printf("box: %s\n", text.toUtf8().constData());
    };
    Application.urlOpener = [](const QString&) {};
    QTimer::singleShot(0, &qtApplication, &QCoreApplication::quit);
    return Application.Run<TForm1>();
}
