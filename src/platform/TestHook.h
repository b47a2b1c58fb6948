#pragma once

#include <mutex>
#include <utility>

namespace orv {

// A value tests may replace while other threads read it, such as the factory
// behind a device's open call. Any thread.
template <typename T> class TestHookSlot {
public:
    void Set(T value) {
        std::lock_guard lock(m_lock);
        m_value = std::move(value);
    }
    // A copy, so the caller uses it without holding the lock.
    [[nodiscard]] T Get() const {
        std::lock_guard lock(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};

} // namespace orv
