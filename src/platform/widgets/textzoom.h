// Lets the reader make the text of a window's reading controls larger or smaller: Ctrl+plus
// (or Ctrl+=), Ctrl+minus and Ctrl+0 anywhere in the window, and Ctrl+wheel over one of the
// controls, in steps from 80% to 300% of their fonts' designed sizes. Only the fonts change;
// the controls keep their places and sizes.
//
// The zoom is kept in the user's settings (QSettings: a file under ~/.config on Linux, the
// registry on Windows), read once when the window is built and written only when the reader
// changes it. A setting that is absent, unreadable or not one of the steps means 100%.
#pragma once

#include <QFont>
#include <QObject>

#include <vector>

class QWidget;

class TTextZoom : public QObject {
public:
    // The zoom steps, in percent of the designed sizes.
    static constexpr int Steps[] = {80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

    // Takes its keys in `window`, and reads the remembered zoom.
    explicit TTextZoom(QWidget* window);

    // Zooms `control`'s font, which is set in pixels: its font now is the one at 100%.
    void Add(QWidget* control);
    int Percent() const { return percent_; }
    // One step larger (1) or smaller (-1), or back to 100% (0); remembered when it changed.
    void Step(int direction);

    // The remembered zoom, or 100.
    static int Remembered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    struct Control {
        QWidget* widget;
        QWidget* viewport; // where the wheel turns over it
        QFont designed;    // at 100%
    };
    std::vector<Control> controls_;
    int percent_ = 100;
    int wheel_ = 0; // wheel turn not yet a whole step, in eighths of a degree
};
