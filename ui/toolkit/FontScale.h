// A form laid out in fixed pixels follows the user's font size: it grows by the desktop text's
// size over the usual one, as the whole form would under the toolkit's scale factor.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace kalvero {

// The usual desktop text, in pixels: 9 pt at 96 dots per inch, which the toolkit takes where no
// desktop sets a font. The form's look is drawn for it.
inline constexpr double UsualTextPixels = 12.0;

// How much larger than the usual text `desktop` is at `dotsPerInch`; never below 1, so a
// smaller desktop font leaves the form as drawn.
double FontScale(const QFont& desktop, double dotsPerInch);
// The application's font on the primary screen.
double DesktopFontScale();
// `wanted`, or less so that `design` grown by it still fits into `available`; never below 1.
double FittingScale(double wanted, QSize design, QSize available);

// `place` grown by `factor` as the form's controls grow: by its edges, so that places that
// touch keep touching.
QRect ScaledPlace(const QRect& place, double factor);

// Grows `form` by `factor`: its size, each control's place and size, each font set in pixels,
// each picture; a wrapped text gets the height its lines need.
void ScaleForm(QWidget& form, double factor);

} // namespace kalvero
