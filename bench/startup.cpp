// bench_startup: the program's start-up as it is, ending as soon as the window is shown
// with its tree filled from data/somra.dat beside this executable.
#include "Unit1.h"
#include "platform/app/application.h"

#include <QTimer>

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication Application;
    QTimer::singleShot(0, &qtApplication, &QCoreApplication::quit);
    return Application.Run<TForm1>();
}
