// The fonts of the window's design, mapped to metric-compatible fonts present on Linux.
#pragma once

#include <QFont>

namespace kalvero {

// The family that stands in for Arial: same advance widths, so texts fit as designed.
inline constexpr const char* ArialFamily = "Liberation Sans";
// The window's default font has no metric twin; the Arial stand-in is closest in size.
inline constexpr const char* WindowDefaultFamily = "Liberation Sans";

// `pixelHeight` is the character height in pixels (the em size, without internal leading).
QFont ArialFont(int pixelHeight);
// The window's default font: character height 11 pixels.
QFont WindowDefaultFont();

} // namespace kalvero
