#pragma once

#include <QRect>
#include <QVariant>
#include <QWidget>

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

// The window zoom: every pixel figure of a 100 % layout times percent / 100.
// Edges are scaled, not sizes, so neighbouring controls keep touching.
constexpr int kZoomMin = 100;
constexpr int kZoomMax = 200;
constexpr int ZoomPx(int px, int percent) {
    return (px * percent + (px >= 0 ? 50 : -50)) / 100;
}
inline QRect ZoomRect(const QRect& r, int percent) {
    const int l = ZoomPx(r.x(), percent);
    const int t = ZoomPx(r.y(), percent);
    return {l, t, ZoomPx(r.x() + r.width(), percent) - l, ZoomPx(r.y() + r.height(), percent) - t};
}

// The zoom of the window a control sits in, kept as a property of that
// window; 100 for a control on its own.
inline constexpr char kZoomProperty[] = "orvZoomPercent";
inline int ZoomPercentOf(const QWidget* w) {
    if (w == nullptr) {
        return 100;
    }
    const QVariant v = w->window()->property(kZoomProperty);
    const int percent = v.isValid() ? v.toInt() : 100;
    return percent >= kZoomMin && percent <= kZoomMax ? percent : 100;
}

} // namespace orv
