#include "Project1.h"

#include "Unit1.h"
#include "platform/app/application.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdlib>

namespace {

// The options the program answers: --help (-h), --help-all and --version (-v). A word after
// one dash is one option (-verbose is not -v), and an unknown option is no error: every
// other argument is ignored, as it always was.
void AddOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("解梦词典：查阅传统的中国解梦说法。\n"
                       "Look up traditional Chinese dream interpretations."));
    parser.addHelpOption();
    parser.addVersionOption();
}

// The options among `argv` that the program answers, as "--name" each.
QStringList AskedOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    AddOptions(parser);
    parser.parse(arguments);
    QStringList asked;
    for (const QString& name : parser.optionNames())
        asked << QStringLiteral("--") + name;
    return asked;
}

// Prints Qt's answer to the first option asked for and ends the program. No window is
// built, so this works in a text console without a display too.
[[noreturn]] void Answer(int& argc, char** argv, const QStringList& asked) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(TApplication::WindowClass));
    QCoreApplication::setApplicationVersion(QStringLiteral(SOMNAREL_VERSION));
    QCommandLineParser parser;
    AddOptions(parser);
    parser.process(QStringList{QCoreApplication::arguments().value(0)} + asked);
    std::abort(); // process() exits after answering any of the options asked for
}

} // namespace

int Project1(int& argc, char** argv) {
    if (const QStringList asked = AskedOptions(argc, argv); !asked.isEmpty())
        Answer(argc, argv, asked);
    QApplication qtApplication(argc, argv);
    TApplication Application;
    return Application.Run<TForm1>();
}
