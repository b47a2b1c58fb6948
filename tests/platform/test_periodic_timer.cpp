/*
 * Tests TimeSetEvent and TimeKillEvent, whose callbacks run on the timer's own thread and receive
 * the timer id and that tick's due time. The checks cover the periods and callbacks the timer
 * refuses, ticks on a fixed grid through a stalled callback, a kill that waits for a running
 * callback, and a kill issued from inside the callback. Shared results are guarded by a mutex or
 * atomics, or are owned jointly through shared_ptr.
 */
#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A period of 0, one above kMaxTimerPeriodMs, or a null callback all give id 0. Both bounds
// succeed, and a second kill of the same id returns false.
TEST(PeriodicTimer, RefusesPeriodsOfZeroAndAboveOneHour) {
    auto noop = [](unsigned, Clock::time_point) {};
    EXPECT_EQ(orv::TimeSetEvent(0, noop), 0U);
    EXPECT_EQ(orv::TimeSetEvent(orv::kMaxTimerPeriodMs + 1, noop), 0U);
    EXPECT_EQ(orv::TimeSetEvent(10, nullptr), 0U);
    for (unsigned period : {1U, orv::kMaxTimerPeriodMs}) {
        const unsigned id = orv::TimeSetEvent(period, noop);
        EXPECT_NE(id, 0U) << period;
        EXPECT_TRUE(orv::TimeKillEvent(id));
        EXPECT_FALSE(orv::TimeKillEvent(id)) << "a killed id is unknown";
    }
}

TEST(PeriodicTimer, TicksKeepAbsoluteDeadlinesThroughASlowCallback) {
    struct Tick {
        Clock::time_point due;
        Clock::time_point ran;
    };
    std::mutex mutex;
    std::vector<Tick> ticks;
    Clock::time_point stallEnd;
    const Clock::time_point before = Clock::now();
    // Ticks are recorded under the mutex because the callback runs on the timer thread. The 20th
    // tick sleeps 35 ms, which covers at least three 10 ms deadlines.
    const unsigned id = orv::TimeSetEvent(10, [&](unsigned, Clock::time_point due) {
        const Clock::time_point ran = Clock::now();
        size_t n = 0;
        {
            std::lock_guard lock(mutex);
            ticks.push_back({due, ran});
            n = ticks.size();
        }
        if (n == 20) {
            std::this_thread::sleep_for(35ms); // misses three deadlines
            std::lock_guard lock(mutex);
            stallEnd = Clock::now();
        }
    });
    ASSERT_NE(id, 0U);
    // Polls for up to 200 × 10 ms, about 2 s, until 80 ticks have been recorded.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(mutex);
            if (ticks.size() >= 80) {
                break;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(orv::TimeKillEvent(id));
    std::lock_guard lock(mutex);
    ASSERT_GE(ticks.size(), 80U);
    // The first tick is due one period after the start. For example, a first due time of before +
    // 10.3 ms gives a start of before + 0.3 ms, which must not be earlier than before.
    const Clock::time_point start = ticks[0].due - 10ms;
    EXPECT_GE(start, before);
    bool skipped = false;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const auto offset = ticks[i].due - start;
        // Every tick is due exactly on the grid start + n x period.
        EXPECT_EQ(offset % std::chrono::milliseconds(10), Clock::duration::zero()) << i;
        EXPECT_GE(ticks[i].ran, ticks[i].due) << i;
        if (i > 0) {
            EXPECT_GT(ticks[i].due, ticks[i - 1].due) << i;
            skipped = skipped || ticks[i].due - ticks[i - 1].due > 10ms;
        }
    }
    // The missed deadlines are skipped, not fired in a burst, nor one of them
    // fired late: the first tick after the stall is due after it ended.
    EXPECT_TRUE(skipped);
    // ticks[19] is the tick that stalled, so ticks[20] is the first tick after the stall.
    EXPECT_GE(ticks[20].due, stallEnd);
}

TEST(PeriodicTimer, KillWaitsForTheRunningCallbackAndNoneRunsAfter) {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    const unsigned id = orv::TimeSetEvent(5, [&](unsigned, Clock::time_point) {
        calls.fetch_add(1);
        inside.store(true);
        std::this_thread::sleep_for(150ms);
        finished.store(true);
    });
    ASSERT_NE(id, 0U);
    // Waits until the callback has been entered, so the kill arrives during its 150 ms sleep.
    while (!inside.load()) {
        std::this_thread::sleep_for(1ms);
    }
    // Killed from a thread other than the timer's and the caller's.
    std::async(std::launch::async, [id] { EXPECT_TRUE(orv::TimeKillEvent(id)); }).get();
    // The kill returned only after the sleeping callback finished. No new call may start in the
    // next 60 ms, which is twelve periods.
    EXPECT_TRUE(finished.load());
    const int after = calls.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls.load(), after);
}

TEST(PeriodicTimer, KillFromWithinItsOwnCallbackReturnsAndEndsTheTimer) {
    // The timer's thread outlives the kill by a moment: it only touches
    // state it shares ownership of.
    struct State {
        std::atomic<int> calls{0};
        std::promise<bool> killed;
    };
    auto state = std::make_shared<State>();
    // state is captured by value, so the timer thread keeps it alive. The third call, where
    // fetch_add returns 2, kills its own timer, and the promise reports whether the kill
    // succeeded.
    const unsigned id = orv::TimeSetEvent(5, [state](unsigned tid, Clock::time_point) {
        if (state->calls.fetch_add(1) == 2) {
            state->killed.set_value(orv::TimeKillEvent(tid));
        }
    });
    ASSERT_NE(id, 0U);
    auto result = state->killed.get_future();
    // A kill that waited for its own callback to finish would never return, so a 2 s wait is used
    // instead of an unbounded get.
    ASSERT_EQ(result.wait_for(2s), std::future_status::ready) << "kill from the callback hung";
    EXPECT_TRUE(result.get());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(state->calls.load(), 3);
    EXPECT_FALSE(orv::TimeKillEvent(id));
}

} // namespace
