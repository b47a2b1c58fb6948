/*
 * Presents the sound server as a mixer with two destinations. Destination 0 is recording: its
 * sources are the server's capture sources, and one list control picks which of them records.
 * Destination 1 is speakers: its sources are loopback streams, each with a mute control. Each
 * PulseMixer reads only the immutable snapshot it was given when opened, so its answers agree with
 * each other even while the server changes. Every write goes through the shared PulseConnection.
 * MixerOpen builds one when device 0 is asked for and the server answered, and the other free
 * functions forward to the connection.
 */
#include "Mixer.h"

#include "AudioResult.h"
#include "PulseConnection.h"
#include "TestHook.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

// Destination lines use their own index as id; SourceLineId gives at least 0x10000 for
// destinations 0 and 1, so it does not meet these two or the list control id.
constexpr std::uint32_t kRecordingLine = 0;
constexpr std::uint32_t kSpeakersLine = 1;
constexpr std::uint32_t kListControl = 1;
// Recording source i gets volume id 0x10000 + i and loopback i gets mute id 0x20000 + i;
// VolumeSource accepts only ids below 0x20000.
constexpr std::uint32_t kVolumeControlBase = 0x10000;
constexpr std::uint32_t kMuteControlBase = 0x20000;
// Client levels run 0..65535 and are mapped linearly onto the server's 0..PA_VOLUME_NORM by
// ToLevel and ToVolume.
constexpr std::uint32_t kVolumeMax = 65535;

// Example: destination 0, source 3 gives (1 << 16) | 3 = 0x10003; GetAllControls splits it again
// with (id >> 16) - 1 and id & 0xFFFF.
constexpr std::uint32_t SourceLineId(std::uint32_t destination, std::uint32_t source) {
    return ((destination + 1) << 16) | source;
}

// One operation's view of the mixer: the copy the connection held when it was
// opened.
class PulseMixer final : public IMixer {
public:
    // The capture choice is copied at open; SetValues keeps this copy and the connection's in
    // step.
    PulseMixer(PulseConnection& connection, std::shared_ptr<const Snapshot> snap)
        : m_connection(connection), m_snap(std::move(snap)), m_capture(connection.CaptureSource()) {
    }

    // Recording reports one control and one connection per snapshot source; speakers reports two
    // channels, no controls and one connection per loopback; anything else is kAudioInvalidLine.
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

    // The line is filled in before the pair is checked, but an invalid pair still returns
    // kAudioInvalidLine.
    int GetSourceLineInfo(std::uint32_t destination, std::uint32_t source,
                          MixerLine& line) override {
        line = MixerLine{};
        line.nDestination = destination;
        line.nSource = source;
        line.nLineId = SourceLineId(destination, source);
        line.nControls = 1;
        if (destination == kRecordingLine && source < Sources().size()) {
            const SourceInfo& info = Sources()[source];
            // A monitor is reported as a monitor even if it were flagged as a microphone.
            line.component = info.monitor      ? MixerComponent::SrcMonitor
                             : info.microphone ? MixerComponent::SrcMicrophone
                                               : MixerComponent::SrcLine;
            line.strName = info.description;
            return kAudioOk;
        }
        if (destination == kSpeakersLine && source < Loopbacks().size()) {
            const LoopbackInfo& info = Loopbacks()[source];
            // The loopback's source index was linked at publish time; when no listed source has
            // it, the loopback's own stream name is used and the line counts as a line input.
            const SourceInfo* from = FindSource(info.source);
            line.component = from != nullptr && from->microphone ? MixerComponent::SrcMicrophone
                                                                 : MixerComponent::SrcLine;
            line.strName = from != nullptr ? from->description : info.name;
            return kAudioOk;
        }
        return kAudioInvalidLine;
    }

    // Ids are tried in order: recording destination, speakers destination (success with no
    // controls), then a decoded source line.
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
        // Example: lineId 5 gives (5 >> 16) - 1, which wraps to 0xFFFFFFFF, matches neither
        // destination and ends in kAudioInvalidLine.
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

    // Goes through GetAllControls so line checks and ids match; the first control of the asked
    // type is returned, and a valid line without one gives kAudioInvalidControl.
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

