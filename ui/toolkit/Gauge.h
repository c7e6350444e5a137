// A horizontal progress gauge: a bar in the fore colour over the background, a single border,
// and the percentage written in its middle, black on light and white on dark ground.
#pragma once

#include "ImmediateRedraw.h"

#include <QColor>
#include <QProgressBar>

namespace kalvero {

// A progress bar from 0 to 100, to screen readers too, that paints itself at once when what it
// shows changes instead of waiting for the event loop, but not more often than the display.
class Gauge : public QProgressBar {
  public:
    explicit Gauge(QWidget* parent);

    // Kept within 0..100, where setValue would ignore it; repaints at once when the percentage
    // shown changes.
    void SetProgress(int progress);
    QColor ForeColor() const { return foreColor_; }
    // Repaints at once when the colour changes.
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);

    // What the last paint put on the screen.
    int DrawnProgress() const { return drawnProgress_; }
    QColor DrawnForeColor() const { return drawnForeColor_; }
    // Paints at once whatever change is still waiting for the event loop.
    void FlushRedraw() { redraw_.Flush(); }
    void SetRedrawClock(Throttle::Clock clock) { redraw_.SetClock(std::move(clock)); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor foreColor_ = Qt::black;
    QColor backColor_ = Qt::white;
    int drawnProgress_ = -1;
    QColor drawnForeColor_;
    ImmediateRedraw redraw_{*this};
};

} // namespace kalvero
