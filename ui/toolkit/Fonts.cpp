#include "Fonts.h"

namespace kalvero {

namespace {

QFont PixelFont(const char* family, int pixelHeight) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    // Without hinting the glyphs keep their design widths, which the layout relies on.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QFont ArialFont(int pixelHeight) {
    return PixelFont(ArialFamily, pixelHeight);
}

QFont WindowDefaultFont() {
    return PixelFont(WindowDefaultFamily, 11);
}

} // namespace kalvero
