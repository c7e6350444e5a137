// Repaints a control at once when what it shows changes, but not more often than the display
// refreshes: a change within the same frame is painted when the frame is over (by the event
// loop) or by Flush, whichever comes first.
#pragma once

#include "Throttle.h"

#include <QTimer>

class QWidget;

namespace kalvero {

class ImmediateRedraw {
  public:
    explicit ImmediateRedraw(QWidget& control);

    // What the control shows has changed.
    void Changed();
    // Sets what the control shows, `shown`, to `value`; only a real change is painted.
    template <typename T> void Set(T& shown, const T& value) {
        if (shown != value) {
            shown = value;
            Changed();
        }
    }
    // Paints a change that was held back, at once.
    void Flush();
    // To be called from the control's paint event.
    void Painted();
    void SetClock(Throttle::Clock clock) { throttle_.SetClock(std::move(clock)); }

  private:
    void PaintNow();

    QWidget& control_;
    Throttle throttle_{DisplayFrame};
    QTimer frameEnd_;
    bool pending_ = false;
};

} // namespace kalvero
