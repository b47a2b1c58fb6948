#include "Mixer.h"

#include "Log.h"
#include "TestHook.h"

#include <pulse/pulseaudio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace orv {
namespace {

constexpr std::uint32_t kRecordingLine = 0;
constexpr std::uint32_t kSpeakersLine = 1;
constexpr std::uint32_t kListControl = 1;
constexpr std::uint32_t kVolumeControlBase = 0x10000;
constexpr std::uint32_t kMuteControlBase = 0x20000;
constexpr std::uint32_t kVolumeMax = 65535;
// A connection being made is waited for at most this long.
constexpr auto kConnectLimit = std::chrono::seconds(3);
// A lost server is looked for again at most this often.
constexpr auto kRetryPeriod = std::chrono::milliseconds(400);
// What the server is given to take back our changes at exit.
constexpr pa_usec_t kRestoreLimit = PA_USEC_PER_SEC;

constexpr std::uint32_t SourceLineId(std::uint32_t destination, std::uint32_t source) {
    return ((destination + 1) << 16) | source;
}

bool ContainsNoCase(const char* text, const char* part) {
    if (text == nullptr) {
        return false;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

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

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

std::string ServerFromEnvironment() {
    const char* server = std::getenv("PULSE_SERVER");
    return server != nullptr ? server : "";
}

// The one connection of the process. Its main loop thread keeps a copy of the
// server's sources, recording streams and loopbacks, refreshed on every event;
// callers read the latest copy and send their changes without waiting. Lock
// order: the main loop lock before m_snapLock. Never freed: the main loop
// thread may run until the process ends.
class PulseConnection {
public:
    static PulseConnection& Instance() {
        static auto* connection = new PulseConnection();
        return *connection;
    }

    // Any thread. The latest copy, after making (or waiting for) a connection
    // when there is none to the server the environment names; null when the
    // server cannot be reached.
    std::shared_ptr<const Snapshot> Use() {
        if (!EnsureLoop()) {
            return nullptr;
        }
        const std::string server = ServerFromEnvironment();
        {
            Locked lock(m_loop);
            if (m_context == nullptr || server != m_server ||
                !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
                Connect(server);
            }
        }
        std::unique_lock lock(m_snapLock);
        m_snapCond.wait_for(lock, kConnectLimit, [this] { return !m_connecting; });
        return m_snap;
    }

    [[nodiscard]] std::string CaptureSource() const {
        std::lock_guard lock(m_snapLock);
        return m_capture;
    }

    void SetCaptureSource(const std::string& description) {
        {
            std::lock_guard lock(m_snapLock);
            m_capture = description;
        }
        if (m_loop.load() != nullptr) {
            Locked lock(m_loop);
            KeepCaptureOnSource();
        }
    }

    // Any thread. Handed to the main loop thread, which sends the latest
    // volume of each source: a dragged slider never waits for the main loop
    // lock, and steps faster than the server answers fold into one.
    bool SetSourceVolume(std::uint32_t index, const pa_cvolume& volume) {
        if (!m_up.load() || m_wakeFd[1] < 0) {
            return false;
        }
        {
            std::lock_guard lock(m_pendingLock);
            m_pendingVolumes[index] = volume;
        }
        // Read back at once as written; the server's event confirms it.
        Amend([&](Snapshot& snap) {
            for (SourceInfo& source : snap.sources) {
                if (source.index == index) {
                    source.volume = volume;
                }
            }
        });
        if (!m_wakeArmed.exchange(true)) {
            const char byte = 1;
            if (write(m_wakeFd[1], &byte, 1) != 1) {
                m_wakeArmed.store(false);
                return false;
            }
        }
        return true;
    }

    bool SetLoopbackMute(std::uint32_t sinkInput, bool mute, bool wasMuted) {
        if (m_loop.load() == nullptr) {
            return false;
        }
        Locked lock(m_loop);
        if (!Ready() || !Send(pa_context_set_sink_input_mute(m_context, sinkInput, mute ? 1 : 0,
                                                             nullptr, nullptr))) {
            return false;
        }
        if (mute && !wasMuted) {
            m_mutedByUs.insert(sinkInput);
        } else if (!mute) {
            m_mutedByUs.erase(sinkInput);
        }
        Amend([&](Snapshot& snap) {
            for (LoopbackInfo& loopback : snap.loopbacks) {
                if (loopback.sinkInput == sinkInput) {
                    loopback.mute = mute;
                }
            }
        });
        return true;
    }

    void Restore() {
        if (m_loop.load() == nullptr) {
            return;
        }
        Locked lock(m_loop);
        if (!Ready() || m_mutedByUs.empty()) {
            m_mutedByUs.clear();
            return;
        }
        std::vector<pa_operation*> ops;
        for (const std::uint32_t sinkInput : m_mutedByUs) {
            if (pa_operation* op = pa_context_set_sink_input_mute(m_context, sinkInput, 0,
                                                                  &PulseConnection::OnDone, this)) {
                ops.push_back(op);
            }
        }
        m_mutedByUs.clear();
        m_restoreTimedOut = false;
        pa_time_event* limit = pa_context_rttime_new(m_context, pa_rtclock_now() + kRestoreLimit,
                                                     &PulseConnection::OnRestoreTimeout, this);
        const auto running = [&] {
            return std::any_of(ops.begin(), ops.end(), [](pa_operation* op) {
                return pa_operation_get_state(op) == PA_OPERATION_RUNNING;
            });
        };
        while (running() && !m_restoreTimedOut && Ready()) {
            pa_threaded_mainloop_wait(m_loop);
        }
        if (limit != nullptr) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(limit);
        }
        for (pa_operation* op : ops) {
            pa_operation_unref(op);
        }
    }

    // Any thread, never waits for the server. While there is no connection,
    // one is asked for now and then: a watcher asking is what brings it back.
    // Made on the caller's thread, since making one reads the environment.
    bool Up() {
        if (m_up.load() || m_loop.load() == nullptr) {
            return m_up.load();
        }
        const std::string server = ServerFromEnvironment();
        Locked lock(m_loop);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastAttempt >= kRetryPeriod &&
            (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))) {
            m_lastAttempt = now;
            Connect(server);
        }
        return m_up.load();
    }
    [[nodiscard]] bool Seen() const { return m_seen.load(); }
    [[nodiscard]] unsigned Generation() const { return m_generation.load(); }

private:
    PulseConnection() = default;

