#include "TapTempo.h"

#include <algorithm>
#include <cmath>

namespace orv {

int TapTempo::Tap(Clock::time_point when, int denominator) {
    // A tap earlier than the last one (a clock that went back) starts over too.
    if (!m_taps.empty() && (when - m_taps.back() >= kPause || when < m_taps.back())) {
        m_taps.clear();
    }
    m_taps.push_back(when);
    while (static_cast<int>(m_taps.size()) > kMaxTaps) {
        m_taps.pop_front();
    }
    if (static_cast<int>(m_taps.size()) < kMinTaps) {
        return 0;
    }
    const double spanMs =
        std::chrono::duration<double, std::milli>(m_taps.back() - m_taps.front()).count();
    return TempoFromSpacing(spanMs / static_cast<double>(m_taps.size() - 1), denominator);
}

int TapTempo::TempoFromSpacing(double spacingMs, int denominator) {
    if (std::isnan(spacingMs)) {
        return 0;
    }
    if (spacingMs <= 0.0) {
        // Taps at one moment: faster than any tempo the slider offers.
        return kMaxTempo;
    }
    const int d = denominator > 0 ? denominator : 4;
    // One beat is a 1/d note: a quarter lasts d/4 beats.
    const double tempo = 60000.0 / spacingMs * 4.0 / d;
    return static_cast<int>(std::clamp(std::lround(tempo), long{kMinTempo}, long{kMaxTempo}));
}

} // namespace orv
