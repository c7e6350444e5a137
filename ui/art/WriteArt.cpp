// Build helper: writes the program's icon for the desktop's icon theme, at 32 × 32 pixels and
// scaled by whole factors, pixel for pixel, so the pixel art stays sharp at every size.
#include "ProductArt.h"

#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kalvero-art THEME-FOLDER ICON-NAME\n"
                   "writes THEME-FOLDER/NxN/apps/ICON-NAME.png for N = 32, 64, 128, 256\n",
                   stderr);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QImage icon = kalvero::MakeIcon();
    for (const int factor : {1, 2, 4, 8}) {
        const int size = icon.width() * factor;
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        const QImage scaled =
            icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!QDir().mkpath(folder) || !scaled.save(file, "PNG")) {
            std::fprintf(stderr, "kalvero-art: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
