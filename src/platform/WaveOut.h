#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace orv {

// Result codes of the playback device; WaveOutErrorText gives their text.
enum WaveOutResult : int {
    WAVEOUT_NOERROR = 0,
    WAVEOUT_ERROR,        // unspecified failure
    WAVEOUT_NODEVICE,     // no output device or sound server
    WAVEOUT_ALLOCATED,    // the device is busy
    WAVEOUT_BADFORMAT,    // the format cannot be played
    WAVEOUT_NOMEM,        // out of memory
    WAVEOUT_INVALPARAM,   // a block without data
    WAVEOUT_UNPREPARED,   // the block was not prepared
    WAVEOUT_STILLPLAYING, // blocks are still queued
    WAVEOUT_QUEUEFULL,    // too many blocks queued at once
    WAVEOUT_DEVICELOST,   // the sound server went away
    WAVEOUT_LASTRESULT = WAVEOUT_DEVICELOST,
};

// The text shown to the user for a result code.
QString WaveOutErrorText(int result);

// PCM format: signed 16-bit, 1 or 2 channels.
struct WaveOutFormat {
    int channels = 1;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    [[nodiscard]] int BlockAlign() const { return channels * bitsPerSample / 8; }
};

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
class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;
    virtual int Prepare(WaveBlock& block) = 0;
    // WAVEOUT_STILLPLAYING while the block is queued.
    virtual int Unprepare(WaveBlock& block) = 0;
    virtual int Write(WaveBlock& block) = 0;
    // Stops at once; every queued block comes back through the done call.
    virtual int Reset() = 0;
    // WAVEOUT_STILLPLAYING while blocks are queued; the done call is never
    // made after Close returns NOERROR.
    virtual int Close() = 0;
    // Blocks written and not yet handed back. Any thread.
    [[nodiscard]] virtual unsigned Queued() const = 0;
};

// Opens the default output through the installed factory (the real device
// unless a test installed a double). Null with `result` set on failure.
std::unique_ptr<WaveOutDevice> WaveOutOpen(const WaveOutFormat& format, WaveOutDone done,
                                           int* result);
// The real device over RtAudio, for doubles that wrap it.
std::unique_ptr<WaveOutDevice> OpenRtWaveOut(const WaveOutFormat& format, WaveOutDone done,
                                             int* result);

using WaveOutFactory =
    std::function<std::unique_ptr<WaveOutDevice>(const WaveOutFormat&, WaveOutDone, int*)>;
// Test hook: an empty factory restores the real device. Not thread-safe with
// WaveOutOpen.
void SetWaveOutFactory(WaveOutFactory factory);

} // namespace orv
