// Redraws the program's pictures into a resource folder:
//   orv_make_artwork <res folder>
#include "dialogs/Artwork.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Made before anything else, since Qt's painting classes expect an application object to
    // exist.
    QGuiApplication app(argc, argv);
    // Exactly one argument, the res folder; a usage error exits with 2 and a failed write with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <res folder>\n", argv[0]);
        return 2;
    }
    const QDir res(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the res folder and icons below it together, and succeeds if they already
    // exist.
    if (!res.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot create %s/icons\n", argv[1]);
        return 1;
    }
    bool ok = orv::PaintLightBulb().save(res.filePath(QStringLiteral("bulb.png")));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // The save is the left operand so it always runs: if the 16-pixel icon fails, ok turns
        // false but sizes 22 to 256 are still written.
        ok = orv::PaintAppIcon(size).save(
                 res.filePath(QStringLiteral("icons/orvandel-%1.png").arg(size))) &&
             ok;
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
