// The program's own pictures: the icon and the emblem of the information panel.
#pragma once

#include <QImage>

namespace kalvero {

// 32 × 32 pixels in 16 colours: the product name in red on white.
QImage MakeIcon();
// 124 × 122 pixels in at most 256 colours: a matrix whose columns are turned in alternating
// directions, in the colours of the progress bar's phases, over the product name.
QImage MakeEmblem();

} // namespace kalvero
