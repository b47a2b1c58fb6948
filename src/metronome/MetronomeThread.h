#pragma once

#include "platform/SoundPlayer.h"
#include "platform/WorkerThread.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace orv {

// What the beat callback reads from the main window on every beat. The main
// window writes it on its thread; the beat reads a consistent copy of the two
// paths, so a beat plays either the old file or the new one.
struct MetronomeShared {
    std::atomic<int> m_nMetroN{4};

    // User-interface thread.
    void SetSounds(const QString& measure, const QString& other);
    // Any thread.
    void Sounds(QString& measure, QString& other) const;

    // Told of every beat: its place in the measure (0 is the measure beat),
    // the beats per measure read for it, and the moment its sound is heard.
    using BeatListener =
        std::function<void(int position, int beats, std::chrono::steady_clock::time_point heard)>;
    // User-interface thread; an empty listener ends the reports. Returns when
    // no report is in progress.
    void SetBeatListener(BeatListener listener);
    // Timer thread.
    void NotifyBeat(int position, int beats, std::chrono::steady_clock::time_point heard) const;

private:
    mutable std::mutex m_listenerMutex;
    BeatListener m_listener;
    mutable std::mutex m_mutex;
    QString m_strMeasureSound;
    QString m_strOtherSound;
};

// Milliseconds between beats: a 1/denominator note at `tempo` quarter notes
// per minute, with the integer division first (350 gives 171 ms a quarter).
// 0 when tempo or denominator is not positive.
int MetronomePeriodMs(int tempo, int denominator);

// The metronome: a periodic timer whose callback plays the measure sound on
// the first beat of each measure and the other sound on the rest. Its own
// thread only idles, at the highest priority the process may set.
class CMetronomeThread {
public:
    CMetronomeThread() = default;
    ~CMetronomeThread();
    CMetronomeThread(const CMetronomeThread&) = delete;
    CMetronomeThread& operator=(const CMetronomeThread&) = delete;

    // User-interface thread.
    void CreateThread();
    // User-interface thread. (Re)starts the beats; the first comes one period
    // later and is a measure beat. A tempo or denominator that gives no
    // period leaves the metronome stopped.
    void Start(int tempo, int denominator, MetronomeShared* owner);
    // User-interface thread. No beat callback runs once it returns.
    void Stop();

    // Any thread. Nonzero while the metronome runs.
    [[nodiscard]] unsigned TimerID() const { return m_uTimerID.load(); }
    [[nodiscard]] bool ThreadRunning() const { return m_thread != nullptr; }
    // The scheduling policy its thread got (SCHED_FIFO when allowed).
    [[nodiscard]] int ThreadPolicy() const { return m_threadPolicy.load(); }

    // Beats since the last measure sound; 0 right after Start.
    static std::atomic<int> s_nBeat;

private:
    // Timer thread.
    static void TimerProc(unsigned id, std::chrono::steady_clock::time_point due);
    void KillTimer();

    static std::atomic<MetronomeShared*> s_pOwner;
    std::atomic<unsigned> m_uTimerID{0};
    std::atomic<int> m_threadPolicy{-1};
    std::unique_ptr<SoundPlayerHold> m_hold;
    std::unique_ptr<WorkerThread> m_thread;
};

} // namespace orv
