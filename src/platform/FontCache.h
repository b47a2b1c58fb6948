#pragma once

#include <QFont>
#include <QString>

namespace orv {

// The font a drawing surface selects for a face and a height: a positive
// height is the cell (ascent + descent) in pixels, a negative one the
// character height, 0 the default. Faces a Linux desktop lacks stand in by a
// metric-compatible sans. Any thread; each request is worked out once.
QFont CellFont(const QString& face, int height);

} // namespace orv
