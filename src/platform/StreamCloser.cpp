#include "StreamCloser.h"

#include "Log.h"

#include <rtaudio/RtAudio.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orv {
namespace {

// How long an exiting process waits for the streams still being closed.
constexpr std::chrono::milliseconds kExitWait{3000};

// Set when the closer is left to the exit: what it still does then runs
// while static objects, the logging categories among them, are destroyed.
std::atomic<bool> g_leftToExit{false};

class Closer {
public:
    // Never freed: objects destroyed at exit after this one's turn still
    // hand their streams over, and those are then closed on the spot.
    static Closer& Instance() {
        static auto* const closer = new Closer;
        static const struct AtExit {
            AtExit(const AtExit&) = delete;
            AtExit& operator=(const AtExit&) = delete;
            AtExit() = default;
            ~AtExit() { closer->Finish(); }
        } atExit;
        return *closer;
    }

    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    void Post(std::function<void()> close) {
        {
            std::lock_guard lock(m_lock);
            if (!m_finished) {
                m_pending.push_back(std::move(close));
                m_wake.notify_all();
                return;
            }
        }
        close();
    }

private:
    Closer() {
        m_thread = std::thread([this] { Loop(); });
        pthread_setname_np(m_thread.native_handle(), "orv-closer");
    }

    ~Closer() = default;

    // Closes what is pending and ends the thread. A close the sound library
    // never returns from (its own threads can deadlock on a connection the
    // server dropped) must not keep the process from exiting: after a while
    // the thread is left to the exit.
    void Finish() {
        std::unique_lock lock(m_lock);
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_wake.notify_all();
        if (m_done.wait_for(lock, kExitWait, [this] { return m_loopEnded; })) {
            lock.unlock();
            m_thread.join();
            return;
        }
        lock.unlock();
        qCWarning(lcAudio, "a stream did not close within %lld ms; left to the exit",
                  static_cast<long long>(kExitWait.count()));
        g_leftToExit.store(true);
        m_thread.detach();
    }

    void Loop() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_finished || !m_pending.empty(); });
            if (m_pending.empty()) {
                m_loopEnded = true;
                m_done.notify_all();
                return;
            }
            std::function<void()> close = std::move(m_pending.front());
            m_pending.pop_front();
            lock.unlock();
            close();
            close = nullptr; // what it held goes here too, not under the lock
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_pending;
    bool m_finished = false;
    bool m_loopEnded = false;
    std::thread m_thread;
};

} // namespace

void EndRtAudioStream(RtAudio& audio) {
    try {
        if (audio.isStreamRunning()) {
            audio.abortStream();
        }
        if (audio.isStreamOpen()) {
            audio.closeStream();
        }
    } catch (const RtAudioError& e) {
        // Already dead; worth a line to whoever looks into a hang at exit.
        if (!g_leftToExit.load()) {
            qCInfo(lcAudio, "ending a stream: %s", e.getMessage().c_str());
        }
    }
}

void CloseInBackground(std::function<void()> close) {
    if (close) {
        Closer::Instance().Post(std::move(close));
    }
}

} // namespace orv
