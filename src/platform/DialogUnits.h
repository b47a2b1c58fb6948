#pragma once

#include <QRect>

namespace orv {

// Dialog templates are laid out in dialog units of an 8-point dialog font at
// 96 dpi: 6/4 pixels per horizontal unit and 13/8 pixels per vertical unit.
constexpr int DluToPxX(int x) {
    return (x * 6) / 4;
}
constexpr int DluToPxY(int y) {
    return (y * 13) / 8;
}
inline QRect DluRect(int left, int top, int width, int height) {
    const int l = DluToPxX(left);
    const int t = DluToPxY(top);
    return {l, t, DluToPxX(left + width) - l, DluToPxY(top + height) - t};
}

} // namespace orv
