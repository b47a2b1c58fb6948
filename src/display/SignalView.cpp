/*
 * Draws one strip of the tuner's signal display. SetData copies samples from the capture thread
 * into the strip's own array under the shared buffer mutex, but only while the owner's tuner flag
 * is set, and then asks for a repaint. paintEvent zooms the context and Render draws the axes, the
 * caption and a polyline through values 12 to 191 on an offscreen context. PointX spaces values
 * two pixels apart, starting 10 pixels in. PointY places each value by its log magnitude about a
 * baseline 10·k pixels below mid-height, where k is 3 on the Frequency strip and 1 otherwise.
 */
#include "SignalView.h"

#include "OffscreenDC.h"
#include "Panel.h"
#include "platform/DialogUnits.h"

#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace orv {

CSignalView::CSignalView(QWidget* parent)
    : QWidget(parent), m_hBufferMutex(std::make_shared<std::mutex>()) {
    // Tells Qt the widget paints all of its own pixels, so Qt skips erasing the background before
    // paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSignalView::SetBufferMutex(std::shared_ptr<std::mutex> mutex) {
    // A null mutex is ignored and the constructor's own mutex stays, so SetData always has
    // something to lock.
    if (mutex != nullptr) {
        m_hBufferMutex = std::move(mutex);
    }
}

void CSignalView::SetCaption(const QString& caption) {
    m_strCaption = caption;
    update();
}

void CSignalView::SetData(const double* source, int count) {
    // Without a source or a set flag, the old values stay and only the repaint happens. The count
    // is clamped to 0..1024: 2000 copies 1024 values, -5 copies none, and slots past n keep their
    // earlier values.
    if (source != nullptr && m_pTunerOn != nullptr && m_pTunerOn->load() != 0) {
        const auto n = static_cast<std::size_t>(std::clamp(count, 0, kValues));
        std::lock_guard lock(*m_hBufferMutex);
        std::copy_n(source, n, m_Data.begin());
    }
    update();
}

int CSignalView::ScaleFactor() const {
    return m_strCaption == QLatin1String("Frequency") ? 3 : 1;
}

int CSignalView::PointY(const Rect& r, double v, int k) {
    const int h = r.Height();
    // Zero goes to the baseline, which avoids log(0). Worked example with top 0, height 70 and k
    // 1: v = 100 gives m = 4.6, mi = 4, baseline 45, so y = 41; v = -100 gives y = 49.
    double m = v == 0.0 ? 0.0 : k * std::log(std::abs(v));
    // Infinite or undefined values would not convert to a pixel; they are
    // drawn far off the strip, where the clip cuts them.
    if (std::isnan(m)) {
        m = 0.0;
    }
    // The clamp keeps the huge results of infinite values inside int before the truncating cast.
    const int mi = static_cast<int>(std::clamp(m, -100000.0, 100000.0));
    const int baseline = r.top + h / 2 + 10 * k;
    return v >= 0 ? baseline - mi : baseline + mi;
}

void CSignalView::Render(Dc& target, const Rect& r) const {
    target.SetBkColor(kPanelColour);
    COffscreenDC dc(&target, &r);
    const int saved = dc.SaveDC();
    const int h = r.Height();

    const Pen axisPen(PS_SOLID, 1, RGB(100, 100, 100));
    dc.SelectObject(axisPen);
    dc.MoveTo(r.left + 2, r.bottom - 1);
    dc.LineTo(r.left + 2, r.top);
    dc.MoveTo(r.left + 2, r.bottom - 1);
    dc.LineTo(r.right - 2, r.bottom - 1);

    const Font font(QStringLiteral("QuarterMain"), 14);
    dc.SelectObject(font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(r.left + 4, r.top, m_strCaption);

    const int k = ScaleFactor();
    const Pen tracePen(PS_SOLID, 1, RGB(255, 255, 255));
    dc.SelectObject(tracePen);
    // Starts at PointX's x for the first value and at about the baseline, so the first segment
    // rises from there.
    dc.MoveTo(r.left + 10, r.bottom - h / 2 + 10 * k);
    // Draws 180 values, which span 360 pixels starting at r.left + 10.
    for (int i = kFirst; i < kEnd; ++i) {
        dc.LineTo(PointX(r, i), PointY(r, m_Data[static_cast<std::size_t>(i)], k));
    }
    dc.RestoreDC(saved);
}

void CSignalView::paintEvent(QPaintEvent* event) {
    Dc dc(this, event->region());
    Render(dc, ZoomedClient(dc, size(), ZoomPercentOf(this)));
}

} // namespace orv
