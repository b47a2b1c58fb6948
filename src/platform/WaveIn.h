#pragma once

#include "AudioFormat.h"
#include "AudioResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv {

// The server's default source; a running capture follows it when it changes.
inline constexpr unsigned kWaveInMapper = 0xFFFFFFFFu;

// Header flags.
inline constexpr std::uint32_t kWaveHdrDone = 0x1;
inline constexpr std::uint32_t kWaveHdrPrepared = 0x2;
inline constexpr std::uint32_t kWaveHdrInQueue = 0x10;

// One capture buffer as it travels between the owner and the device. The owner
// owns the header and the memory it points to; both must stay alive while the
// header is queued, i.e. until the done callback has handed it back.
struct WaveHeader {
    char* pData = nullptr;
    std::uint32_t nBufferLength = 0; // bytes
    std::uint32_t nBytesRecorded = 0;
    std::uint32_t nFlags = 0;
};

// A filled buffer coming back. Runs on the device's pump thread, or on the
// caller's thread during Reset and Stop; it must not block for long (post it on).
using WaveInDoneCallback = std::function<void(WaveHeader*)>;

// An open capture device. Calls other than the done callback come from the
// owner's threads, one at a time. Destroying it closes it (after Reset); the
// done callback never runs after Close or the destructor have returned.
class IWaveInDevice {
public:
    virtual ~IWaveInDevice() = default;
    virtual int PrepareHeader(WaveHeader* header) = 0;
    virtual int UnprepareHeader(WaveHeader* header) = 0;
    // Queues a prepared buffer; it comes back through the done callback once
    // filled with whole samples (or by Reset / Stop).
    virtual int AddBuffer(WaveHeader* header) = 0;
    virtual int Start() = 0;
    // Stops recording; a partly filled buffer comes back, empty ones stay queued.
    virtual int Stop() = 0;
    // Stops recording and hands back every queued buffer at once.
    virtual int Reset() = 0;
    // Fails with kAudioStillPlaying while buffers are queued.
    virtual int Close() = 0;
    // Any thread. The backend's text for the last failure; empty when none.
    [[nodiscard]] virtual std::string LastError() const { return {}; }
};

using WaveInFactory = std::function<int(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId,
                                        const AudioFormat& format, WaveInDoneCallback done)>;

// Opens a capture device (kWaveInMapper: the server's default source) for
// 16-bit mono PCM. Returns kAudioOk and sets device, or an error code and
// leaves it empty.
int WaveInOpen(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId, const AudioFormat& format,
               WaveInDoneCallback done);

// Tests only: replaces the device behind WaveInOpen; an empty factory restores
// the real one.
void SetWaveInFactoryForTest(WaveInFactory factory);

} // namespace orv
