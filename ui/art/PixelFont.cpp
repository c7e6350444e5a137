/*
 * Draws short texts from a built-in table of bitmaps, so that the pictures depend on no installed
 * font. Callers measure a text first to centre it and then draw it; both functions must advance by
 * the same amount per character, or the centring is off.
 */
#include "PixelFont.h"

#include <QPainter>
#include <array>
#include <string_view>

namespace kalvero {

namespace {

// Drawing goes by the length of each row, the advance by `width`, so the two must agree. Rows left
// out are empty and draw nothing.
struct Glyph {
    char character;
    int width;
    std::array<std::string_view, 7> rows; // '#' is ink; letters use the first five rows
};

constexpr std::array<Glyph, 10> Glyphs = {{
    {'A', 3, {".#.", "#.#", "###", "#.#", "#.#"}},
    {'E', 3, {"###", "#..", "##.", "#..", "###"}},
    {'K', 3, {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', 3, {"#..", "#..", "#..", "#..", "###"}},
    {'O', 3, {".#.", "#.#", "#.#", "#.#", ".#."}},
    {'R', 3, {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'V', 3, {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'0', 5, {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'2', 5, {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {' ', 2, {}},
}};

// Case counts: 'a' is not found and yields null, which callers treat as a blank three columns
// wide.
const Glyph* Find(QChar character) {
    for (const Glyph& glyph : Glyphs) {
        if (QChar(glyph.character) == character) {
            return &glyph;
        }
    }
    return nullptr;
}

} // namespace

int PixelTextWidth(const QString& text, int scale) {
    int width = 0;
    for (const QChar character : text) {
        const Glyph* glyph = Find(character);
        width += ((glyph ? glyph->width : 3) + 1) * scale;
    }
    // The last character has no gap after it: "2000" at scale 1 is 4 * 6 - 1 = 23. Without the
    // test an empty text would come out negative.
    return text.isEmpty() ? 0 : width - scale;
}

void DrawPixelText(QImage& image, int x, int y, const QString& text, int scale,
                   const QColor& color) {
    QPainter painter(&image);
    for (const QChar character : text) {
        const Glyph* glyph = Find(character);
        if (glyph) {
            for (int row = 0; row < static_cast<int>(glyph->rows.size()); ++row) {
                const std::string_view line = glyph->rows[row];
                for (int column = 0; column < static_cast<int>(line.size()); ++column) {
                    if (line[column] == '#') {
                        painter.fillRect(x + column * scale, y + row * scale, scale, scale, color);
                    }
                }
            }
        }
        x += ((glyph ? glyph->width : 3) + 1) * scale;
    }
}

} // namespace kalvero
