#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orv::test {

// Plays the capture thread finishing a block: another thread takes `mutex`,
// and once it holds it, `meanwhile` runs here while that thread waits 50 ms
// and then calls `finish` before letting go. Whatever `meanwhile` copies
// under the same mutex can only see the finished block.
inline void FinishUnderLock(std::mutex& mutex, const std::function<void()>& finish,
                            const std::function<void()>& meanwhile) {
    std::mutex m;
    std::condition_variable cv;
    bool locked = false;
    std::thread capture([&] {
        std::unique_lock hold(mutex);
        {
            std::lock_guard g(m);
            locked = true;
        }
        cv.notify_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finish();
    });
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return locked; });
    }
    meanwhile();
    capture.join();
}

} // namespace orv::test
