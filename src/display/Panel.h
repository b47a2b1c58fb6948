#pragma once

#include "platform/Dc.h"

namespace orv {

// Background of the main window and of every display control.
inline constexpr COLORREF kPanelColour = RGB(10, 50, 100);

} // namespace orv
