// bench_click: the lookup of a clicked keyword (the interpretation query and the pane's
// update), timed over keywords spread through the whole catalogue.
//   bench_click   (with data/somra.dat beside this executable)
#include "Unit1.h"
#include "platform/app/application.h"
#include "platform/widgets/treeview.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication Application;
    TForm1 form;
    Application.HandleEvent([&] { form.FormCreate(&form); });
    std::vector<TTreeNode*> keywords;
    for (int c = 0; c < form.TreeView1->TopLevelCount(); ++c)
        for (int k = 0; k < form.TreeView1->TopLevel(c)->Count(); ++k)
            keywords.push_back(form.TreeView1->TopLevel(c)->Child(k));
    if (keywords.empty())
        return 1;
    const std::size_t clicks = 2000;
    std::vector<double> micros;
    for (std::size_t i = 0; i < clicks; ++i) {
        form.TreeView1->Select(keywords[(i * 7919) % keywords.size()]);
        QElapsedTimer timer;
        timer.start();
        Application.HandleEvent([&] { form.TreeView1Click(form.TreeView1); });
        micros.push_back(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%.1f %.1f\n", micros[clicks / 2], micros[clicks * 99 / 100]);
    return 0;
}
