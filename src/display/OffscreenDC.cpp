/*
 * Points one paint at a buffer. The constructor picks the surface: a printing target is drawn on
 * directly, any other gets a memory bitmap whose mapping mode, extents and origin match the
 * target's so logical coordinates carry over; the area is then filled with the target's background
 * colour. The destructor copies the bitmap back in one block and restores the target's saved pen,
 * brush and font.
 */
#include "OffscreenDC.h"

#include <cstdlib>

namespace orv {

COffscreenDC::COffscreenDC(Dc* pDC, const Rect* pRect)
    : Dc(pDC->IsPrinting() ? ShareImpl(*pDC) : MemoryImpl()), m_pDC(pDC),
      m_bMemDC(!pDC->IsPrinting()), m_oldPen(pDC->GetCurrentPen()),
      m_oldBrush(pDC->GetCurrentBrush()), m_oldFont(pDC->GetCurrentFont()) {
    // A null rectangle means the target's clip box.
    m_rect = pRect != nullptr ? *pRect : pDC->GetClipBox();
    if (m_bMemDC) {
        const Rect device = pDC->LPtoDP(m_rect);
        // An empty area leaves the 1x1 default bitmap in place and copies nothing.
        if (m_bitmap.CreateCompatibleBitmap(*pDC, std::abs(device.Width()),
                                            std::abs(device.Height()))) {
            m_oldBitmap = SelectObject(&m_bitmap);
        }
        SetMapMode(pDC->GetMapMode());
        SetWindowExt(pDC->GetWindowExt().width(), pDC->GetWindowExt().height());
        SetViewportExt(pDC->GetViewportExt().width(), pDC->GetViewportExt().height());
        // Rectangles may run upwards in a mapping mode whose y axis grows up.
        SetWindowOrg(device.Width() >= 0 ? m_rect.left : m_rect.right,
                     device.Height() >= 0 ? m_rect.top : m_rect.bottom);
    }
    FillSolidRect(m_rect, pDC->GetBkColor());
}

COffscreenDC::~COffscreenDC() {
    // Nothing is copied when the bitmap could not be made, as for an empty area.
    if (m_bMemDC && m_oldBitmap != nullptr) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left,
                      m_rect.top, SRCCOPY);
        SelectObject(m_oldBitmap);
    }
    m_pDC->SelectObject(m_oldPen);
    m_pDC->SelectObject(m_oldBrush);
    m_pDC->SelectObject(m_oldFont);
}

} // namespace orv
