// Build helper: writes the program's icon for the desktop's icon theme at each of its sizes.
#include "ProductArt.h"

#include <QDir>
#include <cstdio>

// Wrong usage ends with 2, a failed write with 1. The folder is named after each picture's own
// width, so a new factor in MakeIconSizes brings its folder along, though the usage text must
// follow by hand.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kalvero-art THEME-FOLDER ICON-NAME\n"
                   "writes THEME-FOLDER/NxN/apps/ICON-NAME.png for N = 32, 64, 128, 256\n",
                   stderr);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const QImage& icon : kalvero::MakeIconSizes()) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(icon.width());
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        // mkpath also succeeds on a folder that exists. The first failure stops the run and leaves
        // the sizes already written.
        if (!QDir().mkpath(folder) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "kalvero-art: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
