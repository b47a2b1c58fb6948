#include "capture/SoundIn.h"

#include "analysis/BlockProcessor.h"
#include "analysis/PrecisePitch.h"
#include "capture/TunerEvents.h"
#include "platform/Mixer.h"
#include "platform/NamedMutex.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace orv {

namespace {
using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
// Qt's event queue locks are invisible to ThreadSanitizer; these marks give it
// the hand-over of each event from the capture thread to its receiver.
void MarkPosted(QEvent* event) {
    __tsan_release(event);
}

class ReceivedMark : public QObject {
protected:
    // Before anything reads the event, even its type; a mark on an event
    // that was never posted this way is a no-op.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        __tsan_acquire(event);
        return false;
    }
};
#else
void MarkPosted(QEvent* /*event*/) {}
#endif

void Post(QObject* owner, QEvent* event) {
    MarkPosted(event);
    QCoreApplication::postEvent(owner, event);
}

constexpr auto kStopPoll = 5ms;
constexpr auto kStopLimit = 10s;
constexpr int kPostedCount = 1024;
} // namespace

CSoundIn::CSoundIn(int channels, int bitsPerSample, int sampleRate, int bufferSamples)
    : m_nBufferSamples(bufferSamples),
      m_pCapture(static_cast<std::size_t>(kBuffers) * static_cast<std::size_t>(bufferSamples)),
      m_pProcessor(std::make_unique<BlockProcessor>()),
      m_pPrecise(std::make_unique<PrecisePitch>()),
      m_Raw(static_cast<std::size_t>(bufferSamples > 0 ? bufferSamples : 0)),
      m_hBufferMutex(OpenNamedMutex(kBufferMutexName)) {
    m_wfx.channels = channels;
    m_wfx.sampleRate = sampleRate;
    m_wfx.bitsPerSample = bitsPerSample;
    // Until a source is selected the recording follows the server's default.
    MixerSetCaptureSource({});
}

CSoundIn::~CSoundIn() {
    CancelBackgroundStart();
    if (m_bRunning.load()) {
        Stop();
    }
    // No message may run once the members below start to go.
    m_thread.Quit();
    m_thread.Join();
    // The loopback we silenced plays again once we are gone.
    MixerRestore();
}

void CSoundIn::SetOwner(QObject* owner, const std::atomic<int>* pNoiseFilter) {
#if defined(__SANITIZE_THREAD__)
    // On the application, whose filters see an event before any filter of
    // the receiver itself does.
    m_pReceivedMark.reset();
    if (owner != nullptr && QCoreApplication::instance() != nullptr) {
        m_pReceivedMark = std::make_unique<ReceivedMark>();
        QCoreApplication::instance()->installEventFilter(m_pReceivedMark.get());
    }
#endif
    m_pOwner.store(owner);
    m_pNoiseFilter.store(pNoiseFilter);
}

void CSoundIn::SetPitchMethodSource(const std::atomic<int>* pMethod) {
    m_pPitchMethod.store(pMethod);
}

int CSoundIn::Start() {
    if (m_hWaveIn) {
        // Already recording: a second device would orphan the first one's buffers.
        return 0;
    }
    // The precise history ends at a restart; queued ahead of the first block.
    m_thread.Post([this] { m_pPrecise->Reset(); });
    m_bRunning.store(true);
    const int rc = WaveInOpen(m_hWaveIn, kWaveInMapper, m_wfx,
                              [this](WaveHeader* header) { OnBufferDone(header); });
    if (rc != kAudioOk) {
        // Lowered again so that a later Stop has nothing to wait for.
        m_bRunning.store(false);
        return rc;
    }
    for (int i = 0; i < kBuffers; ++i) {
        AddBuffer(i);
    }
    const int started = m_hWaveIn->Start();
    if (started != kAudioOk) {
        m_bRunning.store(false);
        CloseDevice();
    }
    return started;
}

void CSoundIn::StartInBackground() {
    m_bStartPending.store(true);
    if (!m_thread.Post([this] {
            if (m_bStartPending.exchange(false)) {
                (void)Start();
            }
        })) {
        m_bStartPending.store(false);
    }
}

void CSoundIn::CancelBackgroundStart() {
    // One not begun is called off; one underway is waited for, so that what
    // it opened is seen here.
    m_bStartPending.store(false);
    WaitForCaptureThread();
}

void CSoundIn::AddBuffer(int index) {
    if (!m_hWaveIn || index < 0 || index >= kBuffers) {
        return;
    }
    auto header = std::make_unique<WaveHeader>();
    header->pData = reinterpret_cast<char*>(m_pCapture.data() +
                                            static_cast<std::ptrdiff_t>(index) * m_nBufferSamples);
    header->nBufferLength = static_cast<std::uint32_t>(2 * m_nBufferSamples);
    if (m_hWaveIn->PrepareHeader(header.get()) != kAudioOk) {
        return;
    }
    // Counted before the device may hand it back and the capture thread count it down.
    m_nQueued.fetch_add(1);
    if (m_hWaveIn->AddBuffer(header.get()) != kAudioOk) {
        m_nQueued.fetch_sub(1);
        // The header is freed here whatever the device says.
        (void)m_hWaveIn->UnprepareHeader(header.get());
        return;
    }
    (void)header.release(); // circulates until OnWimData frees it
}