    bool EnsureLoop() {
        std::call_once(m_loopOnce, [this] {
            pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
            if (loop == nullptr) {
                return;
            }
            pa_threaded_mainloop_set_name(loop, "orv-mixer");
            if (pipe2(m_wakeFd, O_NONBLOCK | O_CLOEXEC) == 0) {
                pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
                api->io_new(api, m_wakeFd[0], PA_IO_EVENT_INPUT, &PulseConnection::OnWake, this);
            } else {
                m_wakeFd[0] = m_wakeFd[1] = -1;
            }
            if (pa_threaded_mainloop_start(loop) < 0) {
                pa_threaded_mainloop_free(loop);
                return;
            }
            m_loop.store(loop);
        });
        return m_loop.load() != nullptr;
    }

    // Main loop lock held.
    [[nodiscard]] bool Ready() const {
        return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    // Main loop lock held. Fire and forget: the answer comes back as an event.
    static bool Send(pa_operation* op) {
        if (op == nullptr) {
            return false;
        }
        pa_operation_unref(op);
        return true;
    }

    template <typename Change> void Amend(Change change) {
        std::lock_guard lock(m_snapLock);
        if (!m_snap) {
            return;
        }
        auto copy = std::make_shared<Snapshot>(*m_snap);
        change(*copy);
        m_snap = std::move(copy);
    }

    // Main loop lock held.
    void DropContext() {
        if (m_context == nullptr) {
            return;
        }
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
        m_refreshing = false;
        m_mutedByUs.clear();
    }

    // Main loop lock held.
    void Connect(const std::string& server) {
        DropContext();
        m_server = server;
        {
            std::lock_guard lock(m_snapLock);
            m_connecting = true;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvandel mixer");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop),
                                                 "Orvandel mixer", props);
        pa_proplist_free(props);
        if (m_context == nullptr) {
            Lost("no context could be made");
            return;
        }
        pa_context_set_state_callback(m_context, &PulseConnection::OnState, this);
        pa_context_set_subscribe_callback(m_context, &PulseConnection::OnEvent, this);
        if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Lost(pa_strerror(pa_context_errno(m_context)));
        }
    }

