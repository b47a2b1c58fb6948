/*
 * Runs posted closures one at a time, in posting order, on a thread of its own. Post and Quit
 * change m_queue and m_quit under m_mutex, and the loop waits on m_wake until either changes.
 */
#include "WorkerThread.h"

#include <pthread.h>

namespace orv {

WorkerThread::WorkerThread(std::string name) : m_name(std::move(name)) {
    m_thread = std::thread([this] { Run(); });
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(m_thread.native_handle(), m_name.substr(0, 15).c_str());
}

// Quit comes first so that the loop can end and Join returns; Join does nothing on the worker's
// own thread.
WorkerThread::~WorkerThread() {
    Quit();
    Join();
}

bool WorkerThread::Post(std::function<void()> message) {
    {
        std::lock_guard lock(m_mutex);
        if (m_quit) {
            return false;
        }
        m_queue.push_back(std::move(message));
    }
    m_wake.notify_one();
    return true;
}

void WorkerThread::Quit(int exitCode) {
    {
        std::lock_guard lock(m_mutex);
        // Only the first Quit counts, so later calls keep its exit code.
        if (m_quit) {
            return;
        }
        m_quit = true;
        m_exitCode = exitCode;
        m_queue.clear();
    }
    m_wake.notify_one();
}

void WorkerThread::Join() {
    if (m_thread.joinable() && !IsCurrent()) {
        m_thread.join();
    }
}

int WorkerThread::ExitCode() const {
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

void WorkerThread::Run() {
    for (;;) {
        std::function<void()> message;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            // Quit is checked before the queue, so no message runs after Quit, even one posted
            // earlier.
            if (m_quit) {
                return;
            }
            message = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs outside the lock, so a message may itself Post to or Quit this thread.
        message();
    }
}

} // namespace orv
