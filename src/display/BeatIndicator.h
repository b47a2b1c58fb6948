#pragma once

#include "platform/Dc.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace orv {

// A row of one dot per beat of the measure that lights the beat being heard:
// the measure beat in amber, the others in green. Blank while the metronome is
// off. Beats are announced ahead of their sound and lit at the moment given.
class BeatIndicator : public QWidget {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMaxBeats = 20;
    static constexpr COLORREF kMeasureLit = RGB(255, 170, 0);
    static constexpr COLORREF kOtherLit = RGB(0, 230, 0);
    static constexpr COLORREF kMeasureDim = RGB(90, 70, 40);
    static constexpr COLORREF kOtherDim = RGB(30, 80, 60);

    explicit BeatIndicator(QWidget* parent = nullptr);

    // User-interface thread. Shows `beats` dark dots (the metronome runs, no
    // beat heard yet); reports from an earlier run are dropped from now on.
    void Start(int beats);
    // User-interface thread. Blank, and forgets the beats still to be lit.
    void Stop();
    // User-interface thread. Lights dot `position` of `beats` now.
    void SetBeat(int position, int beats);
    // Any thread. Lights dot `position` of `beats` at `heard`.
    void ScheduleBeat(int position, int beats, Clock::time_point heard);

    [[nodiscard]] bool Running() const { return m_bRunning; }
    [[nodiscard]] int LitBeat() const { return m_nLit; }
    [[nodiscard]] int Beats() const { return m_nBeats; }
    [[nodiscard]] int Pending() const { return static_cast<int>(m_pending.size()); }

    void Render(Dc& target, const Rect& r) const;
    // The dot of beat `index` of `beats` in r.
    static Rect DotRect(const Rect& r, int index, int beats);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Due {
        int position;
        int beats;
        Clock::time_point heard;
    };

    struct Announced {
        unsigned generation;
        Due due;
    };

    // True when the picture changed.
    bool Light(int position, int beats);
    // Moves the announced beats that belong to this run to the pending ones.
    void TakeAnnounced();
    void OnTimer();
    void Arm();

    bool m_bRunning = false;
    int m_nBeats = 0;
    int m_nLit = -1;
    std::deque<Due> m_pending;
    QTimer m_timer;
    // Read by the threads that report beats.
    std::atomic<unsigned> m_nGeneration{0};
    std::mutex m_inboxMutex;
    std::vector<Announced> m_inbox;
};

} // namespace orv
