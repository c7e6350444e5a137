// Build helper: writes the program's icon as a PNG file for the desktop's icon theme.
#include "ProductArt.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kalvero-art ICON.png\n", stderr);
        return 2;
    }
    if (!kalvero::MakeIcon().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kalvero-art: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
