#pragma once

#include "platform/Dc.h"

namespace orv {

// Background of the main window and of every display control.
inline constexpr COLORREF kPanelColour = RGB(10, 50, 100);
// The keyboard focus on self-drawn controls: plain on the panel and on black.
inline constexpr COLORREF kFocusColour = RGB(255, 210, 0);

// Sets dc up to draw a 100 % picture onto a device area of deviceSize zoomed
// by percent, and returns the rectangle to draw it in. At 100 % the mapping
// stays as it is.
inline Rect ZoomedClient(Dc& dc, QSize deviceSize, int percent) {
    if (percent == 100) {
        return {0, 0, deviceSize.width(), deviceSize.height()};
    }
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(percent, percent);
    // Rounded up so the picture covers every device pixel.
    return {0, 0, (deviceSize.width() * 100 + percent - 1) / percent,
            (deviceSize.height() * 100 + percent - 1) / percent};
}

} // namespace orv
