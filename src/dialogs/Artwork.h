#pragma once

#include <QImage>

namespace orv {

// The program's pictures are drawn here and saved under res/ by the
// orv_make_artwork tool, so they can be redrawn rather than hand-edited.

inline constexpr int kBulbWidth = 40;
inline constexpr int kBulbHeight = 53;

// A lit yellow light bulb with rays on white, in the 16 basic colours.
QImage PaintLightBulb();

// The application icon: a tuning needle over its dial on the panel blue.
QImage PaintAppIcon(int size);

} // namespace orv
