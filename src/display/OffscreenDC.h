#pragma once

#include "platform/Dc.h"

namespace orv {

// Sends one paint's drawing to a bitmap the size of the painted area, filled
// with the target's background colour, and copies it to the target in one
// block when destroyed, so that a repaint never flickers. A printing target is
// drawn on directly. The target's pen, brush and font are put back at the end.
class COffscreenDC : public Dc {
public:
    // Without an area the target's clip box is painted.
    explicit COffscreenDC(Dc* pDC, const Rect* pRect = nullptr);
    ~COffscreenDC() override;
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

private:
    Bitmap m_bitmap;
    Bitmap* m_oldBitmap = nullptr;
    Dc* m_pDC;
    Rect m_rect;
    bool m_bMemDC;
    Pen m_oldPen;
    Brush m_oldBrush;
    Font m_oldFont;
};

} // namespace orv
