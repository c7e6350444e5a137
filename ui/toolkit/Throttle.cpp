/*
 * Compares the clock's time with that of the last admitted request.
 */
#include "Throttle.h"

namespace kalvero {

Throttle::Throttle(std::chrono::nanoseconds interval, Clock clock) : interval_(interval) {
    SetClock(std::move(clock));
}

void Throttle::SetClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
    last_.reset();
}

bool Throttle::Admit() {
    const auto now = clock_();
    // At 16 ms, after an admission at 0, a request at 15 is refused and one at 16 passes; refusals
    // leave last_ unchanged.
    if (last_ && now - *last_ < interval_) {
        return false;
    }
    last_ = now;
    return true;
}

} // namespace kalvero
