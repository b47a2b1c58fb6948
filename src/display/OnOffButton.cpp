/*
 * Draws a two-state switch as a sunken well with a sliding coloured block. SetState repaints only
 * when the state changes and can start a click sound without waiting, returning 1 only when
 * PlaySound reports success. A timer started in the constructor polls the cursor every
 * kHoverPeriodMs to set the hover state and the pointing-hand cursor. Render draws in 100 % units
 * into the rectangle paintEvent works out for the window's zoom.
 */
#include "OnOffButton.h"

#include "Panel.h"
#include "platform/DialogUnits.h"
#include "platform/SoundPlayer.h"

#include <QCursor>
#include <QPaintEvent>

#include <algorithm>

namespace orv {

COnOffButton::COnOffButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_timer, &QTimer::timeout, this, &COnOffButton::OnTimer);
    m_timer.start(kHoverPeriodMs);
}

int COnOffButton::SetState(int on, int click) {
    // Any non-zero value counts as on.
    const int state = on != 0 ? 1 : 0;
    if (state != m_bOn) {
        m_bOn = state;
        update();
    }
    if (click != 0) {
        return PlaySound(QStringLiteral(":/res/click.wav"), SND_RESOURCE | SND_ASYNC) ? 1 : 0;
    }
    return 0;
}

// Polling catches a cursor that moves straight from one button onto another
// as well as one that leaves the window.
void COnOffButton::OnTimer() {
    const QPoint p = mapFromGlobal(QCursor::pos());
    // A still cursor costs nothing; the position is in widget coordinates, so a widget that moves
    // under a still cursor counts as a move.
    if (p == m_ptLast) {
        return;
    }
    const bool inside = rect().contains(p);
    if (inside && m_bHover == 0) {
        m_bHover = 1;
        setCursor(Qt::PointingHandCursor);
        update();
    } else if (!inside && m_bHover != 0) {
        m_bHover = 0;
        unsetCursor();
        update();
    }
    m_ptLast = p;
}

Rect COnOffButton::BlockRect(const Rect& r, bool on) {
    Rect block = r;
    block.DeflateRect(5);
    // For a 100-pixel-wide r the well spans 5..95; the block spans 5..75 when on and 25..95 when
    // off.
    block.right -= 20;
    if (!on) {
        block.OffsetRect(20, 0);
    }
    return block;
}

void COnOffButton::Render(Dc& dc, const Rect& rc) const {
    const int saved = dc.SaveDC();
    const COLORREF shadow = FromQRgb(palette().color(QPalette::Dark).rgb());
    const COLORREF highlight = FromQRgb(palette().color(QPalette::Light).rgb());
    // The picture is drawn in 100 % units; a zoomed window's font is not.
    QFont face = font();
    const int zoom = ZoomPercentOf(this);
    if (zoom != 100 && face.pixelSize() > 0) {
        // At zoom 200 a 16-pixel font becomes 8, which comes back to 16 when the picture is
        // enlarged; max keeps the size at least 1.
        face.setPixelSize(std::max(1, face.pixelSize() * 100 / zoom));
    }
    dc.SelectObject(Font(face));
    dc.FillSolidRect(rc, RGB(0, 0, 0));
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.Draw3dRect(rc, shadow, highlight);
    Rect well = rc;
    well.DeflateRect(5);
    dc.Draw3dRect(well, shadow, highlight);
    const Rect block = BlockRect(rc, m_bOn != 0);
    if (m_bOn != 0) {
        dc.FillSolidRect(block, RGB(0, 128, 0));
        dc.SetTextAlign(TA_LEFT);
        // "On" is written right of the block, "Off" left of it, in the part of the well the block
        // leaves free.
        dc.TextOut(block.right + 2, block.top, QStringLiteral("On"));
    } else {
        dc.FillSolidRect(block, RGB(128, 0, 0));
        dc.SetTextAlign(TA_RIGHT);
        dc.TextOut(block.left - 2, block.top, QStringLiteral("Off"));
    }
    // The block's edges are drawn in reverse order from the well's, so it stands raised inside the
    // sunken well.
    dc.Draw3dRect(block, highlight, shadow);
    if (hasFocus()) {
        // The keyboard focus, between the frame and the well.
        Rect ring = rc;
        ring.DeflateRect(2);
        dc.Draw3dRect(ring, kFocusColour, kFocusColour);
    }
    dc.RestoreDC(saved);
}

void COnOffButton::paintEvent(QPaintEvent* event) {
    Dc dc(this, event->region());
    Render(dc, ZoomedClient(dc, size(), ZoomPercentOf(this)));
}

} // namespace orv
