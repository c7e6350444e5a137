// The program's own pictures: the icon and the emblem of the information panel.
#pragma once

#include <QImage>
#include <vector>

namespace kalvero {

// 32 × 32 pixels in 16 colours: the product name in red on white.
QImage MakeIcon();
// The icon at the icon theme's sizes, 32, 64, 128 and 256 pixels: each pixel of the small one
// a square of 1, 2, 4 or 8, so that no size is blurred.
std::vector<QImage> MakeIconSizes();
// 124 × 122 pixels in at most 256 colours: a matrix whose columns are turned in alternating
// directions, in the colours of the progress bar's phases, over the product name.
QImage MakeEmblem();

} // namespace kalvero
