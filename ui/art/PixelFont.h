// A small pixel font for the icon and the emblem: upper-case letters 3 × 5, digits 5 × 7.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace kalvero {

// The width in pixels of `text` at `scale`, one blank column between characters.
int PixelTextWidth(const QString& text, int scale);
// Draws `text` with its top-left corner at x, y; characters it lacks are left blank.
void DrawPixelText(QImage& image, int x, int y, const QString& text, int scale,
                   const QColor& color);

} // namespace kalvero
