// The icon theme's pictures: the program icon at 32 pixels, and at 64, 128 and 256 pixels the
// same pixel art with every pixel a square of 2, 4 or 8, so no size is blurred.
#include "ProductArt.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace {

QImage ThemeIcon(int size) {
    return QImage(QStringLiteral("%1/%2x%2/apps/%3.png")
                      .arg(QString::fromUtf8(KALVERO_ICON_THEME))
                      .arg(size)
                      .arg(QString::fromUtf8(KALVERO_DESKTOP_ID)));
}

TEST(IconTheme, EverySizeIsTheSmallIconScaledByAWholeFactor) {
    const QImage small = kalvero::MakeIcon().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(small.size(), QSize(32, 32));
    for (const int size : {32, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage icon = ThemeIcon(size).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(icon.size(), QSize(size, size));
        const int factor = size / small.width();
        int wrong = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                wrong += icon.pixel(x, y) != small.pixel(x / factor, y / factor);
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the 32-pixel icon";
    }
}

} // namespace
