#pragma once

#include "capture/TunerEvents.h"

#include <QEvent>
#include <QObject>

#include <cmath>

namespace orv::test {

// Watches the pitch messages that reach a window, as the window sees them.
class PitchProbe : public QObject {
public:
    explicit PitchProbe(QObject* target) { target->installEventFilter(this); }
    double m_dLastFine = 0.0;
    int m_nCount = 0;
    void Reset() {
        m_dLastFine = 0.0;
        m_nCount = 0;
    }
    [[nodiscard]] bool Near(double hz, double tolerance) const {
        return m_nCount > 0 && std::abs(m_dLastFine - hz) <= tolerance;
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* e) override {
        if (e->type() == WM_TUNER_PITCH) {
            m_dLastFine = static_cast<TunerPitchEvent*>(e)->m_dFineHz;
            ++m_nCount;
        }
        return false;
    }
};

} // namespace orv::test
