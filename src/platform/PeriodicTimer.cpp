/*
 * Runs each periodic timer on its own thread. TimeSetEvent registers a shared Timer under a
 * nonzero id and starts Run, which sleeps until each due point and calls the callback with the
 * timer's lock released. TimeKillEvent removes the timer, sets killed under its lock, wakes the
 * thread and joins it unless called from that thread. The registry destructor does the same for
 * timers left at exit. Thread and registry share each Timer through shared_ptr.
 */
#include "PeriodicTimer.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// killed is read and written only under mutex; wake is notified after setting it.
struct Timer {
    unsigned id = 0;
    Clock::duration period{};
    TimerCallback callback;
    std::mutex mutex;
    std::condition_variable wake;
    bool killed = false;
    std::thread thread;
};

struct Registry {
    std::mutex mutex;
    std::map<unsigned, std::shared_ptr<Timer>> timers;
    unsigned nextId = 1;

    // A timer nobody killed must not outlive the program's statics.
    ~Registry() {
        std::map<unsigned, std::shared_ptr<Timer>> left;
        {
            std::lock_guard lock(mutex);
            left.swap(timers);
        }
        for (auto& [id, timer] : left) {
            {
                std::lock_guard lock(timer->mutex);
                timer->killed = true;
            }
            timer->wake.notify_all();
            if (timer->thread.joinable()) {
                timer->thread.join();
            }
        }
    }
};

Registry& Timers() {
    static Registry registry;
    return registry;
}

// Beats are heard as late as this thread wakes: ask for the highest priority
// the process may take and carry on without it when refused.
void RaisePriority() {
    sched_param param{};
    // The lowest FIFO priority plus ten; when refused, the thread falls back to normal scheduling.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    }
}

void Run(const std::shared_ptr<Timer>& timer) {
    RaisePriority();
    const Clock::time_point start = Clock::now();
    // Due times are counted from start in whole periods, so time spent in callbacks does not shift
    // later ticks.
    long long n = 1;
    std::unique_lock lock(timer->mutex);
    for (;;) {
        const Clock::time_point due = start + n * timer->period;
        // True only when killed is seen, whether on a wake-up or at the due time.
        if (timer->wake.wait_until(lock, due, [&] { return timer->killed; })) {
            return;
        }
        // Unlocked during the callback, so TimeKillEvent can set killed without waiting for it.
        lock.unlock();
        timer->callback(timer->id, due);
        lock.lock();
        // Skip ticks that are already past rather than firing them in a burst.
        const Clock::time_point now = Clock::now();
        ++n;
        if (start + n * timer->period < now) {
            // Example: with a 10 ms period and now 47 ms after start, n = 2 gives 20 ms, which is
            // past, so n becomes 47 / 10 + 1 = 5 and the next tick is due at 50 ms.
            n = (now - start) / timer->period + 1;
        }
    }
}

} // namespace

unsigned TimeSetEvent(unsigned periodMs, TimerCallback callback) {
    if (periodMs == 0 || periodMs > kMaxTimerPeriodMs || !callback) {
        return 0;
    }
    auto timer = std::make_shared<Timer>();
    timer->period = std::chrono::milliseconds(periodMs);
    timer->callback = std::move(callback);
    Registry& reg = Timers();
    std::lock_guard lock(reg.mutex);
    // Skips 0 and any id still in use once nextId wraps.
    do {
        timer->id = reg.nextId++;
    } while (timer->id == 0 || reg.timers.count(timer->id) != 0);
    try {
        // If the thread cannot start, the timer is dropped unregistered and 0 is returned.
        timer->thread = std::thread([timer] { Run(timer); });
        pthread_setname_np(timer->thread.native_handle(), "orv-timer");
    } catch (const std::system_error&) {
        return 0;
    }
    reg.timers.emplace(timer->id, timer);
    return timer->id;
}

bool TimeKillEvent(unsigned id) {
    std::shared_ptr<Timer> timer;
    {
        Registry& reg = Timers();
        std::lock_guard lock(reg.mutex);
        auto it = reg.timers.find(id);
        if (it == reg.timers.end()) {
            return false;
        }
        timer = it->second;
        reg.timers.erase(it);
    }
    {
        std::lock_guard lock(timer->mutex);
        timer->killed = true;
    }
    timer->wake.notify_all();
    if (timer->thread.get_id() == std::this_thread::get_id()) {
        // Joining ourselves would never return; the loop ends after this callback.
        timer->thread.detach();
    } else {
        timer->thread.join();
    }
    return true;
}

} // namespace orv
