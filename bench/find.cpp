// bench_find: the find field at work, keystroke by keystroke: typing into it (matching,
// selecting, expanding the category, scrolling, then painting), over the catalogue of
// data/somra.dat beside this executable. The first keystroke of the first search, which
// also reads the pinyin table and prepares the keywords, is reported apart.
//   bench_find   prints: first-use ms, median µs, 99th percentile µs, keystrokes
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

// Sends one keystroke or one committed character to `target` and waits until it is drawn;
// returns the time it took in microseconds.
double Keystroke(QWidget* target, QChar c) {
    QElapsedTimer timer;
    timer.start();
    if (c.unicode() < 128) {
        const int key = c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - u'a')
                                     : Qt::Key_0 + (c.unicode() - u'0');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    } else { // as an input method commits it
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(target, &commit);
    }
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1000.0;
}

void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication Application;
    TForm1 form;
    Application.HandleEvent([&] { form.FormCreate(&form); });
    form.show();
    QApplication::processEvents();
    // Searches as people type them: pinyin, initials, Chinese text, Latin text, no match.
    const QStringList searches{QStringLiteral("guanjianzi1999"),
                               QStringLiteral("gjz"),
                               QStringLiteral("关键字7"),
                               QStringLiteral("shechanshen"),
                               QStringLiteral("zhang"),
                               QStringLiteral("mengjian"),
                               QStringLiteral("xyz"),
                               QStringLiteral("lvse"),
                               QStringLiteral("guancai")};
    double firstUse = -1;
    std::vector<double> micros;
    for (int round = 0; round < 5; ++round)
        for (const QString& search : searches) {
            form.Find1->Open(QString()); // as Ctrl+F does
            for (QChar c : search) {
                const double time = Keystroke(form.Find1->Edit(), c);
                if (firstUse < 0)
                    firstUse = time;
                else
                    micros.push_back(time);
            }
            Press(form.Find1->Edit(), Qt::Key_Escape);
        }
    if (micros.empty())
        return 1;
    std::sort(micros.begin(), micros.end());
    std::printf("%.1f %.1f %.1f %zu\n", firstUse / 1000, micros[micros.size() / 2],
                micros[micros.size() * 99 / 100], micros.size());
    return 0;
}
