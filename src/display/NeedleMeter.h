#pragma once

#include "platform/Dc.h"

#include <QPoint>
#include <QWidget>

namespace orv {

// The analogue meter: a white fan with a cents scale, a black needle for the
// coarse deviation and a green-or-red one for the fine deviation. A left click
// emits clicked(); the owner cycles the range it points the meter at.
class CNeedleMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLimitCents = 60.0;

    explicit CNeedleMeter(QWidget* parent = nullptr);

    // Each value is clamped to -60..+60.
    void SetDeviation(double coarse, double fine);
    [[nodiscard]] double CoarseCents() const { return m_dCoarseCents; }
    [[nodiscard]] double FineCents() const { return m_dFineCents; }
    // The owner's needle range in cents, read at every paint; nullptr means 50.
    void SetRangeSource(const int* pRange);
    // The range drawn: 5..50 as given, anything else 50 (below 5 the scale
    // step is 0 or undefined, above 50 the needles would never move).
    [[nodiscard]] int Range() const;
    static int EffectiveRange(int range);

    void Render(Dc& target, const Rect& r) const;
    // Smooth edges for the fan, pivot and needles: on where the picture is
    // enlarged (a zoomed window, a high-density screen), where the classic
    // aliased steps would show.
    void SetAntialias(bool on) { m_bAntialias = on; }

    // Where a label at the given angle (degrees) is placed, and where a
    // needle for the given deviation ends, in r for range g.
    static QPoint LabelPoint(const Rect& r, double angle);
    static QPoint NeedleTip(const Rect& r, double cents, int range);
    static QPoint NeedleBase(const Rect& r);
    // The deviation as the needle shows it: within 110 % of the range.
    static double ClampToScale(double cents, int range);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double m_dCoarseCents = -kLimitCents;
    double m_dFineCents = -kLimitCents;
    bool m_bAntialias = false;
    const int* m_pRange = nullptr;
};

} // namespace orv
