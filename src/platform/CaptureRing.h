#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// Single-producer single-consumer ring of 16-bit samples: the audio callback
// writes, one other thread reads. Neither side blocks or allocates after
// construction; a full ring drops what does not fit and counts it.
class CaptureRing {
public:
    explicit CaptureRing(std::size_t capacityPow2)
        : m_buffer(capacityPow2), m_mask(capacityPow2 - 1) {}

    // Producer thread only. Returns how many samples were stored.
    std::size_t Write(const std::int16_t* samples, std::size_t count) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        const std::size_t room = m_buffer.size() - (head - tail);
        const std::size_t n = std::min(count, room);
        for (std::size_t i = 0; i < n; ++i) {
            m_buffer[(head + i) & m_mask] = samples[i];
        }
        m_head.store(head + n, std::memory_order_release);
        if (n < count) {
            m_dropped.fetch_add(count - n, std::memory_order_relaxed);
        }
        return n;
    }

    // Consumer thread only. Returns how many samples were taken.
    std::size_t Read(std::int16_t* samples, std::size_t count) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, head - tail);
        for (std::size_t i = 0; i < n; ++i) {
            samples[i] = m_buffer[(tail + i) & m_mask];
        }
        m_tail.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer thread only: forgets everything written so far.
    void Discard() {
        m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
    }

    [[nodiscard]] std::size_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    std::vector<std::int16_t> m_buffer;
    std::size_t m_mask;
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
    std::atomic<std::size_t> m_dropped{0};
};

} // namespace orv
