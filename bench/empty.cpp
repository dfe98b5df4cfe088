// bench_empty: the baseline, an empty Qt main window that shows and quits.
//   bench_empty [--chinese]   (--chinese: with one line of Chinese text in it, which makes
//                              Qt initialise its font database and load a CJK font)
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--chinese") == 0)
        window.setCentralWidget(
            new QLabel(QStringLiteral("请在左边选择做梦内容的关键字。"), &window));
    window.show();
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
