#include "Mixer.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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
// Nothing the mixer asks of a live server takes this long.
constexpr pa_usec_t kWaitLimit = 5 * PA_USEC_PER_SEC;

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

class PulseMixer final : public IMixer {
public:
    PulseMixer() = default;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    ~PulseMixer() override {
        if (m_loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(m_loop);
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    int Open() {
        m_loop = pa_threaded_mainloop_new();
        if (m_loop == nullptr) {
            return kMixerNoDriver;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvandel mixer");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop),
                                                 "Orvandel mixer", props);
        pa_proplist_free(props);
        if (m_context == nullptr || pa_threaded_mainloop_start(m_loop) < 0) {
            return kMixerNoDriver;
        }
        Locked lock(m_loop);
        pa_context_set_state_callback(m_context, &PulseMixer::Signal, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return kMixerNoDriver;
        }
        {
            Deadline deadline(*this);
            while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
                if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) || m_timedOut) {
                    return kMixerNoDriver;
                }
                pa_threaded_mainloop_wait(m_loop);
            }
        }
        return Refresh() ? kMixerOk : kMixerError;
    }

    int GetLineInfoByComponent(MixerComponent component, MixerLine& line) override {
        if (component == MixerComponent::DstWaveIn) {
            line = MixerLine{};
            line.nLineId = kRecordingLine;
            line.nDestination = 0;
            line.component = component;
            line.nConnections = static_cast<std::uint32_t>(m_sources.size());
            line.nControls = 1;
            line.strName = "Recording";
            return kMixerOk;
        }
        if (component == MixerComponent::DstSpeakers) {
            line = MixerLine{};
            line.nLineId = kSpeakersLine;
            line.nDestination = 1;
            line.component = component;
            line.nChannels = 2;
            line.nConnections = static_cast<std::uint32_t>(m_loopbacks.size());
            line.strName = "Speakers";
            return kMixerOk;
        }
        return kMixerInvalidLine;
    }

    int GetSourceLineInfo(std::uint32_t destination, std::uint32_t source,
                          MixerLine& line) override {
        line = MixerLine{};
        line.nDestination = destination;
        line.nSource = source;
        line.nLineId = SourceLineId(destination, source);
        line.nControls = 1;
        if (destination == kRecordingLine && source < m_sources.size()) {
            const SourceInfo& info = m_sources[source];
            line.component = info.monitor      ? MixerComponent::SrcMonitor
                             : info.microphone ? MixerComponent::SrcMicrophone
                                               : MixerComponent::SrcLine;
            line.strName = info.description;
            return kMixerOk;
        }
        if (destination == kSpeakersLine && source < m_loopbacks.size()) {
            const LoopbackInfo& info = m_loopbacks[source];
            const SourceInfo* from = FindSource(info.source);
            line.component = from != nullptr && from->microphone ? MixerComponent::SrcMicrophone
                                                                 : MixerComponent::SrcLine;
            line.strName = from != nullptr ? from->description : info.name;
            return kMixerOk;
        }
        return kMixerInvalidLine;
    }

    int GetAllControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
        controls.clear();
        if (lineId == kRecordingLine) {
            MixerControl list;
            list.nControlId = kListControl;
            list.type = MixerControlType::Mux;
            list.nFlags = kMixerControlUniform | kMixerControlMultiple;
            list.nMultipleItems = static_cast<std::uint32_t>(m_sources.size());
            list.nMaximum = 1;
            list.strName = "Recording Source";
            controls.push_back(list);
            return kMixerOk;
        }
        if (lineId == kSpeakersLine) {
            return kMixerOk;
        }
        const std::uint32_t destination = (lineId >> 16) - 1;
        const std::uint32_t source = lineId & 0xFFFF;
        MixerControl control;
        control.nFlags = kMixerControlUniform;
        if (destination == kRecordingLine && source < m_sources.size()) {
            control.nControlId = kVolumeControlBase + source;
            control.type = MixerControlType::Volume;
            control.nMaximum = kVolumeMax;
            control.strName = "Volume";
        } else if (destination == kSpeakersLine && source < m_loopbacks.size()) {
            control.nControlId = kMuteControlBase + source;
            control.type = MixerControlType::Mute;
            control.nMaximum = 1;
            control.strName = "Mute";
        } else {
            return kMixerInvalidLine;
        }
        controls.push_back(control);
        return kMixerOk;
    }

    int GetControlByType(std::uint32_t lineId, MixerControlType type,
                         MixerControl& control) override {
        std::vector<MixerControl> controls;
        const int rc = GetAllControls(lineId, controls);
        if (rc != kMixerOk) {
            return rc;
        }
        for (const MixerControl& c : controls) {
            if (c.type == type) {
                control = c;
                return kMixerOk;
            }
        }
        return kMixerInvalidControl;
    }

    int GetListText(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                    std::vector<std::string>& names) override {
        if (controlId != kListControl || channels == 0 || items != m_sources.size()) {
            return kMixerInvalidParam;
        }
        names.clear();
        for (const SourceInfo& info : m_sources) {
            names.insert(names.end(), channels, info.description);
        }
        return kMixerOk;
    }

    int GetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                  std::vector<std::uint32_t>& values) override {
        if (channels == 0) {
            return kMixerInvalidParam;
        }
        values.clear();
        if (controlId == kListControl) {
            if (items != m_sources.size()) {
                return kMixerInvalidParam;
            }
            for (const SourceInfo& info : m_sources) {
                values.insert(values.end(), channels, info.name == m_defaultSource ? 1U : 0U);
            }
            return kMixerOk;
        }
        if (items != 0) {
            return kMixerInvalidParam;
        }
        if (const SourceInfo* source = VolumeSource(controlId)) {
            const pa_volume_t v = pa_cvolume_max(&source->volume);
            values.assign(channels, ToLevel(v));
            return kMixerOk;
        }
        if (const LoopbackInfo* loopback = MuteLoopback(controlId)) {
            values.assign(channels, loopback->mute ? 1U : 0U);
            return kMixerOk;
        }
        return kMixerInvalidControl;
    }

    int SetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                  const std::vector<std::uint32_t>& values) override {
        if (channels == 0 || values.size() < static_cast<std::size_t>(channels) *
                                                 std::max<std::uint32_t>(items, 1)) {
            return kMixerInvalidParam;
        }
        if (controlId == kListControl) {
            if (items != m_sources.size()) {
                return kMixerInvalidParam;
            }
            for (std::size_t i = 0; i < m_sources.size(); ++i) {
                if (values[i * channels] != 0) {
                    return SelectSource(m_sources[i]);
                }
            }
            return kMixerOk; // nothing chosen: the server keeps its default
        }
        if (items != 0) {
            return kMixerInvalidParam;
        }
        if (SourceInfo* source = VolumeSource(controlId)) {
            return SetSourceVolume(*source, *std::max_element(values.begin(), values.end()));
        }
        if (LoopbackInfo* loopback = MuteLoopback(controlId)) {
            return SetLoopbackMute(*loopback, values[0] != 0);
        }
        return kMixerInvalidControl;
    }

