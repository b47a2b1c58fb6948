/*
 * This is the mixer half of CSoundIn: it lists and selects the recording source, reads and sets
 * its volume, and mutes the microphone's playback line. Each operation opens a fresh mixer and
 * works through the wave-in destination line. FindSourceList takes that line's first list control
 * for choosing the source, and FindVolumeControl finds a named source line's volume control. Most
 * calls report 1 when done and 0 when the mixer or a control could not be reached. The level calls
 * keep m_dInputLevel, which the capture thread reads for every block, in step with the card.
 */
#include "capture/SoundIn.h"

#include "platform/Desktop.h"
#include "platform/Mixer.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

QString CannotOpenMixer() {
    return QStringLiteral("Can't open mixer");
}

// Any open failure yields nullptr, so callers only need to test the pointer.
std::unique_ptr<IMixer> OpenMixer() {
    std::unique_ptr<IMixer> mixer;
    if (MixerOpen(mixer, 0) != kAudioOk) {
        mixer.reset();
    }
    return mixer;
}

// The recording destination's list control and its shape.
struct SourceList {
    MixerControl control;
    std::uint32_t channels = 1;
    std::uint32_t items = 0;
};

// Takes the first list-type control on the wave-in destination. A uniform control has one value
// per item; otherwise it has one per destination channel, at least 1. items stays 0 unless the
// control has the multiple flag.
bool FindSourceList(IMixer& mixer, SourceList& list) {
    MixerLine destination;
    if (mixer.GetLineInfoByComponent(MixerComponent::DstWaveIn, destination) != kAudioOk) {
        return false;
    }
    std::vector<MixerControl> controls;
    if (mixer.GetAllControls(destination.nLineId, controls) != kAudioOk) {
        return false;
    }
    for (const MixerControl& control : controls) {
        if (IsListControl(control.type)) {
            list.control = control;
            list.channels = (control.nFlags & kMixerControlUniform) != 0U
                                ? 1
                                : std::max<std::uint32_t>(destination.nChannels, 1);
            list.items =
                (control.nFlags & kMixerControlMultiple) != 0U ? control.nMultipleItems : 0;
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<IMixer> CSoundIn::OpenMixerOrSayOnce() {
    std::unique_ptr<IMixer> mixer = OpenMixer();
    // One message for as long as the mixer stays out of reach, not one per
    // operation.
    if (!mixer && !m_bMixerMessageShown.exchange(true)) {
        AppMessageBox(CannotOpenMixer());
    } else if (mixer) {
        m_bMixerMessageShown.store(false);
    }
    return mixer;
}

// Returns false only when the mixer cannot be opened. A missing list or unreadable texts still
// return true with nothing appended.
bool CSoundIn::GetInputSources(QStringList& sources) {
    std::unique_ptr<IMixer> mixer = OpenMixerOrSayOnce();
    if (!mixer) {
        return false;
    }
    SourceList list;
    std::vector<std::string> names;
    if (!FindSourceList(*mixer, list) ||
        mixer->GetListText(list.control.nControlId, list.channels, list.items, names) != kAudioOk) {
        return true;
    }
    // The texts come channel by channel, so each item's name is taken from its first channel: with
    // 2 channels and 3 items that means indices 0, 2 and 4. The bounds stop at the item count and
    // at the number of texts actually returned.
    for (std::size_t j = 0;
         j + list.channels <= names.size() && j < std::size_t{list.items} * list.channels;
         j += list.channels) {
        sources.append(QString::fromStdString(names[j]));
    }
    return true;
}

int CSoundIn::SelectInputSource(const QString& name) {
    // Remembered even while the source is missing, so that the recording
    // returns to it when it comes back.
    MixerSetCaptureSource(name.toStdString());
    std::unique_ptr<IMixer> mixer = OpenMixerOrSayOnce();
    if (!mixer) {
        return 0;
    }
    SourceList list;
    if (!FindSourceList(*mixer, list)) {
        // Without a list control there is nothing to switch, and that counts as done.
        return 1;
    }
    const bool exclusive = IsExclusiveList(list.control.type);
    const std::size_t count = std::size_t{list.channels} * list.items;
    std::vector<std::string> names;
    std::vector<std::uint32_t> values;
    if (mixer->GetListText(list.control.nControlId, list.channels, list.items, names) != kAudioOk ||
        mixer->GetValues(list.control.nControlId, list.channels, list.items, values) != kAudioOk ||
        names.size() < count || values.size() < count) {
        return 0;
    }
    const std::string wanted = name.toStdString();
    // Each item's first and last channel are set; with 2 channels, the item at j=2 sets values 2
    // and 3. A list that allows several sources keeps the others as they were, while an exclusive
    // one clears them.
    for (std::size_t j = 0; j < count; j += list.channels) {
        const std::size_t last = j + list.channels - 1;
        if (names[j] == wanted) {
            values[j] = 1;
            values[last] = 1;
        } else if (exclusive) {
            values[j] = 0;
            values[last] = 0;
        }
    }
    return mixer->SetValues(list.control.nControlId, list.channels, list.items, values) == kAudioOk
               ? 1
               : 0;
}

// Returns 1 with the control's id, range and current first value. It returns 0 when a line or
// control cannot be found, and -5 when the value cannot be read.
int CSoundIn::FindVolumeControl(IMixer& mixer, const QString& name, std::uint32_t& controlId,
                                std::uint32_t& minimum, std::uint32_t& maximum,
                                std::uint32_t& value) {
    MixerLine destination;
    if (mixer.GetLineInfoByComponent(MixerComponent::DstWaveIn, destination) != kAudioOk) {
        return 0;
    }
    // An unknown name lands on the last source line, as the sound card reports them.
    MixerLine line = destination;
    const std::string wanted = name.toStdString();
    for (std::uint32_t s = 0; s < destination.nConnections; ++s) {
        if (mixer.GetSourceLineInfo(destination.nDestination, s, line) != kAudioOk) {
            return 0;
        }
        if (line.strName == wanted) {
            break;
        }
    }
    MixerControl control;
    if (mixer.GetControlByType(line.nLineId, MixerControlType::Volume, control) != kAudioOk) {
        return 0;
    }
    std::vector<std::uint32_t> values;
    if (mixer.GetValues(control.nControlId, 1, 0, values) != kAudioOk || values.empty()) {
        return -5;
    }
    controlId = control.nControlId;
    minimum = control.nMinimum;
    maximum = control.nMaximum;
    value = values[0];
    return 1;
}

// Calls OpenMixer directly, so a missing mixer only beeps instead of showing a message.
int CSoundIn::SetInputLevel(const QString& name, double percent) {
    std::unique_ptr<IMixer> mixer = OpenMixer();
    if (!mixer) {
        MessageBeep();
        return 0;
    }
    std::uint32_t controlId = 0;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t value = 0;
    const int found = FindVolumeControl(*mixer, name, controlId, minimum, maximum, value);
    if (found != 1) {
        return found;
    }
    const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    // Maps percent linearly onto the control's range: min 0, max 65535 and 50 percent give
    // trunc(32767.5) = 32767.
    double wanted = std::trunc(span * percent * 0.01 + minimum);
    // A level outside 0..100 would otherwise wrap around the control's range.
    if (!(wanted >= minimum)) {
        wanted = minimum;
    }
    wanted = std::min(wanted, static_cast<double>(maximum));
    const int rc = mixer->SetValues(controlId, 1, 0, {static_cast<std::uint32_t>(wanted)});
    // The requested percent, not a value read back, is what the capture thread then reads for
    // every block.
    m_dInputLevel.store(percent);
    return rc == kAudioOk ? 1 : 0;
}

double CSoundIn::GetInputLevel(const QString& name) {
    std::unique_ptr<IMixer> mixer = OpenMixer();
    if (!mixer) {
        MessageBeep();
        return 100.0;
    }
    std::uint32_t controlId = 0;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t value = 0;
    if (FindVolumeControl(*mixer, name, controlId, minimum, maximum, value) != 1 ||
        maximum <= minimum) {
        return 100.0;
    }
    const std::uint32_t above = value - minimum; // unsigned, as the card reports it
    // For min 0, max 200 and value 50, this gives 25 percent.
    const double level =
        static_cast<double>(above) / static_cast<double>(maximum - minimum) * 100.0;
    m_dInputLevel.store(level);
    return level;
}

// Returns 1 only after the mute control of the first microphone line on the speakers destination
// has been set.
int CSoundIn::MuteMicrophonePlayback() {
    std::unique_ptr<IMixer> mixer = OpenMixer();
    if (!mixer) {
        MessageBeep();
        return 0;
    }
    MixerLine speakers;
    if (mixer->GetLineInfoByComponent(MixerComponent::DstSpeakers, speakers) != kAudioOk) {
        return 0;
    }
    // Without a microphone line there is nothing to silence; any other line
    // (the instrument's own monitoring, say) is left alone.
    MixerLine line;
    bool found = false;
    // The loop stops at the first microphone line, so line still holds that one for the control
    // lookup below.
    for (std::uint32_t s = 0; s < speakers.nConnections && !found; ++s) {
        if (mixer->GetSourceLineInfo(speakers.nDestination, s, line) != kAudioOk) {
            return 0;
        }
        found = line.component == MixerComponent::SrcMicrophone;
    }
    if (!found) {
        return 0;
    }
    MixerControl control;
    std::vector<std::uint32_t> values;
    if (mixer->GetControlByType(line.nLineId, MixerControlType::Mute, control) != kAudioOk ||
        mixer->GetValues(control.nControlId, 1, 0, values) != kAudioOk) {
        return 0;
    }
    // Mute is written as 1 on a single channel.
    return mixer->SetValues(control.nControlId, 1, 0, {1}) == kAudioOk ? 1 : 0;
}

} // namespace orv
