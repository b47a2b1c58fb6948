#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orv {

// A thread that runs a message loop: messages are closures handled in the order
// they were posted. The owner keeps it as a member and destroys it (or calls
// Quit and Join) before any member the messages touch goes away; after Join no
// message runs again.
class WorkerThread {
public:
    explicit WorkerThread(std::string name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread. Returns false once the loop has been told to quit.
    bool Post(std::function<void()> message);
    // Any thread. Messages already queued are dropped; the one running finishes.
    void Quit(int exitCode = 0);
    // Any thread but this one.
    void Join();

    [[nodiscard]] bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    [[nodiscard]] int ExitCode() const;
    [[nodiscard]] const std::string& Name() const { return m_name; }

private:
    void Run();

    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_quit = false;
    int m_exitCode = 0;
    std::thread m_thread;
};

} // namespace orv