    // The item count must equal the current source count; each name is repeated once per channel,
    // so three sources over two channels give six entries in source order.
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
        // One flag per source, repeated per channel, in the same order as GetListText.
        if (controlId == kListControl) {
            if (items != Sources().size()) {
                return kAudioInvalidParam;
            }
            // The item on is where we record: the chosen source while it
            // exists, otherwise the server's default.
            const bool chosenListed =
                std::any_of(Sources().begin(), Sources().end(),
                            [&](const SourceInfo& s) { return s.description == m_capture; });
            // Matching is by description, so two sources sharing a description both read as on.
            for (const SourceInfo& info : Sources()) {
                const bool on = chosenListed ? info.description == m_capture
                                             : info.name == m_snap->defaultSource;
                values.insert(values.end(), channels, on ? 1U : 0U);
            }
            return kAudioOk;
        }
        // Volume and mute take no items; one value is computed and copied to every requested
        // channel.
        if (items != 0) {
            return kAudioInvalidParam;
        }
        if (const SourceInfo* source = VolumeSource(controlId)) {
            // The loudest channel stands for the whole source: a stereo volume at half and full
            // reads back as 65535.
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
        // Values must cover channels times items, with 0 items counted as 1; a list of 3 sources
        // over 2 channels needs at least 6 values.
        if (channels == 0 || values.size() < static_cast<std::size_t>(channels) *
                                                 std::max<std::uint32_t>(items, 1)) {
            return kAudioInvalidParam;
        }
        if (controlId == kListControl) {
            if (items != Sources().size()) {
                return kAudioInvalidParam;
            }
            // Only each item's first channel (index i * channels) is read, and the first nonzero
            // item is chosen.
            for (std::size_t i = 0; i < Sources().size(); ++i) {
                if (values[i * channels] != 0) {
                    m_capture = Sources()[i].description;
                    // The connection also moves this process's recording streams to that source,
                    // now and after each refresh.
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
            // The highest requested channel sets the level; SetSourceVolume keeps the channel
            // balance.
            return SetSourceVolume(*source, *std::max_element(values.begin(), values.end()));
        }
        if (const LoopbackInfo* loopback = MuteLoopback(controlId)) {
            // wasMuted comes from the snapshot, so the connection records only mutes this process
            // introduced, for Restore to undo.
            return m_connection.SetLoopbackMute(loopback->sinkInput, values[0] != 0, loopback->mute)
                       ? kAudioOk
                       : kAudioError;
        }
        return kAudioInvalidControl;
    }

private:
    [[nodiscard]] const std::vector<SourceInfo>& Sources() const { return m_snap->sources; }
    [[nodiscard]] const std::vector<LoopbackInfo>& Loopbacks() const { return m_snap->loopbacks; }

    // Linear search by the server's index; null when the snapshot does not list it.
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
        // Every id from 0x20000 up is a candidate; the size check rejects those past the loopback
        // count.
        if (controlId < kMuteControlBase) {
            return nullptr;
        }
        const std::uint32_t i = controlId - kMuteControlBase;
        return i < Loopbacks().size() ? &Loopbacks()[i] : nullptr;
    }

    static std::uint32_t ToLevel(pa_volume_t volume) {
        // Example: PA_VOLUME_NORM maps to 65535 and half of it to 32768; louder volumes are
        // clamped to 65535.
        const double level = std::round(static_cast<double>(volume) * kVolumeMax / PA_VOLUME_NORM);
        return static_cast<std::uint32_t>(std::min(level, static_cast<double>(kVolumeMax)));
    }

    static pa_volume_t ToVolume(std::uint32_t level) {
        // Clamping first keeps the result at most PA_VOLUME_NORM, so this never asks the server to
        // amplify.
        level = std::min(level, kVolumeMax);
        return static_cast<pa_volume_t>(
            std::lround(static_cast<double>(level) * PA_VOLUME_NORM / kVolumeMax));
    }

    // An invalid volume becomes mono at the target; a fully muted one sets every channel to it,
    // since scaling zero stays zero; otherwise channels are scaled so the loudest reaches the
    // target.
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

    // The connection singleton is never deleted; m_snap keeps the opening snapshot alive for this
    // mixer's lifetime.
    PulseConnection& m_connection;
    std::shared_ptr<const Snapshot> m_snap;
    std::string m_capture;
};

// When set, MixerOpen hands out the factory's mixer instead.
TestHookSlot<MixerFactory> g_factory;

} // namespace

// Clears the output and last error first, so a failure leaves neither a previous mixer nor an old
// message; only device 0 exists.
int MixerOpen(std::unique_ptr<IMixer>& mixer, unsigned deviceId) {
    mixer.reset();
    SetLastAudioError({});
    if (const MixerFactory factory = g_factory.Get()) {
        return factory(mixer, deviceId);
    }
    if (deviceId != 0) {
        return kAudioBadDevice;
    }
    PulseConnection& connection = PulseConnection::Instance();
    // May block up to the connection's wait limit while a connection is being made.
    std::shared_ptr<const Snapshot> snap = connection.Use();
    // Null when the loop could not start, the server is lost, or it did not answer in time.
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
