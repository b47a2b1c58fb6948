/*
 * Exercises the worker thread and named mutex: posted closures run in order on a thread other than
 * the caller's, messages still queued when Quit is called never run, the destructor joins an idle
 * loop, and one name opens one mutex object.
 */
#include "platform/NamedMutex.h"
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(WorkerThread, RunsMessagesInOrderOnItsOwnThread) {
    orv::WorkerThread worker("test");
    std::vector<int> seen;
    std::promise<std::thread::id> where;
    // The last message resolves the promise, so once its future returns, all 100 appends have run
    // and seen can be read here.
    for (int i = 0; i < 100; ++i) {
        worker.Post([&seen, i] { seen.push_back(i); });
    }
    worker.Post([&] { where.set_value(std::this_thread::get_id()); });
    const auto id = where.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
    ASSERT_EQ(seen.size(), 100U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    }
}

TEST(WorkerThread, NoMessageRunsAfterQuitAndJoin) {
    // Held by shared pointer so a closure the worker still holds never touches a dead counter; the
    // final check comes after the worker is gone.
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        orv::WorkerThread worker("test");
        std::promise<void> started;
        std::promise<void> release;
        auto releaseFuture = release.get_future().share();
        // Blocks the loop so the ten increments and Quit(7) are all queued behind it before any of
        // them can run.
        worker.Post([&started, releaseFuture] {
            started.set_value();
            releaseFuture.wait();
        });
        started.get_future().wait();
        for (int i = 0; i < 10; ++i) {
            worker.Post([counter] { ++*counter; });
        }
        worker.Quit(7);
        release.set_value();
        worker.Join();
        EXPECT_EQ(worker.ExitCode(), 7);
        EXPECT_FALSE(worker.Post([counter] { ++*counter; }));
    }
    EXPECT_EQ(counter->load(), 0);
}

namespace {

std::atomic<bool> g_threadEnded{false};

// Its destructor runs when the thread that touched it exits.
struct ThreadEndMark {
    ~ThreadEndMark() { g_threadEnded = true; }
};

} // namespace

// The destructor returns only after the loop's thread has ended, so nothing the
// messages touch can be reached from it afterwards.
TEST(WorkerThread, DestructorEndsAnIdleLoopAndJoinsItsThread) {
    g_threadEnded = false;
    auto worker = std::make_unique<orv::WorkerThread>("idle");
    std::promise<void> ran;
    worker->Post([&ran] {
        thread_local ThreadEndMark mark;
        (void)mark;
        ran.set_value();
    });
    ran.get_future().wait();
    // Gives an idle thread time to end on its own, so the next check shows the loop is still
    // waiting.
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(g_threadEnded.load());
    worker.reset();
    EXPECT_TRUE(g_threadEnded.load());
}

TEST(NamedMutex, SameNameSameMutexDifferentNameOther) {
    auto a = orv::OpenNamedMutex("OrvandelBufferMutex");
    auto b = orv::OpenNamedMutex("OrvandelBufferMutex");
    auto c = orv::OpenNamedMutex("Other");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
}

} // namespace