    // Main loop thread: the server is gone or refused us. A server that stays
    // away is retried every few hundred milliseconds; its reason is logged
    // once, not on every retry.
    void Lost(const char* reason) {
        const bool wasUp = m_up.load();
        if (lcMixer().isWarningEnabled() && (wasUp || m_lostReason != reason)) {
            qCWarning(lcMixer, "%s %s: %s", wasUp ? "lost the sound server" : "cannot reach",
                      m_server.empty() ? "the default server" : m_server.c_str(), reason);
            m_lostReason = reason;
        }
        m_refreshing = false;
        m_mutedByUs.clear();
        {
            std::lock_guard lock(m_snapLock);
            m_snap.reset();
            m_connecting = false;
        }
        m_snapCond.notify_all();
        if (m_up.exchange(false)) {
            m_generation.fetch_add(1);
        }
    }

    static void OnState(pa_context* context, void* user) {
        auto* self = static_cast<PulseConnection*>(user);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            Send(pa_context_subscribe(
                context,
                static_cast<pa_subscription_mask_t>(
                    PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                    PA_SUBSCRIPTION_MASK_MODULE),
                nullptr, nullptr));
            self->Refresh();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->Lost(pa_strerror(pa_context_errno(context)));
            break;
        default:
            break;
        }
    }

    static void OnEvent(pa_context* /*context*/, pa_subscription_event_type_t /*type*/,
                        std::uint32_t /*index*/, void* user) {
        static_cast<PulseConnection*>(user)->Refresh();
    }

    // Main loop thread. Asks for everything the lines and controls report; an
    // event during a refresh asks again once it is done.
    void Refresh() {
        if (m_refreshing) {
            m_dirty = true;
            return;
        }
        m_refreshing = true;
        m_dirty = false;
        m_next = Snapshot{};
        m_loopbackModules.clear();
        m_pending = 0;
        // Answered in order: the modules are known before the sink inputs.
        Issue(pa_context_get_server_info(m_context, &PulseConnection::OnServerInfo, this));
        Issue(pa_context_get_module_info_list(m_context, &PulseConnection::OnModule, this));
        Issue(pa_context_get_source_info_list(m_context, &PulseConnection::OnSource, this));
        Issue(pa_context_get_source_output_info_list(m_context, &PulseConnection::OnSourceOutput,
                                                     this));
        Issue(pa_context_get_sink_input_info_list(m_context, &PulseConnection::OnSinkInput, this));
        if (m_pending == 0) {
            m_refreshing = false; // the connection is going; its state says so
        }
    }

    void Issue(pa_operation* op) {
        if (op != nullptr) {
            ++m_pending;
            pa_operation_unref(op);
        }
    }

    void Answered() {
        if (m_pending > 0 && --m_pending == 0) {
            Publish();
        }
    }

    void Publish() {
        Snapshot& next = m_next;
        std::stable_sort(next.sources.begin(), next.sources.end(),
                         [&next](const SourceInfo& a, const SourceInfo& b) {
                             return Rank(next, a) < Rank(next, b);
                         });
        for (LoopbackInfo& loopback : next.loopbacks) {
            for (const SourceOutputInfo& output : next.outputs) {
                if (output.module == loopback.module) {
                    loopback.source = output.source;
                }
            }
        }
        // Up before the waiters wake: a caller released by this publish may
        // send a change at once, and a change is refused while not up.
        m_up.store(true);
        m_seen.store(true);
        {
            std::lock_guard lock(m_snapLock);
            m_snap = std::make_shared<const Snapshot>(std::move(next));
            m_connecting = false;
        }
        m_snapCond.notify_all();
        m_generation.fetch_add(1);
        m_refreshing = false;
        KeepCaptureOnSource();
        if (m_dirty) {
            Refresh();
        }
    }

    static int Rank(const Snapshot& snap, const SourceInfo& source) {
        if (source.name == snap.defaultSource) {
            return 0;
        }
        return source.monitor ? 2 : 1;
    }

    // Main loop lock held. Moves our recordings onto the chosen source when
    // it exists; other programs' streams stay where their owners put them.
    void KeepCaptureOnSource() {
        if (!Ready()) {
            return;
        }
        std::shared_ptr<const Snapshot> snap;
        std::string wanted;
        {
            std::lock_guard lock(m_snapLock);
            snap = m_snap;
            wanted = m_capture;
        }
        if (!snap || wanted.empty()) {
            return;
        }
        const auto source =
            std::find_if(snap->sources.begin(), snap->sources.end(),
                         [&](const SourceInfo& s) { return s.description == wanted; });
        if (source == snap->sources.end()) {
            return; // gone for now: the server's default records until it returns
        }
        for (const SourceOutputInfo& output : snap->outputs) {
            if (output.ours && output.source != source->index) {
                Send(pa_context_move_source_output_by_index(m_context, output.index, source->index,
                                                            nullptr, nullptr));
            }
        }
    }

    // Main loop thread: sends the volumes handed over since the last wake.
    static void OnWake(pa_mainloop_api* /*api*/, pa_io_event* /*event*/, int fd,
                       pa_io_event_flags_t /*flags*/, void* user) {
        auto* self = static_cast<PulseConnection*>(user);
        char drain[64];
        while (read(fd, drain, sizeof drain) > 0) {
        }
        self->m_wakeArmed.store(false);
        std::map<std::uint32_t, pa_cvolume> volumes;
        {
            std::lock_guard lock(self->m_pendingLock);
            volumes.swap(self->m_pendingVolumes);
        }
        if (!self->Ready()) {
            return;
        }
        for (const auto& [index, volume] : volumes) {
            Send(pa_context_set_source_volume_by_index(self->m_context, index, &volume, nullptr,
                                                       nullptr));
        }
    }

    static void OnDone(pa_context* /*context*/, int /*success*/, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(user)->m_loop.load(), 0);
    }

    static void OnRestoreTimeout(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                 const timeval* /*tv*/, void* user) {
        auto* self = static_cast<PulseConnection*>(user);
        self->m_restoreTimedOut = true;
        pa_threaded_mainloop_signal(self->m_loop.load(), 0);
    }

    static void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* user) {
        auto* self = static_cast<PulseConnection*>(user);
        if (info != nullptr && info->default_source_name != nullptr) {
            self->m_next.defaultSource = info->default_source_name;
        }
        self->Answered();
    }

    // Main loop thread. The end of a list counts as the answer to its
    // request; null for it and for an empty item.
    template <typename Info>
    static PulseConnection* ListItem(const Info* info, int eol, void* user) {
        auto* self = static_cast<PulseConnection*>(user);
        if (eol != 0) {
            self->Answered();
            return nullptr;
        }
        return info != nullptr ? self : nullptr;
    }

    static void OnModule(pa_context* /*context*/, const pa_module_info* info, int eol, void* user) {
        PulseConnection* self = ListItem(info, eol, user);
        if (self != nullptr && info->name != nullptr &&
            std::string(info->name) == "module-loopback") {
            self->m_loopbackModules.insert(info->index);
        }
    }

    static void OnSource(pa_context* /*context*/, const pa_source_info* info, int eol, void* user) {
        PulseConnection* self = ListItem(info, eol, user);
        if (self == nullptr) {
            return;
        }
        SourceInfo source;
        source.index = info->index;
        source.name = info->name != nullptr ? info->name : "";
        source.description = info->description != nullptr && *info->description != '\0'
                                 ? info->description
                                 : source.name;
        source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        const char* formFactor = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
        source.microphone =
            !source.monitor &&
            (ContainsNoCase(formFactor, "microphone") || ContainsNoCase(formFactor, "headset") ||
             ContainsNoCase(formFactor, "webcam") ||
             (info->active_port != nullptr && ContainsNoCase(info->active_port->name, "mic")) ||
             ContainsNoCase(info->name, "mic"));
        source.volume = info->volume;
        self->m_next.sources.push_back(std::move(source));
    }

    static void OnSourceOutput(pa_context* /*context*/, const pa_source_output_info* info, int eol,
                               void* user) {
        PulseConnection* self = ListItem(info, eol, user);
        if (self == nullptr) {
            return;
        }
        SourceOutputInfo output;
        output.index = info->index;
        output.source = info->source;
        output.module = info->owner_module;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        output.ours = pid != nullptr && std::to_string(getpid()) == pid;
        self->m_next.outputs.push_back(output);
    }

    static void OnSinkInput(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                            void* user) {
        PulseConnection* self = ListItem(info, eol, user);
        if (self == nullptr || !self->m_loopbackModules.contains(info->owner_module)) {
            return;
        }
        LoopbackInfo loopback;
        loopback.sinkInput = info->index;
        loopback.module = info->owner_module;
        loopback.name = info->name != nullptr ? info->name : "Loopback";
        loopback.mute = info->mute != 0;
        self->m_next.loopbacks.push_back(std::move(loopback));
    }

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

