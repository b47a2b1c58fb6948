/*
 * Shows one centred line of white text. SetText stores a changed text and schedules a repaint.
 * paintEvent draws it through Render on an offscreen context at the widget's zoom.
 */
#include "TextLabel.h"

#include "OffscreenDC.h"
#include "Panel.h"
#include "platform/DialogUnits.h"

#include <QPaintEvent>

namespace orv {

CTextLabel::CTextLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTextLabel::SetText(const QString& text) {
    // An equal text causes no repaint.
    if (text != m_strText) {
        m_strText = text;
        update();
    }
}

void CTextLabel::Render(Dc& target, const Rect& r) const {
    target.SetBkColor(kPanelColour);
    COffscreenDC dc(&target, &r);
    const int saved = dc.SaveDC();
    dc.SetTextColor(RGB(255, 255, 255));
    const Font font(QStringLiteral("QuarterMain"), 16);
    dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    // TA_CENTER puts the middle of the text at the rectangle's middle x, one pixel below its top.
    dc.TextOut(r.left + r.Width() / 2, r.top + 1, m_strText);
    dc.RestoreDC(saved);
}

void CTextLabel::paintEvent(QPaintEvent* event) {
    Dc dc(this, event->region());
    Render(dc, ZoomedClient(dc, size(), ZoomPercentOf(this)));
}

} // namespace orv
