/*
 * Draws the analogue tuning meter. SetDeviation stores two clamped cent values and asks for a
 * paint. Each paintEvent reads the owner's range through the stored pointer, trims both values to
 * 110 % of it and chooses antialiasing from the zoom and pixel ratio; Render then draws the fan,
 * the pivot, the scale labels and the two needles into an offscreen buffer. The static geometry
 * helpers take the rectangle and range as arguments and use no widget state. A left press only
 * emits clicked().
 */
#include "NeedleMeter.h"

#include "OffscreenDC.h"
#include "Panel.h"
#include "platform/DialogUnits.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {
// asin(1) is a right angle, so twice it is pi.
const double kPi = 2.0 * std::asin(1.0);
// The needle's length as a share of the control width: 5/14 of a 140-pixel control is 50 pixels.
constexpr double kNeedleFactor = 5.0 / 14.0;
// Labels sit at 0.4 of the width from the pivot line, just beyond the needle tips (5/14 is about
// 0.357).
constexpr double kLabelFactor = 0.4;
} // namespace

CNeedleMeter::CNeedleMeter(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CNeedleMeter::SetDeviation(double coarse, double fine) {
    // A value that is not a number would put the needle anywhere; it shows as no note.
    auto clamp = [](double v) {
        // A NaN lands on the low end, the same -60 a new meter starts with.
        return std::isnan(v) ? -kLimitCents : std::clamp(v, -kLimitCents, kLimitCents);
    };
    m_dCoarseCents = clamp(coarse);
    m_dFineCents = clamp(fine);
    update();
}

void CNeedleMeter::SetRangeSource(const int* pRange) {
    m_pRange = pRange;
    update();
}

int CNeedleMeter::EffectiveRange(int range) {
    // For example 25 stays 25, while 3 and 80 both become 50.
    return range >= 5 && range <= 50 ? range : 50;
}

int CNeedleMeter::Range() const {
    return EffectiveRange(m_pRange != nullptr ? *m_pRange : 50);
}

double CNeedleMeter::ClampToScale(double cents, int range) {
    // Range 50 allows -55..+55, so -80 cents draws at -55.
    const double limit = range * 1.1;
    if (cents > limit) {
        return limit;
    }
    if (-range * 1.1 > cents) {
        return -range * 1.1;
    }
    return cents;
}

QPoint CNeedleMeter::LabelPoint(const Rect& r, double angle) {
    const int w = r.Width();
    const int cx = r.left + w / 2;
    const double a = angle * kPi / 180.0;
    return {cx + static_cast<int>(w * std::cos(a) * kLabelFactor),
            r.bottom - 12 + static_cast<int>(w * std::sin(a) * kLabelFactor)};
}

QPoint CNeedleMeter::NeedleBase(const Rect& r) {
    return {r.left + r.Width() / 2, r.bottom - 6};
}

QPoint CNeedleMeter::NeedleTip(const Rect& r, double cents, int range) {
    const int w = r.Width();
    // The scale factor is a whole number on purpose: ranges that do not divide
    // 50 keep the labels' spacing.
    const double k = 50 / range; // NOLINT(bugprone-integer-division)
    // -90 degrees points straight up, since y grows downwards. Range 20 gives k = 2, so +20 cents
    // turns the needle 40 degrees to the left (angle -130) and -20 cents 40 degrees to the right.
    const double a = (-90.0 - k * cents) * kPi / 180.0;
    const QPoint base = NeedleBase(r);
    return {base.x() + static_cast<int>(w * std::cos(a) * kNeedleFactor),
            base.y() + static_cast<int>(w * std::sin(a) * kNeedleFactor)};
}

void CNeedleMeter::Render(Dc& target, const Rect& r) const {
    target.SetBkColor(kPanelColour);
    COffscreenDC dc(&target, &r);
    const int saved = dc.SaveDC();
    const int cx = r.left + r.Width() / 2;
    dc.SetAntialias(m_bAntialias);

    const Pen whitePen(PS_SOLID, 1, RGB(255, 255, 255));
    const Brush whiteBrush(RGB(255, 255, 255));
    dc.SelectObject(whitePen);
    dc.SelectObject(whiteBrush);
    // The bounding box runs down past the bottom by the control's height, so the ellipse is
    // centred on the bottom edge and only its upper fan shows.
    dc.Pie(r.left, r.top, r.right, 2 * r.bottom - r.top, r.right, r.bottom - 50, r.left,
           r.bottom - 50);

    const Pen blackPen(PS_SOLID, 1, RGB(0, 0, 0));
    const Brush blackBrush(RGB(0, 0, 0));
    dc.SelectObject(blackPen);
    dc.SelectObject(blackBrush);
    // The black pivot disc, centred close to NeedleBase.
    dc.Ellipse(cx - 5, r.bottom - 12, cx + 6, r.bottom - 2);

    dc.SetBkMode(TRANSPARENT);
    const Font font(QStringLiteral("Small Fonts"), 10);
    dc.SelectObject(font);
    dc.SetTextAlign(TA_CENTER | TA_TOP);

    const int g = Range();
    const double coarse = ClampToScale(m_dCoarseCents, g);
    const double fine = ClampToScale(m_dFineCents, g);

    // Range 50 gives step 10, k 1 and angleStep -10: the label -50 goes at -40 degrees (right) and
    // +50 at -140 (left), each label at the angle its needle would take.
    const int step = g / 5;
    const int k = 50 / g;
    const int angleStep = step * (-50 / g);
    int angle = -90 + k * g;
    for (int m = -g; m <= g; m += step) {
        const QPoint p = LabelPoint(r, angle);
        dc.TextOut(p.x(), p.y(), QString::number(m));
        angle += angleStep;
    }

    const QPoint base = NeedleBase(r);
    const Pen coarsePen(PS_SOLID, 2, RGB(0, 0, 0));
    dc.SelectObject(coarsePen);
    dc.MoveTo(base.x(), base.y());
    QPoint tip = NeedleTip(r, coarse, g);
    dc.LineTo(tip.x(), tip.y());

    // The fine needle is green within 2 cents either way, otherwise red.
    const Pen finePen(PS_SOLID, 2, std::abs(fine) < 2 ? RGB(0, 255, 0) : RGB(255, 0, 0));
    dc.SelectObject(finePen);
    dc.MoveTo(base.x(), base.y());
    tip = NeedleTip(r, fine, g);
    dc.LineTo(tip.x(), tip.y());

    dc.RestoreDC(saved);
}

void CNeedleMeter::paintEvent(QPaintEvent* event) {
    const int g = Range();
    // The trimmed values are stored back, so CoarseCents and FineCents report what was last drawn.
    m_dCoarseCents = ClampToScale(m_dCoarseCents, g);
    m_dFineCents = ClampToScale(m_dFineCents, g);
    const int zoom = ZoomPercentOf(this);
    // Antialiasing follows the picture's enlargement at every paint.
    m_bAntialias = zoom != 100 || devicePixelRatioF() > 1.0;
    Dc dc(this, event->region());
    Render(dc, ZoomedClient(dc, size(), zoom));
}

void CNeedleMeter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only the left button emits; the base handler still sees every press.
        emit clicked();
    }
    QWidget::mousePressEvent(event);
}

} // namespace orv
