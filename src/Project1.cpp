/*
 * Builds the Qt and TApplication objects, then returns the exit code from Run<TForm1>.
 */
#include "Project1.h"

#include "Unit1.h"
#include "platform/app/application.h"

#include <QApplication>

int Project1(int& argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication Application;
    return Application.Run<TForm1>();
}
