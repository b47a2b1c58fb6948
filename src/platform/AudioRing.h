#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace orv {

// Single-producer single-consumer queue of fixed capacity: the only hand-over
// between an audio callback and the threads around it, since it never locks
// or allocates. One thread pushes or writes, one thread pops or reads. Items
// go one at a time (commands, blocks) or in runs (samples); a run that does
// not fit is cut and what was cut is counted.
template <typename T, std::size_t Capacity> class AudioRing {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

public:
    // Producer thread. False when full.
    bool Push(const T& value) noexcept {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        m_items[head & kMask] = value;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Producer thread. Stores as many of `count` items as fit, counts the rest
    // as dropped, and returns how many were stored.
    std::size_t Write(const T* items, std::size_t count) noexcept {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t room = Capacity - (head - m_tail.load(std::memory_order_acquire));
        const std::size_t n = std::min(count, room);
        for (std::size_t i = 0; i < n; ++i) {
            m_items[(head + i) & kMask] = items[i];
        }
        m_head.store(head + n, std::memory_order_release);
        if (n < count) {
            m_dropped.fetch_add(count - n, std::memory_order_relaxed);
        }
        return n;
    }

    // Consumer thread.
    std::optional<T> Pop() noexcept {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T value = m_items[tail & kMask];
        m_tail.store(tail + 1, std::memory_order_release);
        return value;
    }

    // Consumer thread. Takes up to `count` items; returns how many.
    std::size_t Read(T* items, std::size_t count) noexcept {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, m_head.load(std::memory_order_acquire) - tail);
        for (std::size_t i = 0; i < n; ++i) {
            items[i] = m_items[(tail + i) & kMask];
        }
        m_tail.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer thread: the oldest item without taking it.
    std::optional<T> Peek() const noexcept {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return m_items[tail & kMask];
    }

    // Consumer thread: forgets everything written so far.
    void Discard() noexcept {
        m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
    }

    [[nodiscard]] bool Empty() const noexcept {
        return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_acquire);
    }

    // Any thread: items a full ring could not take.
    [[nodiscard]] std::size_t Dropped() const noexcept {
        return m_dropped.load(std::memory_order_relaxed);
    }

private:
    static constexpr std::size_t kMask = Capacity - 1;
    std::array<T, Capacity> m_items{};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
    std::atomic<std::size_t> m_dropped{0};
};

} // namespace orv
