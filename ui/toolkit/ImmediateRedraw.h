// Repaints a control at once when what it shows changes, but not more often than the display
// refreshes; a change held back is painted by the event loop or by Flush.
#pragma once

#include "Throttle.h"

class QWidget;

namespace kalvero {

class ImmediateRedraw {
  public:
    explicit ImmediateRedraw(QWidget& control) : control_(control) {}

    // What the control shows has changed.
    void Changed();
    // Paints a change that was held back, at once.
    void Flush();
    // To be called from the control's paint event.
    void Painted() { pending_ = false; }
    bool Pending() const { return pending_; }
    void SetClock(Throttle::Clock clock) { throttle_.SetClock(std::move(clock)); }

  private:
    QWidget& control_;
    Throttle throttle_{DisplayFrame};
    bool pending_ = false;
};

} // namespace kalvero