// One operation's view of the mixer: the copy the connection held when it was
// opened.
class PulseMixer final : public IMixer {
public:
    PulseMixer(PulseConnection& connection, std::shared_ptr<const Snapshot> snap)
        : m_connection(connection), m_snap(std::move(snap)), m_capture(connection.CaptureSource()) {
    }

    int GetLineInfoByComponent(MixerComponent component, MixerLine& line) override {
        if (component == MixerComponent::DstWaveIn) {
            line = MixerLine{};
            line.nLineId = kRecordingLine;
            line.nDestination = 0;
            line.component = component;
            line.nConnections = static_cast<std::uint32_t>(Sources().size());
            line.nControls = 1;
            line.strName = "Recording";
            return kAudioOk;
        }
        if (component == MixerComponent::DstSpeakers) {
            line = MixerLine{};
            line.nLineId = kSpeakersLine;
            line.nDestination = 1;
            line.component = component;
            line.nChannels = 2;
            line.nConnections = static_cast<std::uint32_t>(Loopbacks().size());
            line.strName = "Speakers";
            return kAudioOk;
        }
        return kAudioInvalidLine;
    }

    int GetSourceLineInfo(std::uint32_t destination, std::uint32_t source,
                          MixerLine& line) override {
        line = MixerLine{};
        line.nDestination = destination;
        line.nSource = source;
        line.nLineId = SourceLineId(destination, source);
        line.nControls = 1;
        if (destination == kRecordingLine && source < Sources().size()) {
            const SourceInfo& info = Sources()[source];
            line.component = info.monitor      ? MixerComponent::SrcMonitor
                             : info.microphone ? MixerComponent::SrcMicrophone
                                               : MixerComponent::SrcLine;
            line.strName = info.description;
            return kAudioOk;
        }
        if (destination == kSpeakersLine && source < Loopbacks().size()) {
            const LoopbackInfo& info = Loopbacks()[source];
            const SourceInfo* from = FindSource(info.source);
            line.component = from != nullptr && from->microphone ? MixerComponent::SrcMicrophone
                                                                 : MixerComponent::SrcLine;
            line.strName = from != nullptr ? from->description : info.name;
            return kAudioOk;
        }
        return kAudioInvalidLine;
    }

