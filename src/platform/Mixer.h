#pragma once

#include "AudioResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

enum class MixerComponent {
    Undefined,
    DstWaveIn,     // the recording destination
    DstSpeakers,   // what is played back
    SrcMicrophone, // a microphone input
    SrcLine,       // any other input
    SrcMonitor,    // what another device plays, recorded
};

enum class MixerControlType { Volume, Mute, SingleSelect, Mux, MultipleSelect, Mixer };

constexpr bool IsListControl(MixerControlType type) {
    return type == MixerControlType::SingleSelect || type == MixerControlType::Mux ||
           type == MixerControlType::MultipleSelect || type == MixerControlType::Mixer;
}

// Exactly one item of such a list can be on.
constexpr bool IsExclusiveList(MixerControlType type) {
    return type == MixerControlType::SingleSelect || type == MixerControlType::Mux;
}

// Control flags.
inline constexpr std::uint32_t kMixerControlUniform = 0x1;  // one value for all channels
inline constexpr std::uint32_t kMixerControlMultiple = 0x2; // one value per item

struct MixerLine {
    std::uint32_t nLineId = 0;
    std::uint32_t nDestination = 0;
    std::uint32_t nSource = 0;
    MixerComponent component = MixerComponent::Undefined;
    std::uint32_t nChannels = 1;
    std::uint32_t nConnections = 0; // source lines of a destination
    std::uint32_t nControls = 0;
    std::string strName;
};

struct MixerControl {
    std::uint32_t nControlId = 0;
    MixerControlType type = MixerControlType::Volume;
    std::uint32_t nFlags = 0;
    std::uint32_t nMultipleItems = 0;
    std::uint32_t nMinimum = 0;
    std::uint32_t nMaximum = 0;
    std::string strName;
};

// An open mixer: destinations with their source lines, each line with its
// controls. What it reports is read when it opens; writes go to the device at
// once. Destroying it closes it. One thread at a time.
class IMixer {
public:
    virtual ~IMixer() = default;
    virtual int GetLineInfoByComponent(MixerComponent component, MixerLine& line) = 0;
    virtual int GetSourceLineInfo(std::uint32_t destination, std::uint32_t source,
                                  MixerLine& line) = 0;
    virtual int GetAllControls(std::uint32_t lineId, std::vector<MixerControl>& controls) = 0;
    virtual int GetControlByType(std::uint32_t lineId, MixerControlType type,
                                 MixerControl& control) = 0;
    // channels x items names (items 0: channels), item-major.
    virtual int GetListText(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                            std::vector<std::string>& names) = 0;
    // channels x items values (items 0: channels), item-major; booleans are 0 or 1.
    virtual int GetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          std::vector<std::uint32_t>& values) = 0;
    virtual int SetValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                          const std::vector<std::uint32_t>& values) = 0;
};

using MixerFactory = std::function<int(std::unique_ptr<IMixer>& mixer, unsigned deviceId)>;

// Opens mixer device 0, the sound server: its recording destination lists the
// server's sources by description (the default first, then the other inputs,
// then the monitors), each with a volume 0..65535 over 0..100 % of the normal
// volume; choosing an item makes it the source this program records from (the
// server's default source stays as it is). The speakers destination has one
// line per loopback stream, a microphone line when its source is a
// microphone, with the stream's mute. Returns kAudioOk and sets mixer, or an
// error code.
//
// Behind it is one server connection for the life of the process, kept up to
// date by the server's events: opening is a look at what it last heard, and
// writes are sent without waiting for the answer. A lost connection is made
// again by the next open or by MixerServerUp; only an open waits, and only
// while a connection is being made (a server that is not there refuses at
// once).
int MixerOpen(std::unique_ptr<IMixer>& mixer, unsigned deviceId);

// Any thread. The source (by its description, as listed) this program's
// recordings are kept on: every recording stream of the process is moved to
// it whenever it exists, and left to the server's default while it does not.
// Empty: recordings follow the server's default.
void MixerSetCaptureSource(const std::string& description);

// Any thread, never waits. True while the connection is up; while it is not,
// asks for a new one now and then (so a watcher calling it brings the
// connection back when the server returns). MixerGeneration
// changes whenever what the mixer reports may have changed (sources, volumes,
// the connection itself).
bool MixerServerUp();
unsigned MixerGeneration();
// True once a connection has been made in this process: the audio devices
// then use the server alone and do not probe the hardware behind its back.
bool MixerServerSeen();

// Puts back what this process changed on the server (the mute of loopbacks it
// muted); waits a moment for the server to take it.
void MixerRestore();

// Tests only: replaces the mixer behind MixerOpen; an empty factory restores
// the real one.
void SetMixerFactoryForTest(MixerFactory factory);

} // namespace orv
