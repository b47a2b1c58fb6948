#pragma once

#include "platform/WaveIn.h"
#include "platform/WorkerThread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

class BlockProcessor;
class IMixer;
class PrecisePitch;

// Records the chosen input continuously on its own thread and hands every
// block to the owner as three events: the gated wave, its spectrum and, for a
// block with sound, the pitch pair (in precise mode, for a block the precise
// estimate finds a note in, read from the raw samples). Also selects the recording source and its
// level through the mixer. Created, started, stopped and destroyed on the
// user-interface thread.
class CSoundIn {
public:
    static constexpr int kBuffers = 3;

    CSoundIn(int channels, int bitsPerSample, int sampleRate, int bufferSamples);
    ~CSoundIn();
    CSoundIn(const CSoundIn&) = delete;
    CSoundIn& operator=(const CSoundIn&) = delete;

    // Receiver of the three events and the noise filter in percent read for
    // every block; both must outlive this object or be replaced first.
    void SetOwner(QObject* owner, const std::atomic<int>* pNoiseFilter);

    // The pitch method read for every block (kMethodPrecise or the described
    // one); must outlive this object or be replaced first. nullptr means the
    // described method.
    static constexpr int kMethodPrecise = 1;
    void SetPitchMethodSource(const std::atomic<int>* pMethod);

    // Opens the device, queues the buffers and starts recording; 0 on success,
    // otherwise the device's error code (and nothing stays open).
    int Start();
    // As Start, but made on the capture thread so that the caller never waits
    // for the server; for callers that ignore the result. Stop calls it off.
    void StartInBackground();
    void AddBuffer(int index);
    // Lets the outstanding buffers come back (at most 10 s), then closes the device.
    void Stop();

    bool GetInputSources(QStringList& sources);
    int SelectInputSource(const QString& name);
    int SetInputLevel(const QString& name, double percent);
    double GetInputLevel(const QString& name);
    int MuteMicrophonePlayback();

    [[nodiscard]] bool IsRunning() const { return m_bRunning.load(); }
    [[nodiscard]] int Queued() const { return m_nQueued.load(); }
    [[nodiscard]] double InputLevel() const { return m_dInputLevel.load(); }

private:
    // Capture thread.
    void OnWimData(WaveHeader* header);
    // Device thread: hands the buffer to the capture thread.
    void OnBufferDone(WaveHeader* header);
    // Returns every buffer, closes the device and waits until the capture
    // thread has handled whatever the device handed back.
    void CloseDevice();
    void WaitForCaptureThread();
    void CancelBackgroundStart();
    // Finds the named source line of the recording destination and its volume
    // control; 0, or the result the level operations report.
    std::unique_ptr<IMixer> OpenMixerOrSayOnce();
    int FindVolumeControl(IMixer& mixer, const QString& name, std::uint32_t& controlId,
                          std::uint32_t& minimum, std::uint32_t& maximum, std::uint32_t& value);

    std::atomic<QObject*> m_pOwner{nullptr};
    std::atomic<const std::atomic<int>*> m_pNoiseFilter{nullptr};
    std::atomic<double> m_dInputLevel{100.0};
    std::atomic<bool> m_bMixerMessageShown{false};
    std::atomic<bool> m_bStartPending{false};
    AudioFormat m_wfx;
    int m_nBufferSamples;
    // Set and reset on the user-interface thread while no buffer is with the
    // capture thread; used by it in between.
    std::unique_ptr<IWaveInDevice> m_hWaveIn;
    std::atomic<int> m_nQueued{0};
    std::vector<std::int16_t> m_pCapture;
    std::atomic<bool> m_bRunning{false};
    std::unique_ptr<BlockProcessor> m_pProcessor;
    std::atomic<const std::atomic<int>*> m_pPitchMethod{nullptr};
    std::unique_ptr<PrecisePitch> m_pPrecise; // capture thread
    std::vector<std::int16_t> m_Raw;          // capture thread
    bool m_bPreciseLast = false;              // capture thread
    std::shared_ptr<std::mutex> m_hBufferMutex;
    double m_dCoarseFreq = 0.0; // capture thread
    double m_dFineFreq = 0.0;   // capture thread
    // Headers the device would not give back cleanly; freed with the object.
    std::vector<std::unique_ptr<WaveHeader>> m_Abandoned;
    // Sanitizer builds only: tells the race checker about events handed over.
    std::unique_ptr<QObject> m_pReceivedMark;
    WorkerThread m_thread{"orv-capture"};
};

} // namespace orv
