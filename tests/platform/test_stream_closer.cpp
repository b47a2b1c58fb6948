// The stream closer: closes handed over run in order off the caller's thread,
// and a close that never returns does not keep the process from exiting.
#include "platform/StreamCloser.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(StreamCloser, RunsClosesInOrderOffTheCallersThread) {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        orv::CloseInBackground([&, i] {
            onCaller = onCaller || std::this_thread::get_id() == caller;
            std::lock_guard guard(lock);
            order.push_back(i);
        });
    }
    ASSERT_TRUE(orv::test::WaitFor(
        [&] {
            std::lock_guard guard(lock);
            return order.size() == 5;
        },
        5s));
    std::lock_guard guard(lock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(onCaller.load());
}

// The sound library's own threads can deadlock while a stream of a dropped
// connection closes; the program must still end when the user closes it.
TEST(StreamCloserDeathTest, ExitGoesAheadPastACloseThatNeverReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30); // without the bound, a signal ends the hang, not exit(0)
            // Never freed, as the library's own are: nothing at exit may touch them.
            auto* m = new std::mutex;
            auto* never = new std::condition_variable;
            orv::CloseInBackground([m, never] {
                std::unique_lock hold(*m);
                never->wait(hold, [] { return false; });
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