private:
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

    // A time limit for one wait, so that a server that stops answering cannot
    // hang the caller. Mainloop lock held.
    class Deadline {
    public:
        explicit Deadline(PulseMixer& mixer) : m_mixer(mixer) {
            m_mixer.m_timedOut = false;
            m_event = pa_context_rttime_new(m_mixer.m_context, pa_rtclock_now() + kWaitLimit,
                                            &PulseMixer::OnTimeout, &m_mixer);
        }
        ~Deadline() {
            if (m_event != nullptr) {
                pa_threaded_mainloop_get_api(m_mixer.m_loop)->time_free(m_event);
            }
        }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

    private:
        PulseMixer& m_mixer;
        pa_time_event* m_event;
    };

    // Mainloop thread.
    static void Signal(pa_context* /*context*/, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulseMixer*>(user)->m_loop, 0);
    }
    static void OnTimeout(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                          const struct timeval* /*tv*/, void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        self->m_timedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }
    static void OnSuccess(pa_context* /*context*/, int success, void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        self->m_success = success != 0;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }
    static void OnOperationState(pa_operation* /*op*/, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulseMixer*>(user)->m_loop, 0);
    }

    // Mainloop lock held. Waits for the operation to end; false when it failed,
    // the connection broke or the server took too long.
    bool Wait(pa_operation* op) {
        if (op == nullptr) {
            return false;
        }
        pa_operation_set_state_callback(op, &PulseMixer::OnOperationState, this);
        Deadline deadline(*this);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !m_timedOut &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            pa_threaded_mainloop_wait(m_loop);
        }
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (!done) {
            pa_operation_cancel(op);
        }
        pa_operation_set_state_callback(op, nullptr, nullptr);
        pa_operation_unref(op);
        return done;
    }

    bool WaitForSuccess(pa_operation* op) {
        m_success = false;
        return Wait(op) && m_success;
    }

    static void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        if (info != nullptr && info->default_source_name != nullptr) {
            self->m_defaultSource = info->default_source_name;
        }
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void OnModule(pa_context* /*context*/, const pa_module_info* info, int eol, void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        if (eol == 0 && info != nullptr && info->name != nullptr &&
            std::string(info->name) == "module-loopback") {
            self->m_loopbackModules.insert(info->index);
        }
    }

    static void OnSource(pa_context* /*context*/, const pa_source_info* info, int eol, void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        if (eol != 0 || info == nullptr) {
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
        self->m_sources.push_back(std::move(source));
    }

    static void OnSourceOutput(pa_context* /*context*/, const pa_source_output_info* info, int eol,
                               void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        if (eol != 0 || info == nullptr) {
            return;
        }
        SourceOutputInfo output;
        output.index = info->index;
        output.source = info->source;
        output.module = info->owner_module;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        output.ours = pid != nullptr && std::to_string(getpid()) == pid;
        self->m_outputs.push_back(output);
    }

    static void OnSinkInput(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                            void* user) {
        auto* self = static_cast<PulseMixer*>(user);
        if (eol != 0 || info == nullptr || !self->m_loopbackModules.contains(info->owner_module)) {
            return;
        }
        LoopbackInfo loopback;
        loopback.sinkInput = info->index;
        loopback.module = info->owner_module;
        loopback.name = info->name != nullptr ? info->name : "Loopback";
        loopback.mute = info->mute != 0;
        self->m_loopbacks.push_back(std::move(loopback));
    }

    // Mainloop lock held. Reads everything the lines and controls report.
    bool Refresh() {
        m_defaultSource.clear();
        m_sources.clear();
        m_outputs.clear();
        m_loopbackModules.clear();
        m_loopbacks.clear();
        if (!Wait(pa_context_get_server_info(m_context, &PulseMixer::OnServerInfo, this)) ||
            !Wait(pa_context_get_module_info_list(m_context, &PulseMixer::OnModule, this)) ||
            !Wait(pa_context_get_source_info_list(m_context, &PulseMixer::OnSource, this)) ||
            !Wait(pa_context_get_source_output_info_list(m_context, &PulseMixer::OnSourceOutput,
                                                         this)) ||
            !Wait(pa_context_get_sink_input_info_list(m_context, &PulseMixer::OnSinkInput, this))) {
            return false;
        }
        // The default first, then the other inputs, then the monitors.
        std::stable_sort(
            m_sources.begin(), m_sources.end(),
            [this](const SourceInfo& a, const SourceInfo& b) { return Rank(a) < Rank(b); });
        for (LoopbackInfo& loopback : m_loopbacks) {
            for (const SourceOutputInfo& output : m_outputs) {
                if (output.module == loopback.module) {
                    loopback.source = output.source;
                }
            }
        }
        return true;
    }

    int Rank(const SourceInfo& source) const {
        if (source.name == m_defaultSource) {
            return 0;
        }
        return source.monitor ? 2 : 1;
    }

    const SourceInfo* FindSource(std::uint32_t index) const {
        for (const SourceInfo& source : m_sources) {
            if (source.index == index) {
                return &source;
            }
        }
        return nullptr;
    }

    SourceInfo* VolumeSource(std::uint32_t controlId) {
        if (controlId < kVolumeControlBase || controlId >= kMuteControlBase) {
            return nullptr;
        }
        const std::uint32_t i = controlId - kVolumeControlBase;
        return i < m_sources.size() ? &m_sources[i] : nullptr;
    }

    LoopbackInfo* MuteLoopback(std::uint32_t controlId) {
        if (controlId < kMuteControlBase) {
            return nullptr;
        }
        const std::uint32_t i = controlId - kMuteControlBase;
        return i < m_loopbacks.size() ? &m_loopbacks[i] : nullptr;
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

    int SelectSource(const SourceInfo& source) {
        Locked lock(m_loop);
        if (!WaitForSuccess(
                pa_context_set_default_source(m_context, source.name.c_str(), &OnSuccess, this))) {
            return kMixerError;
        }
        m_defaultSource = source.name;
        // A recording that follows the default has moved with it already; one
        // that was pinned elsewhere is moved by hand. Other programs' streams
        // and loopbacks stay where their owners put them.
        m_outputs.clear();
        if (!Wait(pa_context_get_source_output_info_list(m_context, &PulseMixer::OnSourceOutput,
                                                         this))) {
            return kMixerError;
        }
        int rc = kMixerOk;
        for (const SourceOutputInfo& output : m_outputs) {
            if (output.ours && output.source != source.index &&
                !WaitForSuccess(pa_context_move_source_output_by_index(
                    m_context, output.index, source.index, &OnSuccess, this))) {
                rc = kMixerError;
            }
        }
        return rc;
    }

    int SetSourceVolume(SourceInfo& source, std::uint32_t level) {
        const pa_volume_t target = ToVolume(level);
        pa_cvolume volume = source.volume;
        if (!pa_cvolume_valid(&volume)) {
            pa_cvolume_set(&volume, 1, target);
        } else if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED) {
            pa_cvolume_set(&volume, volume.channels, target);
        } else {
            pa_cvolume_scale(&volume, target); // keeps the balance
        }
        Locked lock(m_loop);
        if (!WaitForSuccess(pa_context_set_source_volume_by_index(m_context, source.index, &volume,
                                                                  &OnSuccess, this))) {
            return kMixerError;
        }
        source.volume = volume;
        return kMixerOk;
    }

    int SetLoopbackMute(LoopbackInfo& loopback, bool mute) {
        Locked lock(m_loop);
        if (!WaitForSuccess(pa_context_set_sink_input_mute(m_context, loopback.sinkInput,
                                                           mute ? 1 : 0, &OnSuccess, this))) {
            return kMixerError;
        }
        loopback.mute = mute;
        return kMixerOk;
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // Written by mainloop callbacks while the caller waits under the mainloop lock.
    bool m_timedOut = false;
    bool m_success = false;
    std::string m_defaultSource;
    std::vector<SourceInfo> m_sources;
    std::vector<SourceOutputInfo> m_outputs;
    std::set<std::uint32_t> m_loopbackModules;
    std::vector<LoopbackInfo> m_loopbacks;
};

std::mutex g_factoryLock;
MixerFactory g_factory; // guarded by g_factoryLock

} // namespace

int MixerOpen(std::unique_ptr<IMixer>& mixer, unsigned deviceId) {
    mixer.reset();
    MixerFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory) {
        return factory(mixer, deviceId);
    }
    if (deviceId != 0) {
        return kMixerBadDevice;
    }
    auto pulse = std::make_unique<PulseMixer>();
    const int rc = pulse->Open();
    if (rc != kMixerOk) {
        return rc;
    }
    mixer = std::move(pulse);
    return kMixerOk;
}

void SetMixerFactoryForTest(MixerFactory factory) {
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

} // namespace orv
