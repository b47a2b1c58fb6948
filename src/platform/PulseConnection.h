#pragma once

// The one sound server connection of the process and the copy of the server it
// keeps; the mixer devices are views over it.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orv {

struct SourceInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    bool monitor = false;
    bool microphone = false;
    pa_cvolume volume{};
};

struct LoopbackInfo {
    std::uint32_t sinkInput = PA_INVALID_INDEX;
    std::uint32_t module = PA_INVALID_INDEX;
    std::uint32_t source = PA_INVALID_INDEX;
    std::string name;
    bool mute = false;
};

struct SourceOutputInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t source = PA_INVALID_INDEX;
    std::uint32_t module = PA_INVALID_INDEX;
    bool ours = false;
};

// What the server last told us; never changed once published.
struct Snapshot {
    std::string defaultSource;
    std::vector<SourceInfo> sources; // the default first, then inputs, then monitors
    std::vector<SourceOutputInfo> outputs;
    std::vector<LoopbackInfo> loopbacks;
};

// The one connection of the process. Its main loop thread keeps a copy of the
// server's sources, recording streams and loopbacks, refreshed on every event;
// callers read the latest copy and send their changes without waiting. Lock
// order: the main loop lock before m_snapLock. Never freed: the main loop
// thread may run until the process ends.
class PulseConnection {
public:
    static PulseConnection& Instance();

    // Any thread. The latest copy, after making (or waiting for) a connection
    // when there is none to the server the environment names; null when the
    // server cannot be reached.
    std::shared_ptr<const Snapshot> Use();

    [[nodiscard]] std::string CaptureSource() const;

    void SetCaptureSource(const std::string& description);

    // Any thread. Handed to the main loop thread, which sends the latest
    // volume of each source: a dragged slider never waits for the main loop
    // lock, and steps faster than the server answers fold into one.
    bool SetSourceVolume(std::uint32_t index, const pa_cvolume& volume);

    bool SetLoopbackMute(std::uint32_t sinkInput, bool mute, bool wasMuted);

    void Restore();

    // Any thread, never waits for the server. While there is no connection,
    // one is asked for now and then: a watcher asking is what brings it back.
    // Made on the caller's thread, since making one reads the environment.
    bool Up();
    [[nodiscard]] bool Seen() const { return m_seen.load(); }
    [[nodiscard]] unsigned Generation() const { return m_generation.load(); }

private:
    PulseConnection() = default;

    bool EnsureLoop();

    // Main loop lock held.
    [[nodiscard]] bool Ready() const;

    // Main loop lock held. Fire and forget: the answer comes back as an event.
    static bool Send(pa_operation* op);

    template <typename Change> void Amend(Change change);

    // Main loop lock held.
    void DropContext();

    // Main loop lock held.
    void Connect(const std::string& server);

    // Main loop thread: the server is gone or refused us. A server that stays
    // away is retried every few hundred milliseconds; its reason is logged
    // once, not on every retry.
    void Lost(const char* reason);

    static void OnState(pa_context* context, void* user);

    static void OnEvent(pa_context* /*context*/, pa_subscription_event_type_t /*type*/,
                        std::uint32_t /*index*/, void* user);

    // Main loop thread. Asks for everything the lines and controls report; an
    // event during a refresh asks again once it is done.
    void Refresh();

    void Issue(pa_operation* op);

    void Answered();

    void Publish();

    static int Rank(const Snapshot& snap, const SourceInfo& source);

    // Main loop lock held. Moves our recordings onto the chosen source when
    // it exists; other programs' streams stay where their owners put them.
    void KeepCaptureOnSource();

    // Main loop thread: sends the volumes handed over since the last wake.
    static void OnWake(pa_mainloop_api* /*api*/, pa_io_event* /*event*/, int fd,
                       pa_io_event_flags_t /*flags*/, void* user);

    static void OnDone(pa_context* /*context*/, int /*success*/, void* user);

    static void OnRestoreTimeout(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                 const timeval* /*tv*/, void* user);

    static void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* user);

    // Main loop thread. The end of a list counts as the answer to its
    // request; null for it and for an empty item.
    template <typename Info>
    static PulseConnection* ListItem(const Info* info, int eol, void* user);

    static void OnModule(pa_context* /*context*/, const pa_module_info* info, int eol, void* user);

    static void OnSource(pa_context* /*context*/, const pa_source_info* info, int eol, void* user);

    static void OnSourceOutput(pa_context* /*context*/, const pa_source_output_info* info, int eol,
                               void* user);

    static void OnSinkInput(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                            void* user);

    std::once_flag m_loopOnce;
    std::atomic<pa_threaded_mainloop*> m_loop{nullptr};

    // Under the main loop lock.
    pa_context* m_context = nullptr;
    std::string m_server;
    std::chrono::steady_clock::time_point m_lastAttempt;
    std::string m_lostReason; // the last reason logged
    bool m_refreshing = false;
    bool m_dirty = false;
    bool m_restoreTimedOut = false;
    int m_pending = 0;
    Snapshot m_next;
    std::set<std::uint32_t> m_loopbackModules;
    std::set<std::uint32_t> m_mutedByUs;

    int m_wakeFd[2] = {-1, -1};
    std::atomic<bool> m_wakeArmed{false};
    std::mutex m_pendingLock;
    std::map<std::uint32_t, pa_cvolume> m_pendingVolumes; // under m_pendingLock

    mutable std::mutex m_snapLock;
    std::condition_variable m_snapCond;
    std::shared_ptr<const Snapshot> m_snap; // null while there is no connection
    bool m_connecting = false;
    std::string m_capture;

    std::atomic<bool> m_up{false};
    std::atomic<bool> m_seen{false};
    std::atomic<unsigned> m_generation{0};
};

} // namespace orv
