#pragma once

#include "platform/Dc.h"

#include <QAbstractButton>
#include <QPoint>
#include <QTimer>

namespace orv {

// A small slide switch: a green block with "On" at the left of its well or a
// red block with "Off" at the right. Pressing it only emits clicked(); the
// owner switches its function and then calls SetState.
class COnOffButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHoverPeriodMs = 50;

    explicit COnOffButton(QWidget* parent = nullptr);

    // Shows the state; with click set, plays the click and returns the
    // player's result (1 played, 0 not), else returns 0.
    int SetState(int on, int click);
    [[nodiscard]] int IsOn() const { return m_bOn; }
    [[nodiscard]] int IsHover() const { return m_bHover; }

    void Render(Dc& dc, const Rect& r) const;
    // The block of the switch in r for a state.
    static Rect BlockRect(const Rect& r, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer();

    int m_bHover = 0;
    int m_bOn = 1;
    QPoint m_ptLast;
    QTimer m_timer;
};

} // namespace orv
