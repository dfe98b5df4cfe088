// bench_textfind PHRASE: a search of the interpretations, as the find field runs it when
// PHRASE is committed into it by an input method, over data/somra.dat beside this
// executable. Measures the time to the first text match and to the end of the search (the
// event loop running between its steps, as it does for typing), and the longest time one
// step kept the event loop from the keyboard.
//   prints: first-match ms, all ms, longest step ms, text matches   (medians of 5 rounds)
#include "Unit1.h"
#include "platform/app/application.h"
#include "platform/widgets/findfield.h"

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_textfind PHRASE\n");
        return 2;
    }
    const QString phrase = QString::fromUtf8(argv[1]);
    TApplication Application;
    TForm1 form;
    Application.HandleEvent([&] { form.FormCreate(&form); });
    form.show();
    QApplication::processEvents();
    std::vector<double> firsts, alls, steps;
    int matches = 0;
    for (int round = 0; round < 5; ++round) {
        form.Find1->Open(QString());
        QElapsedTimer clock;
        clock.start();
        QInputMethodEvent commit;
        commit.setCommitString(phrase);
        QApplication::sendEvent(form.Find1->Edit(), &commit);
        double longest = clock.nsecsElapsed() / 1e6; // the first step runs inside the commit
        double first = form.Find1->TextMatches() > 0 ? longest : -1;
        while (form.Find1->Searching()) {
            const qint64 before = clock.nsecsElapsed();
            QApplication::processEvents();
            longest = std::max(longest, (clock.nsecsElapsed() - before) / 1e6);
            if (first < 0 && form.Find1->TextMatches() > 0)
                first = clock.nsecsElapsed() / 1e6;
        }
        alls.push_back(clock.nsecsElapsed() / 1e6);
        firsts.push_back(first);
        steps.push_back(longest);
        matches = form.Find1->TextMatches();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form.Find1->Edit(), &escape);
    }
    std::printf("%.1f %.1f %.1f %d\n", Median(firsts), Median(alls), Median(steps), matches);
    return 0;
}
