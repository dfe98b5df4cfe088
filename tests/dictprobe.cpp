// dictprobe: the window's start-up and its clicks, driven over standard input and output,
// so that the robustness tests run them in a process of their own: as another user, beside
// other programs that use the dictionary, and under a time limit that a hang cannot outlast.
//
//   dictprobe EXE [--data-limit MIB] [--command-timeout SECONDS]
//
// The window is built for the executable EXE (its dictionary lies in EXE's folder), its
// creation handler runs, and the probe prints, a line each:
//   box ["TEXT"]                 each error box, with the text it would show
//   tree CATEGORIES KEYWORDS     the tree as loaded
// It then reads commands, a line each:
//   click KEYWORD                runs the click handler on the first node with that text
//                                and prints its boxes, then   pane ["TEXT"]
//   quit
// With --data-limit, the process may take no more than MIB MiB of data memory beyond what
// it holds when the window has been built. --command-timeout sets the window's query time
// limit in place of its default.
#include "Unit1.h"
#include "platform/app/application.h"
#include "platform/data/dataset.h"
#include "platform/widgets/treeview.h"
#include "treenodes.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>

#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Print(const char* what, const QString& text) {
    std::printf("%s %s\n", what,
                QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Limits data memory to what the process holds now and `mib` MiB more.
void LimitData(long mib) {
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 held = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmData:"))
                held = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    const rlimit limit{rlim_t(held + (qint64(mib) << 20)), rlim_t(held + (qint64(mib) << 20))};
    setrlimit(RLIMIT_DATA, &limit);
}

} // namespace

int main(int argc, char** argv) {
    long dataLimit = -1;
    int commandTimeout = -1;
    bool usage = argc < 2 || argc % 2 != 0;
    for (int i = 2; !usage && i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--data-limit")
            dataLimit = std::atol(argv[i + 1]);
        else if (option == "--command-timeout")
            commandTimeout = std::atoi(argv[i + 1]);
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr,
                     "usage: dictprobe EXE [--data-limit MIB] [--command-timeout SECONDS]\n");
        return 2;
    }
    QApplication qtApplication(argc, argv);
    TApplication application(QString::fromLocal8Bit(argv[1]));
    application.errorPresenter = [](const QString&, const QString& text) { Print("box", text); };
    application.urlOpener = [](const QString&) {};
    TForm1 form;
    if (commandTimeout > 0)
        form.ADOQuery1->SetCommandTimeout(commandTimeout);
    if (dataLimit >= 0)
        LimitData(dataLimit);
    application.HandleEvent([&] { form.FormCreate(&form); });
    int keywords = 0;
    for (int c = 0; c < form.TreeView1->TopLevelCount(); ++c)
        keywords += form.TreeView1->TopLevel(c)->Count();
    std::printf("tree %d %d\n", form.TreeView1->TopLevelCount(), keywords);
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        if (line.rfind("click ", 0) != 0)
            continue;
        const QString keyword = QString::fromUtf8(line.substr(6));
        if (TTreeNode* node = Find(form.TreeView1, keyword)) {
            form.TreeView1->Select(node);
            application.HandleEvent([&] { form.TreeView1Click(form.TreeView1); });
        } else {
            Print("box", QStringLiteral("dictprobe: no node ") + keyword);
        }
        Print("pane", form.RichEdit1->toPlainText());
    }
    return 0;
}
