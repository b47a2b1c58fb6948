#pragma once

#include "PlayableSound.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace orv {

// A request for the player's stream.
struct SoundCommand {
    const PlayableSound* sound = nullptr; // null: stop
    double due = -1.0;                    // stream seconds; negative: at once
    unsigned long long seq = 0;
};

// Places sounds at output samples. Times are stream seconds (steady time since
// the stream opened), handed in by the caller with each block: nothing here
// reads a clock or starts a thread, so it can be driven sample by sample.
//
// Frame W of the stream cannot have been played before the block holding it
// was asked for, so frame 0 played no earlier than now - W/rate. The latest
// such bound, let slip by the drift allowance per second, anchors frames to
// steady time; a sound due at t starts at frame round((t - anchor) * rate).
// A sound whose frame has passed starts at once and counts as late; a new
// sound cuts off the one playing.
//
// Audio thread, except where a method says otherwise.
class SoundSchedule {
public:
    static constexpr size_t kMaxPending = 32;

    // driftAllowance: how much faster than the steady clock the output device
    // may run (e.g. 200e-6).
    SoundSchedule(unsigned rate, double driftAllowance);

    // A new stream: frame 0, nothing pending or playing. The owner calls it
    // while no block is being rendered.
    void Reset();

    // Queues a command by its moment; requests for "at once" go first. False
    // when kMaxPending wait already: the command is dropped and counted late.
    bool Insert(const SoundCommand& command) noexcept;

    // Fills `frames` stereo frames asked for at stream time `now`.
    void Render(double now, float* out, unsigned frames) noexcept;

    // Nothing plays and nothing waits.
    [[nodiscard]] bool Idle() const { return m_current == nullptr && m_pendingCount == 0; }
    [[nodiscard]] unsigned long long Written() const { return m_written; }

    // Any thread. The last command whose sound ended, was cut off or stopped.
    [[nodiscard]] unsigned long long FinishedSeq() const { return m_finishedSeq.load(); }
    // The owner, while no block is being rendered: marks everything up to seq done.
    void SetFinished(unsigned long long seq) { m_finishedSeq.store(seq); }
    // Any thread. Sounds that could not start at their frame, since construction.
    [[nodiscard]] unsigned Late() const { return m_late.load(std::memory_order_relaxed); }

private:
    void RenderCurrent(float* out, unsigned from, unsigned to) noexcept;
    void StartNext() noexcept;

    const unsigned m_rate;
    const double m_driftAllowance;
    std::atomic<unsigned long long> m_finishedSeq{0};
    std::atomic<unsigned> m_late{0};

    unsigned long long m_written = 0;
    double m_anchor = -1e300;
    double m_lastAnchorUpdate = 0.0;
    std::array<SoundCommand, kMaxPending> m_pending{};
    size_t m_pendingCount = 0;
    const PlayableSound* m_current = nullptr;
    size_t m_currentPos = 0;
    unsigned long long m_currentSeq = 0;
};

} // namespace orv