void CSoundIn::Stop() {
    CancelBackgroundStart();
    if (!m_bRunning.exchange(false)) {
        return;
    }
    // The buffers are asked back at once: a server that delivers sound in
    // bursts would otherwise hold the user-interface thread for seconds.
    if (m_hWaveIn) {
        m_hWaveIn->Stop();
        m_hWaveIn->Reset();
    }
    const auto since = std::chrono::steady_clock::now();
    while (m_nQueued.load() > 0 && std::chrono::steady_clock::now() - since <= kStopLimit) {
        std::this_thread::sleep_for(kStopPoll);
    }
    CloseDevice();
}

void CSoundIn::CloseDevice() {
    if (!m_hWaveIn) {
        return;
    }
    m_hWaveIn->Stop();
    // Buffers a device still keeps after the wait come back here; otherwise it
    // would go on writing into memory this object frees.
    m_hWaveIn->Reset();
    m_hWaveIn->Close();
    WaitForCaptureThread();
    m_hWaveIn.reset();
}

void CSoundIn::WaitForCaptureThread() {
    if (m_thread.IsCurrent()) {
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (m_thread.Post([done] { done->set_value(); })) {
        finished.wait();
    }
}

void CSoundIn::OnBufferDone(WaveHeader* header) {
    if (!m_thread.Post([this, header] { OnWimData(header); })) {
        // The thread is ending; the device has let go of the buffer, so it can go.
        m_nQueued.fetch_sub(1);
        delete header;
    }
}

void CSoundIn::OnWimData(WaveHeader* header) {
    if (m_hWaveIn->UnprepareHeader(header) != kAudioOk) {
        // Out of circulation, but counted down so that Stop does not wait for it.
        m_nQueued.fetch_sub(1);
        m_Abandoned.emplace_back(header);
        return;
    }
    if (!m_bRunning.load()) {
        m_nQueued.fetch_sub(1);
        delete header;
        return;
    }

    std::unique_lock lock(*m_hBufferMutex);
    QObject* owner = m_pOwner.load();
    const std::atomic<int>* noise = m_pNoiseFilter.load();
    const int noisePercent = noise != nullptr ? noise->load() : 0;
    const double level = m_dInputLevel.load();
    const auto* raw = reinterpret_cast<const std::int16_t*>(header->pData);
    const int count = static_cast<int>(header->nBufferLength / 2);
    const std::atomic<int>* method = m_pPitchMethod.load();
    const bool precise = method != nullptr && method->load() == kMethodPrecise;
    int rawCount = 0;
    if (precise) {
        // Kept before the device gets the buffer back.
        rawCount = std::min(count, static_cast<int>(m_Raw.size()));
        std::copy(raw, raw + rawCount, m_Raw.begin());
        if (!m_bPreciseLast) {
            // What it heard before it was switched off is no part of this note.
            m_pPrecise->Reset();
        }
    }
    m_bPreciseLast = precise;
    const bool silent = m_pProcessor->Convert(raw, count, noisePercent, level);
    if (owner != nullptr) {
        Post(owner, new TunerDataEvent(WM_TUNER_WAVE, kPostedCount, m_pProcessor->Block()));
    }

    // The device gets the buffer back before any analysis.
    if (m_hWaveIn->PrepareHeader(header) != kAudioOk || m_hWaveIn->AddBuffer(header) != kAudioOk) {
        m_hWaveIn->UnprepareHeader(header);
        m_nQueued.fetch_sub(1);
        delete header;
        return;
    }

    m_pProcessor->AnalyseSpectrum();
    if (owner != nullptr) {
        Post(owner, new TunerDataEvent(WM_TUNER_SPECTRUM, kPostedCount, m_pProcessor->Spectrum()));
    }
    if (precise) {
        double fine = 0.0;
        double coarse = 0.0;
        if (m_pPrecise->Process(m_Raw.data(), rawCount,
                                PrecisePitch::GateLevel(noisePercent, level), fine, coarse)) {
            m_dFineFreq = fine;
            m_dCoarseFreq = coarse;
            if (owner != nullptr) {
                Post(owner, new TunerPitchEvent(m_dFineFreq, m_dCoarseFreq));
            }
        }
        return;
    }
    if (silent) {
        return;
    }
    m_pProcessor->AnalysePitch(m_dFineFreq, m_dCoarseFreq);
    if (owner != nullptr) {
        Post(owner, new TunerPitchEvent(m_dFineFreq, m_dCoarseFreq));
    }
}

} // namespace orv
