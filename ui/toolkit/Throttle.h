// Lets an action through at most once per interval; the first request always passes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace kalvero {

class Throttle {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // An empty clock means the steady clock.
    explicit Throttle(std::chrono::nanoseconds interval, Clock clock = {});

    // True when the interval has passed since the last request that was let through.
    bool Admit();
    // Forgets the last admission, so that the next request passes.
    void Reset() { last_.reset(); }
    void SetClock(Clock clock);

  private:
    std::chrono::nanoseconds interval_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// About one frame of a 60 Hz display: immediate repaints are not made more often than this.
inline constexpr std::chrono::milliseconds DisplayFrame{16};

} // namespace kalvero
