/*
 * Draws the icon and the emblem in code. Both are painted as 32-bit images and turned into indexed
 * ones as the last step, because QPainter cannot paint on an indexed image. The icon gets a fixed
 * palette, the emblem one collected from its own pixels, and the larger icons are enlarged from
 * the small one.
 */
#include "ProductArt.h"

#include "PixelFont.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace kalvero {

namespace {

constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Maroon = qRgb(128, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);

// The sixteen colours of a classic 4-bit display.
const QList<QRgb>& SixteenColours() {
    static const QList<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return colours;
}

// The distinct colours of `image`, which the caller has kept to at most 256.
QList<QRgb> ColoursOf(const QImage& image) {
    QList<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!colours.contains(pixel)) {
                colours.append(pixel);
            }
        }
    }
    return colours;
}

QRgb Blend(QRgb from, QRgb to, double share) {
    // Adding 0.5 before the cast rounds to the nearest value, as the result is not negative for
    // shares from 0 to 1: from 255 to 128 at one third is 212.67, which gives 213.
    const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
    return qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)),
                mix(qBlue(from), qBlue(to)));
}

// A colour along the phases red, maroon, black, grey, silver; `position` runs from 0 to 1.
QRgb PhaseColour(double position) {
    static constexpr std::array<QRgb, 5> stops = {Red, Maroon, qRgb(0, 0, 0), qRgb(128, 128, 128),
                                                  qRgb(192, 192, 192)};
    const double scaled = std::clamp(position, 0.0, 1.0) * (stops.size() - 1);
    // Capped at the last pair of stops: position 1 scales to 4, and index 4 would have no stop
    // after it. Index 3 with share 1 gives silver itself.
    const auto index = std::min(static_cast<std::size_t>(scaled), stops.size() - 2);
    return Blend(stops[index], stops[index + 1], scaled - static_cast<double>(index));
}

} // namespace

QImage MakeIcon() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(White);
    {
        // The block ends this painter before DrawPixelText opens its own; an image takes only one
        // active painter at a time.
        QPainter painter(&image);
        painter.setPen(QColor(Red));
        // A one-pixel outline reaches one pixel past the given width and height, so 31 frames the
        // full 32.
        painter.drawRect(0, 0, 31, 31);
        painter.fillRect(4, 25, 24, 2, QColor(Maroon));
    }
    const QString name = QStringLiteral("KALVERO");
    DrawPixelText(image, (32 - PixelTextWidth(name, 1)) / 2, 6, name, 1, QColor(Red));
    const QString year = QStringLiteral("2000");
    DrawPixelText(image, (32 - PixelTextWidth(year, 1)) / 2, 14, year, 1, QColor(Red));
    // Red, maroon and white are in the palette and nothing was smoothed, so the conversion changes
    // no pixel.
    return image.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
}

std::vector<QImage> MakeIconSizes() {
    const QImage icon = MakeIcon();
    std::vector<QImage> sizes;
    // The factors must stay whole for the unsmoothed scaling to turn each pixel into an equal
    // square.
    for (const int factor : {1, 2, 4, 8}) {
        const int size = icon.width() * factor;
        sizes.push_back(icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    return sizes;
}

QImage MakeEmblem() {
    constexpr int width = 124;
    constexpr int height = 122;
    constexpr int cells = 7;
    constexpr int cell = 12;
    constexpr int pitch = cell + 2;
    // The last column has no gap after it, so the matrix is 7 * 14 - 2 = 96 wide and starts at 14.
    constexpr int left = (width - (cells * pitch - 2)) / 2;
    constexpr int top = 6;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(White);
    {
        QPainter painter(&image);
        for (int column = 0; column < cells; ++column) {
            // Even columns turn down, odd ones up, each a step further than the one before.
            const int turn = (column % 2 == 0 ? 1 : -1) * (column + 1);
            for (int row = 0; row < cells; ++row) {
                // % keeps the sign in C++, so 7 is added: row 0 in column 2 turns by 3, and -3
                // becomes 4. Column 6 turns by a full 7 and looks unturned.
                const int from = ((row - turn) % cells + cells) % cells;
                // Both terms run from 0 to 6, so the position takes at most 13 values, and with
                // the white ground the palette stays far below 256.
                const double position = (from + column) / double(2 * (cells - 1));
                painter.fillRect(left + column * pitch, top + row * pitch, cell, cell,
                                 QColor(PhaseColour(position)));
            }
        }
    }
    const QString name = QStringLiteral("KALVERO");
    DrawPixelText(image, (width - PixelTextWidth(name, 2)) / 2, top + cells * pitch + 4, name, 2,
                  QColor(Red));
    return image.convertToFormat(QImage::Format_Indexed8, ColoursOf(image), Qt::ThresholdDither);
}

} // namespace kalvero
