/*
 * Places queued sound commands at exact frames of a stereo output stream. Insert keeps commands
 * sorted by due time. Each Render call re-derives the time anchor, then splits the block at every
 * command that starts inside it. StartNext swaps in the next sound between the pieces, and
 * RenderCurrent fills each piece.
 */
#include "SoundSchedule.h"

#include <algorithm>
#include <cmath>

namespace orv {

SoundSchedule::SoundSchedule(unsigned rate, double driftAllowance)
    : m_rate(rate), m_driftAllowance(driftAllowance) {}

void SoundSchedule::Reset() {
    m_written = 0;
    // With this anchor, the first Render's max always takes the bound.
    m_anchor = -1e300;
    m_lastAnchorUpdate = 0.0;
    m_current = nullptr;
    m_pendingCount = 0;
}

bool SoundSchedule::Insert(const SoundCommand& command) noexcept {
    if (m_pendingCount == m_pending.size()) {
        m_late.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    size_t i = m_pendingCount;
    // Strict comparison keeps equal due times in arrival order.
    while (i > 0 && m_pending[i - 1].due > command.due) {
        m_pending[i] = m_pending[i - 1];
        --i;
    }
    m_pending[i] = command;
    ++m_pendingCount;
    return true;
}

void SoundSchedule::Render(double now, float* out, unsigned frames) noexcept {
    // Example: rate 8000, 800 frames written, now 1.0 gives bound 0.9.
    const double bound = now - static_cast<double>(m_written) / m_rate;
    // The old anchor may only slip back by the drift allowance per elapsed second, so a late block
    // cannot drag it far.
    const double slipped = m_anchor - (now - m_lastAnchorUpdate) * m_driftAllowance;
    m_anchor = std::max(bound, slipped);
    m_lastAnchorUpdate = now;

    unsigned pos = 0;
    for (;;) {
        unsigned until = frames;
        bool starts = false;
        if (m_pendingCount > 0) {
            const SoundCommand& next = m_pending[0];
            long long offset = pos;
            if (next.due >= 0.0) {
                const double at = std::round((next.due - m_anchor) * m_rate);
                const double earliest = static_cast<double>(m_written) + pos;
                // Already past: offset stays at pos, so the sound starts at once.
                if (at < earliest) {
                    m_late.fetch_add(1, std::memory_order_relaxed);
                } else {
                    offset = static_cast<long long>(at - static_cast<double>(m_written));
                }
            }
            // An offset at or beyond this block leaves the command pending for a later block.
            if (offset < static_cast<long long>(frames)) {
                until = static_cast<unsigned>(offset);
                starts = true;
            }
        }
        RenderCurrent(out, pos, until);
        pos = until;
        if (!starts) {
            break;
        }
        // Loops again, since several commands may start in one block; the later one cuts off the
        // earlier.
        StartNext();
    }
    m_written += frames;
}

void SoundSchedule::RenderCurrent(float* out, unsigned from, unsigned to) noexcept {
    for (unsigned i = from; i < to; ++i) {
        if (m_current != nullptr && m_currentPos < m_current->FrameCount()) {
            out[2 * i] = m_current->frames[2 * m_currentPos];
            out[2 * i + 1] = m_current->frames[2 * m_currentPos + 1];
            ++m_currentPos;
            if (m_currentPos == m_current->FrameCount()) {
                m_current = nullptr;
                m_finishedSeq.store(m_currentSeq);
            }
        } else {
            out[2 * i] = 0.0f;
            out[2 * i + 1] = 0.0f;
        }
    }
}

void SoundSchedule::StartNext() noexcept {
    // The sound being cut off counts as finished.
    if (m_current != nullptr) {
        m_finishedSeq.store(m_currentSeq);
    }
    const SoundCommand next = m_pending[0];
    std::move(m_pending.begin() + 1, m_pending.begin() + m_pendingCount, m_pending.begin());
    --m_pendingCount;
    m_current = next.sound;
    m_currentPos = 0;
    m_currentSeq = next.seq;
    // A stop command finishes as soon as it is reached.
    if (m_current == nullptr) {
        m_finishedSeq.store(next.seq);
    }
}

} // namespace orv
