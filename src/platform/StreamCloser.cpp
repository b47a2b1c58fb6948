#include "StreamCloser.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace orv {
namespace {

class Closer {
public:
    static Closer& Instance() {
        static Closer closer;
        return closer;
    }

    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    void Post(std::function<void()> close) {
        {
            std::lock_guard lock(m_lock);
            m_pending.push_back(std::move(close));
            ++m_posted;
        }
        m_wake.notify_all();
    }

    void Wait() {
        std::unique_lock lock(m_lock);
        const std::uint64_t target = m_posted;
        m_wake.wait(lock, [&] { return m_done >= target; });
    }

private:
    Closer() {
        m_thread = std::thread([this] { Loop(); });
        pthread_setname_np(m_thread.native_handle(), "orv-closer");
    }

    ~Closer() {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void Loop() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_pending.empty(); });
            if (m_pending.empty()) {
                return;
            }
            std::function<void()> close = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            close();
            close = nullptr; // what it held goes here too, not under the lock
            lock.lock();
            ++m_done;
            m_wake.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_pending;
    std::uint64_t m_posted = 0;
    std::uint64_t m_done = 0;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

void CloseInBackground(std::function<void()> close) {
    if (close) {
        Closer::Instance().Post(std::move(close));
    }
}

void WaitForBackgroundCloses() {
    Closer::Instance().Wait();
}

} // namespace orv
