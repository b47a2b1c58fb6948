/*
 * Keeps one process-wide connection to the PulseAudio server on a threaded mainloop and publishes
 * what it learns as immutable Snapshot copies. Use starts the loop once and reconnects when the
 * context is gone, bad or the PULSE_SERVER value changed, then waits briefly for a publish. Every
 * subscribed event calls Refresh, which issues five queries whose callbacks fill m_next. When the
 * last one answers, Publish orders and links the data, swaps in the snapshot and moves this
 * process's recording streams to the chosen source. Mute and capture changes take the loop lock
 * directly. Volumes are queued and sent from the loop thread after a pipe wakes it.
 */
#include "PulseConnection.h"

#include "Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orv {
namespace {

// A connection being made is waited for at most this long.
constexpr auto kConnectLimit = std::chrono::seconds(3);
// A lost server is looked for again at most this often.
constexpr auto kRetryPeriod = std::chrono::milliseconds(400);
// What the server is given to take back our changes at exit.
constexpr pa_usec_t kRestoreLimit = PA_USEC_PER_SEC;

// Only text is lowered, so part must already be lower case.
bool ContainsNoCase(const char* text, const char* part) {
    if (text == nullptr) {
        return false;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(part) != std::string::npos;
}

// Holds the threaded mainloop lock for a scope, so context calls from other threads do not race
// the loop thread.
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

// Empty means the library's default server.
std::string ServerFromEnvironment() {
    const char* server = std::getenv("PULSE_SERVER");
    return server != nullptr ? server : "";
}

} // namespace

PulseConnection& PulseConnection::Instance() {
    // Never deleted, so loop callbacks holding this pointer cannot meet a destroyed object at
    // exit.
    static auto* connection = new PulseConnection();
    return *connection;
}

std::shared_ptr<const Snapshot> PulseConnection::Use() {
    if (!EnsureLoop()) {
        return nullptr;
    }
    const std::string server = ServerFromEnvironment();
    {
        Locked lock(m_loop);
        // Reconnects when there is no context, PULSE_SERVER changed since the last connect, or the
        // context failed or terminated.
        if (m_context == nullptr || server != m_server ||
            !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            Connect(server);
        }
    }
    std::unique_lock lock(m_snapLock);
    // Waits up to 3 s for Publish or Lost to clear m_connecting; on timeout whatever snapshot is
    // current is returned, possibly null.
    m_snapCond.wait_for(lock, kConnectLimit, [this] { return !m_connecting; });
    return m_snap;
}

std::string PulseConnection::CaptureSource() const {
    std::lock_guard lock(m_snapLock);
    return m_capture;
}

void PulseConnection::SetCaptureSource(const std::string& description) {
    {
        std::lock_guard lock(m_snapLock);
        m_capture = description;
    }
    // Before the loop exists the name is only stored; the next publish applies it.
    if (m_loop.load() != nullptr) {
        Locked lock(m_loop);
        KeepCaptureOnSource();
    }
}

bool PulseConnection::SetSourceVolume(std::uint32_t index, const pa_cvolume& volume) {
    // Refused while the server is not up or the wake pipe could not be made.
    if (!m_up.load() || m_wakeFd[1] < 0) {
        return false;
    }
    {
        std::lock_guard lock(m_pendingLock);
        // A later write for the same source replaces the queued one, so only the latest volume is
        // sent.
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
    // Only the first call since the last wake writes a byte; if the write fails the flag is
    // cleared again and the call reports failure.
    if (!m_wakeArmed.exchange(true)) {
        const char byte = 1;
        if (write(m_wakeFd[1], &byte, 1) != 1) {
            m_wakeArmed.store(false);
            return false;
        }
    }
    return true;
}

bool PulseConnection::SetLoopbackMute(std::uint32_t sinkInput, bool mute, bool wasMuted) {
    if (m_loop.load() == nullptr) {
        return false;
    }
    Locked lock(m_loop);
    if (!Ready() || !Send(pa_context_set_sink_input_mute(m_context, sinkInput, mute ? 1 : 0,
                                                         nullptr, nullptr))) {
        return false;
    }
    // A mute is recorded as ours only if the snapshot showed the loopback unmuted; unmuting
    // forgets it either way.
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

void PulseConnection::Restore() {
    if (m_loop.load() == nullptr) {
        return;
    }
    Locked lock(m_loop);
    // With nothing to undo or no ready context, the record is simply cleared.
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
    // A one-second server timer bounds the wait below even if no reply comes.
    pa_time_event* limit = pa_context_rttime_new(m_context, pa_rtclock_now() + kRestoreLimit,
                                                 &PulseConnection::OnRestoreTimeout, this);
    const auto running = [&] {
        return std::any_of(ops.begin(), ops.end(), [](pa_operation* op) {
            return pa_operation_get_state(op) == PA_OPERATION_RUNNING;
        });
    };
    // pa_threaded_mainloop_wait releases the loop lock while waiting; OnDone and OnRestoreTimeout
    // signal it.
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

bool PulseConnection::Up() {
    // Already up, or the loop never started: nothing to retry.
    if (m_up.load() || m_loop.load() == nullptr) {
        return m_up.load();
    }
    const std::string server = ServerFromEnvironment();
    Locked lock(m_loop);
    const auto now = std::chrono::steady_clock::now();
    // Retries at most every 400 ms and does not wait; m_up turns true only when a later publish
    // completes.
    if (now - m_lastAttempt >= kRetryPeriod &&
        (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))) {
        m_lastAttempt = now;
        Connect(server);
    }
    return m_up.load();
}

bool PulseConnection::EnsureLoop() {
    // A failure leaves m_loop null for good, since the lambda returns normally and call_once never
    // runs it again.
    std::call_once(m_loopOnce, [this] {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_set_name(loop, "orv-mixer");
        // The nonblocking pipe lets other threads wake the loop thread to send queued volumes;
        // without it SetSourceVolume always refuses.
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

bool PulseConnection::Ready() const {
    return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// The operation is released at once, so true only means the request was queued.
bool PulseConnection::Send(pa_operation* op) {
    if (op == nullptr) {
        return false;
    }
    pa_operation_unref(op);
    return true;
}

// Copy-on-write: mixers holding the old snapshot keep seeing it unchanged; nothing happens before
// the first publish.
template <typename Change> void PulseConnection::Amend(Change change) {
    std::lock_guard lock(m_snapLock);
    if (!m_snap) {
        return;
    }
    auto copy = std::make_shared<Snapshot>(*m_snap);
    change(*copy);
    m_snap = std::move(copy);
}

void PulseConnection::DropContext() {
    if (m_context == nullptr) {
        return;
    }
    // Callbacks are detached first so this disconnect does not reach OnState and report a loss.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_refreshing = false;
    m_mutedByUs.clear();
}

void PulseConnection::Connect(const std::string& server) {
    DropContext();
    m_server = server;
    {
        std::lock_guard lock(m_snapLock);
        // Stays true until Publish or Lost clears it and wakes the waiters in Use.
        m_connecting = true;
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvandel mixer");
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Orvandel mixer", props);
    pa_proplist_free(props);
    if (m_context == nullptr) {
        Lost("no context could be made");
        return;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::OnState, this);
    pa_context_set_subscribe_callback(m_context, &PulseConnection::OnEvent, this);
    // NOAUTOSPAWN: an absent server is reported, not started.
    if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Lost(pa_strerror(pa_context_errno(m_context)));
    }
}

void PulseConnection::Lost(const char* reason) {
    const bool wasUp = m_up.load();
    // Logs when a live connection drops or the reason changed, so retries against an absent server
    // do not repeat the same warning.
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
    // The generation advances only if the server was up, so repeated failures while down leave it
    // unchanged.
    if (m_up.exchange(false)) {
        m_generation.fetch_add(1);
    }
}

void PulseConnection::OnState(pa_context* context, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Subscribes before the first refresh, so changes made during the queries trigger another
        // round.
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

void PulseConnection::OnEvent(pa_context* /*context*/, pa_subscription_event_type_t /*type*/,
                              std::uint32_t /*index*/, void* user) {
    static_cast<PulseConnection*>(user)->Refresh();
}

void PulseConnection::Refresh() {
    // While queries are outstanding, events only set m_dirty; Publish then runs one more round, so
    // a burst of events costs at most one extra refresh.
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
    Issue(
        pa_context_get_source_output_info_list(m_context, &PulseConnection::OnSourceOutput, this));
    Issue(pa_context_get_sink_input_info_list(m_context, &PulseConnection::OnSinkInput, this));
    // No query could be sent; the state callback reports the loss, so nothing is left waiting.
    if (m_pending == 0) {
        m_refreshing = false; // the connection is going; its state says so
    }
}

void PulseConnection::Issue(pa_operation* op) {
    if (op != nullptr) {
        ++m_pending;
        pa_operation_unref(op);
    }
}

void PulseConnection::Answered() {
    // Server info answers once and each list answers at end-of-list; at zero every part of m_next
    // is in.
    if (m_pending > 0 && --m_pending == 0) {
        Publish();
    }
}

void PulseConnection::Publish() {
    Snapshot& next = m_next;
    // Puts the default source first, then other inputs, then monitors, keeping server order within
    // each rank.
    std::stable_sort(next.sources.begin(), next.sources.end(),
                     [&next](const SourceInfo& a, const SourceInfo& b) {
                         return Rank(next, a) < Rank(next, b);
                     });
    // Links each loopback to the source its module records from, through the source output owned
    // by the same module; the last match wins.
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
    // Each publish bumps the generation, so callers can tell a snapshot is newer.
    m_generation.fetch_add(1);
    m_refreshing = false;
    KeepCaptureOnSource();
    // Events that arrived during the queries get one more refresh now.
    if (m_dirty) {
        Refresh();
    }
}

int PulseConnection::Rank(const Snapshot& snap, const SourceInfo& source) {
    if (source.name == snap.defaultSource) {
        return 0;
    }
    return source.monitor ? 2 : 1;
}

void PulseConnection::KeepCaptureOnSource() {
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
    // No snapshot or no chosen source: nothing to enforce.
    if (!snap || wanted.empty()) {
        return;
    }
    const auto source = std::find_if(snap->sources.begin(), snap->sources.end(),
                                     [&](const SourceInfo& s) { return s.description == wanted; });
    if (source == snap->sources.end()) {
        // Matches by description, the same key the mixer's list uses.
        return; // gone for now: the server's default records until it returns
    }
    for (const SourceOutputInfo& output : snap->outputs) {
        // Only recording streams of this process, recognised by their process id, are moved.
        if (output.ours && output.source != source->index) {
            Send(pa_context_move_source_output_by_index(m_context, output.index, source->index,
                                                        nullptr, nullptr));
        }
    }
}

void PulseConnection::OnWake(pa_mainloop_api* /*api*/, pa_io_event* /*event*/, int fd,
                             pa_io_event_flags_t /*flags*/, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    char drain[64];
    // Reads until the nonblocking pipe is empty.
    while (read(fd, drain, sizeof drain) > 0) {
    }
    // Cleared before taking the queue: a volume queued after the swap writes a new byte, so it is
    // not left unsent.
    self->m_wakeArmed.store(false);
    std::map<std::uint32_t, pa_cvolume> volumes;
    {
        std::lock_guard lock(self->m_pendingLock);
        volumes.swap(self->m_pendingVolumes);
    }
    // Without a ready context the taken volumes are dropped.
    if (!self->Ready()) {
        return;
    }
    for (const auto& [index, volume] : volumes) {
        Send(pa_context_set_source_volume_by_index(self->m_context, index, &volume, nullptr,
                                                   nullptr));
    }
}

void PulseConnection::OnDone(pa_context* /*context*/, int /*success*/, void* user) {
    pa_threaded_mainloop_signal(static_cast<PulseConnection*>(user)->m_loop.load(), 0);
}

void PulseConnection::OnRestoreTimeout(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                       const timeval* /*tv*/, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    self->m_restoreTimedOut = true;
    pa_threaded_mainloop_signal(self->m_loop.load(), 0);
}

void PulseConnection::OnServerInfo(pa_context* /*context*/, const pa_server_info* info,
                                   void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    // Without a default source name, Rank ranks a source first only if its name is empty.
    if (info != nullptr && info->default_source_name != nullptr) {
        self->m_next.defaultSource = info->default_source_name;
    }
    self->Answered();
}

template <typename Info>
PulseConnection* PulseConnection::ListItem(const Info* info, int eol, void* user) {
    auto* self = static_cast<PulseConnection*>(user);
    if (eol != 0) {
        self->Answered();
        return nullptr;
    }
    return info != nullptr ? self : nullptr;
}

void PulseConnection::OnModule(pa_context* /*context*/, const pa_module_info* info, int eol,
                               void* user) {
    PulseConnection* self = ListItem(info, eol, user);
    // Loopback modules are gathered first so OnSinkInput can recognise their sink inputs.
    if (self != nullptr && info->name != nullptr && std::string(info->name) == "module-loopback") {
        self->m_loopbackModules.insert(info->index);
    }
}

void PulseConnection::OnSource(pa_context* /*context*/, const pa_source_info* info, int eol,
                               void* user) {
    PulseConnection* self = ListItem(info, eol, user);
    if (self == nullptr) {
        return;
    }
    SourceInfo source;
    source.index = info->index;
    source.name = info->name != nullptr ? info->name : "";
    // An empty or missing description falls back to the source's name.
    source.description = info->description != nullptr && *info->description != '\0'
                             ? info->description
                             : source.name;
    source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    const char* formFactor = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    // Monitors are never microphones; otherwise the form factor, active port name or source name
    // is searched case-insensitively.
    source.microphone =
        !source.monitor &&
        (ContainsNoCase(formFactor, "microphone") || ContainsNoCase(formFactor, "headset") ||
         ContainsNoCase(formFactor, "webcam") ||
         (info->active_port != nullptr && ContainsNoCase(info->active_port->name, "mic")) ||
         ContainsNoCase(info->name, "mic"));
    source.volume = info->volume;
    self->m_next.sources.push_back(std::move(source));
}

void PulseConnection::OnSourceOutput(pa_context* /*context*/, const pa_source_output_info* info,
                                     int eol, void* user) {
    PulseConnection* self = ListItem(info, eol, user);
    if (self == nullptr) {
        return;
    }
    SourceOutputInfo output;
    output.index = info->index;
    output.source = info->source;
    output.module = info->owner_module;
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // Ours when the stream's process id property equals this process's id.
    output.ours = pid != nullptr && std::to_string(getpid()) == pid;
    self->m_next.outputs.push_back(output);
}

void PulseConnection::OnSinkInput(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                                  void* user) {
    PulseConnection* self = ListItem(info, eol, user);
    // Relies on modules being answered first, which the order of queries in Refresh gives; only
    // loopback-owned sink inputs are kept.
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

} // namespace orv
