// The progress bar's fore colours and the sink through which the cipher reports its phases.
#pragma once

#include <functional>

namespace kalvero {

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour Black{0, 0, 0};
inline constexpr Colour Red{255, 0, 0};
inline constexpr Colour Maroon{128, 0, 0};
inline constexpr Colour Grey{128, 128, 128};
inline constexpr Colour Silver{192, 192, 192};

// Receives each phase colour as the keystream generator reaches it.
using ColourSink = std::function<void(const Colour&)>;

} // namespace kalvero
