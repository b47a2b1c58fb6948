#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace orv {

// Single-producer single-consumer queue of fixed capacity: the only hand-over
// between an audio callback and the threads around it, since it never locks
// or allocates. One thread pushes, one thread pops.
template <typename T, std::size_t Capacity> class AudioRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // Producer thread. False when full.
    bool Push(const T& value) noexcept {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        m_items[head & (Capacity - 1)] = value;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread.
    std::optional<T> Pop() noexcept {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T value = m_items[tail & (Capacity - 1)];
        m_tail.store(tail + 1, std::memory_order_release);
        return value;
    }

    // Consumer thread: the oldest item without taking it.
    std::optional<T> Peek() const noexcept {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return m_items[tail & (Capacity - 1)];
    }

    [[nodiscard]] bool Empty() const noexcept {
        return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_acquire);
    }

private:
    std::array<T, Capacity> m_items{};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};

} // namespace orv