    int GetAllControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
        controls.clear();
        if (lineId == kRecordingLine) {
            MixerControl list;
            list.nControlId = kListControl;
            list.type = MixerControlType::Mux;
            list.nFlags = kMixerControlUniform | kMixerControlMultiple;
            list.nMultipleItems = static_cast<std::uint32_t>(Sources().size());
            list.nMaximum = 1;
            list.strName = "Recording Source";
            controls.push_back(list);
            return kAudioOk;
        }
        if (lineId == kSpeakersLine) {
            return kAudioOk;
        }
        const std::uint32_t destination = (lineId >> 16) - 1;
        const std::uint32_t source = lineId & 0xFFFF;
        MixerControl control;
        control.nFlags = kMixerControlUniform;
        if (destination == kRecordingLine && source < Sources().size()) {
            control.nControlId = kVolumeControlBase + source;
            control.type = MixerControlType::Volume;
            control.nMaximum = kVolumeMax;
            control.strName = "Volume";
        } else if (destination == kSpeakersLine && source < Loopbacks().size()) {
            control.nControlId = kMuteControlBase + source;
            control.type = MixerControlType::Mute;
            control.nMaximum = 1;
            control.strName = "Mute";
        } else {
            return kAudioInvalidLine;
        }
        controls.push_back(control);
        return kAudioOk;
    }

    int GetControlByType(std::uint32_t lineId, MixerControlType type,
                         MixerControl& control) override {
        std::vector<MixerControl> controls;
        const int rc = GetAllControls(lineId, controls);
        if (rc != kAudioOk) {
            return rc;
        }
        for (const MixerControl& c : controls) {
            if (c.type == type) {
                control = c;
                return kAudioOk;
            }
        }
        return kAudioInvalidControl;
    }

    int GetListText(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                    std::vector<std::string>& names) override {
        if (controlId != kListControl || channels == 0 || items != Sources().size()) {
            return kAudioInvalidParam;
        }
        names.clear();
        for (const SourceInfo& info : Sources()) {
            names.insert(names.end(), channels, info.description);
        }
        return kAudioOk;
    }

    int GetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                  std::vector<std::uint32_t>& values) override {
        if (channels == 0) {
            return kAudioInvalidParam;
        }
        values.clear();
        if (controlId == kListControl) {
            if (items != Sources().size()) {
                return kAudioInvalidParam;
            }
            // The item on is where we record: the chosen source while it
            // exists, otherwise the server's default.
            const bool chosenListed =
                std::any_of(Sources().begin(), Sources().end(),
                            [&](const SourceInfo& s) { return s.description == m_capture; });
            for (const SourceInfo& info : Sources()) {
                const bool on = chosenListed ? info.description == m_capture
                                             : info.name == m_snap->defaultSource;
                values.insert(values.end(), channels, on ? 1U : 0U);
            }
            return kAudioOk;
        }
        if (items != 0) {
            return kAudioInvalidParam;
        }
        if (const SourceInfo* source = VolumeSource(controlId)) {
            const pa_volume_t v = pa_cvolume_max(&source->volume);
            values.assign(channels, ToLevel(v));
            return kAudioOk;
        }
        if (const LoopbackInfo* loopback = MuteLoopback(controlId)) {
            values.assign(channels, loopback->mute ? 1U : 0U);
            return kAudioOk;
        }
        return kAudioInvalidControl;
    }

    int SetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                  const std::vector<std::uint32_t>& values) override {
        if (channels == 0 || values.size() < static_cast<std::size_t>(channels) *
                                                 std::max<std::uint32_t>(items, 1)) {
            return kAudioInvalidParam;
        }
        if (controlId == kListControl) {
            if (items != Sources().size()) {
                return kAudioInvalidParam;
            }
            for (std::size_t i = 0; i < Sources().size(); ++i) {
                if (values[i * channels] != 0) {
                    m_capture = Sources()[i].description;
                    m_connection.SetCaptureSource(m_capture);
                    return kAudioOk;
                }
            }
            return kAudioOk; // nothing chosen: the recording stays where it is
        }
        if (items != 0) {
            return kAudioInvalidParam;
        }
        if (const SourceInfo* source = VolumeSource(controlId)) {
            return SetSourceVolume(*source, *std::max_element(values.begin(), values.end()));
        }
        if (const LoopbackInfo* loopback = MuteLoopback(controlId)) {
            return m_connection.SetLoopbackMute(loopback->sinkInput, values[0] != 0, loopback->mute)
                       ? kAudioOk
                       : kAudioError;
        }
        return kAudioInvalidControl;
    }

