#pragma once

#include <chrono>
#include <deque>

namespace orv {

// Turns taps into a tempo: the average spacing of the last taps (at least
// three, at most eight) as a tempo in quarter notes per minute, clamped to the
// tempo slider's 1..350. A pause of two seconds or more starts over. Fed the
// moments of the taps, so it never reads a clock itself.
class TapTempo {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMinTaps = 3;
    static constexpr int kMaxTaps = 8;
    static constexpr std::chrono::milliseconds kPause{2000};
    static constexpr int kMinTempo = 1;
    static constexpr int kMaxTempo = 350;

    // Records a tap. Returns the tempo once there are enough taps, else 0.
    // The taps are beats of the metronome, 1/denominator notes; the tempo is
    // counted in quarter notes as the slider counts it.
    int Tap(Clock::time_point when, int denominator = 4);
    void Reset() { m_taps.clear(); }
    [[nodiscard]] int Taps() const { return static_cast<int>(m_taps.size()); }

    // Quarter notes per minute for beats `spacingMs` apart, clamped (a spacing
    // of 0 is the top tempo); 0 when the spacing is not a number.
    static int TempoFromSpacing(double spacingMs, int denominator);

private:
    std::deque<Clock::time_point> m_taps;
};

} // namespace orv
