#pragma once

#include "platform/WaveOut.h"
#include "platform/WorkerThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orv {

// The tone's running clock in seconds: shared by every tone object, never
// reset, so a tone that stops and starts again keeps its phase.
extern std::atomic<double> s_dToneClock;

// Sine tone generator: three blocks of 1/8 s stay queued with the playback
// device; each block that comes back is refilled with the continuation of the
// sine on this object's own thread and queued again.
class CSoundOut {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kBlocks = 3;
    // Whole samples of one eighth of a second.
    static constexpr int kBlockSamples = kSampleRate / 8;
    // Peak of the tone at the default level of 50 %: half of full scale.
    static constexpr double kHalfScale = 16384.0;

    CSoundOut();
    ~CSoundOut();
    CSoundOut(const CSoundOut&) = delete;
    CSoundOut& operator=(const CSoundOut&) = delete;

    // User-interface thread. 1 when the tone plays, 0 when the device refused.
    int Start();
    // User-interface thread. Returns when every block is back and the device
    // is closed.
    void Stop();
    // Any thread; heard from the next block synthesised.
    void SetFrequency(double hz) { m_dFrequency.store(hz); }
    // Any thread; 0..100 % where 50 % is half of full scale. Heard from the
    // next block synthesised.
    void SetLevel(int percent);
    [[nodiscard]] int Level() const { return m_nLevel.load(); }
    // The peak sample value of a level.
    static double Amplitude(int percent);

    [[nodiscard]] bool IsPlaying() const { return m_bPlaying.load() != 0; }
    [[nodiscard]] unsigned Queued() const { return m_nQueued.load(); }

    // Read once at the start of each block.
    std::atomic<double> m_dFrequency{659.24};

    // Fills `samples` with kBlockSamples of the sine starting at clock t0 and
    // returns the clock after the last sample. No device involved.
    static double Synthesize(int16_t* samples, double t0, double frequency,
                             double amplitude = kHalfScale);

private:
    // The device's pump thread hands blocks here; they are handled on ours.
    void OnWomDone(WaveBlock* block);
    void QueueBlock();

    int m_nBlock = 0;
    std::atomic<int> m_nLevel{50};
    std::atomic<int> m_bPlaying{0};
    std::atomic<unsigned> m_nQueued{0};
    std::unique_ptr<IWaveOutDevice> m_hWaveOut;
    AudioFormat m_wfx;
    std::unique_ptr<int16_t[]> m_pSamples;
    std::mutex m_queueMutex;
    // Last member: it stops before the members its messages touch go.
    std::unique_ptr<WorkerThread> m_thread;
};

} // namespace orv