private:
    [[nodiscard]] const std::vector<SourceInfo>& Sources() const { return m_snap->sources; }
    [[nodiscard]] const std::vector<LoopbackInfo>& Loopbacks() const { return m_snap->loopbacks; }

    const SourceInfo* FindSource(std::uint32_t index) const {
        for (const SourceInfo& source : Sources()) {
            if (source.index == index) {
                return &source;
            }
        }
        return nullptr;
    }

    const SourceInfo* VolumeSource(std::uint32_t controlId) const {
        if (controlId < kVolumeControlBase || controlId >= kMuteControlBase) {
            return nullptr;
        }
        const std::uint32_t i = controlId - kVolumeControlBase;
        return i < Sources().size() ? &Sources()[i] : nullptr;
    }

    const LoopbackInfo* MuteLoopback(std::uint32_t controlId) const {
        if (controlId < kMuteControlBase) {
            return nullptr;
        }
        const std::uint32_t i = controlId - kMuteControlBase;
        return i < Loopbacks().size() ? &Loopbacks()[i] : nullptr;
    }

    static std::uint32_t ToLevel(pa_volume_t volume) {
        const double level = std::round(static_cast<double>(volume) * kVolumeMax / PA_VOLUME_NORM);
        return static_cast<std::uint32_t>(std::min(level, static_cast<double>(kVolumeMax)));
    }

    static pa_volume_t ToVolume(std::uint32_t level) {
        level = std::min(level, kVolumeMax);
        return static_cast<pa_volume_t>(
            std::lround(static_cast<double>(level) * PA_VOLUME_NORM / kVolumeMax));
    }

    int SetSourceVolume(const SourceInfo& source, std::uint32_t level) {
        const pa_volume_t target = ToVolume(level);
        pa_cvolume volume = source.volume;
        if (!pa_cvolume_valid(&volume)) {
            pa_cvolume_set(&volume, 1, target);
        } else if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED) {
            pa_cvolume_set(&volume, volume.channels, target);
        } else {
            pa_cvolume_scale(&volume, target); // keeps the balance
        }
        return m_connection.SetSourceVolume(source.index, volume) ? kAudioOk : kAudioError;
    }

    PulseConnection& m_connection;
    std::shared_ptr<const Snapshot> m_snap;
    std::string m_capture;
};

TestHookSlot<MixerFactory> g_factory;

} // namespace

int MixerOpen(std::unique_ptr<IMixer>& mixer, unsigned deviceId) {
    mixer.reset();
    if (const MixerFactory factory = g_factory.Get()) {
        return factory(mixer, deviceId);
    }
    if (deviceId != 0) {
        return kAudioBadDevice;
    }
    PulseConnection& connection = PulseConnection::Instance();
    std::shared_ptr<const Snapshot> snap = connection.Use();
    if (!snap) {
        SetLastAudioError("no connection to the sound server");
        return kAudioNoDriver;
    }
    mixer = std::make_unique<PulseMixer>(connection, std::move(snap));
    return kAudioOk;
}

void MixerSetCaptureSource(const std::string& description) {
    PulseConnection::Instance().SetCaptureSource(description);
}

bool MixerServerUp() {
    return PulseConnection::Instance().Up();
}

unsigned MixerGeneration() {
    return PulseConnection::Instance().Generation();
}

bool MixerServerSeen() {
    return PulseConnection::Instance().Seen();
}

void MixerRestore() {
    PulseConnection::Instance().Restore();
}

void SetMixerFactoryForTest(MixerFactory factory) {
    g_factory.Set(std::move(factory));
}

} // namespace orv
