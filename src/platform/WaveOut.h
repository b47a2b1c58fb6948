#pragma once

#include "AudioFormat.h"
#include "AudioResult.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace orv {

// One block of samples the owner hands to the device. The owner keeps the
// block and its data alive from Write until the device hands it back.
struct WaveBlock {
    const char* data = nullptr;
    std::size_t bytes = 0;
    void* user = nullptr;
    bool prepared = false;         // owner's thread
    std::atomic<bool> done{false}; // set before the block is handed back
};

// Called on the device's own thread once for every block that was written,
// in the order written, when it has been played (or dropped by Reset). The
// usual owner posts it to its worker thread.
using WaveOutDone = std::function<void(WaveBlock*)>;

// An open playback device. Blocks play in the order written, whole samples
// only (a trailing partial sample of a block is skipped). Methods are called
// by the owner, from one thread at a time.
class IWaveOutDevice {
public:
    virtual ~IWaveOutDevice() = default;
    virtual int Prepare(WaveBlock& block) = 0;
    // kAudioStillPlaying while the block is queued.
    virtual int Unprepare(WaveBlock& block) = 0;
    virtual int Write(WaveBlock& block) = 0;
    // Stops at once; every queued block comes back through the done call.
    virtual int Reset() = 0;
    // kAudioStillPlaying while blocks are queued; the done call is never
    // made after Close returns kAudioOk.
    virtual int Close() = 0;
    // Blocks written and not yet handed back. Any thread.
    [[nodiscard]] virtual unsigned Queued() const = 0;
    // Any thread. The backend's text for the last failure; empty when none.
    [[nodiscard]] virtual std::string LastError() const { return {}; }
};

using WaveOutFactory = std::function<int(std::unique_ptr<IWaveOutDevice>& device,
                                         const AudioFormat& format, WaveOutDone done)>;

// Opens the default output for 16-bit PCM of 1 or 2 channels. Returns kAudioOk
// and sets device, or an error code and leaves it empty (LastAudioError then
// holds the backend's reason).
int WaveOutOpen(std::unique_ptr<IWaveOutDevice>& device, const AudioFormat& format,
                WaveOutDone done);
// The real device over RtAudio, for doubles that wrap it.
int OpenRtWaveOut(std::unique_ptr<IWaveOutDevice>& device, const AudioFormat& format,
                  WaveOutDone done);

// Tests only: replaces the device behind WaveOutOpen; an empty factory restores
// the real one.
void SetWaveOutFactoryForTest(WaveOutFactory factory);

} // namespace orv
