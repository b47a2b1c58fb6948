#include "SoundOut.h"

#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace orv {

std::atomic<double> s_dToneClock{0.0};

namespace {
// The double nearest to 1/44100, added sample by sample.
constexpr double kSampleStep = 2.2675736961451248e-05;
} // namespace

CSoundOut::CSoundOut()
    : m_pSamples(new int16_t[static_cast<size_t>(kBlocks) * kBlockSamples]()),
      m_thread(std::make_unique<WorkerThread>("orv-tone")) {
    m_wfx.channels = 1;
    m_wfx.sampleRate = kSampleRate;
    m_wfx.bitsPerSample = 16;
}

CSoundOut::~CSoundOut() {
    Stop();
    m_thread.reset();
}

void CSoundOut::SetLevel(int percent) {
    m_nLevel.store(std::clamp(percent, 0, 100));
}

double CSoundOut::Amplitude(int percent) {
    // Full scale is 32768; the top level stops one short so that no sample
    // wraps round.
    return std::min(kHalfScale * std::clamp(percent, 0, 100) / 50.0, 32767.0);
}

double CSoundOut::Synthesize(int16_t* samples, double t0, double frequency, double amplitude) {
    const double pi = 2.0 * std::asin(1.0);
    double t = t0;
    for (int k = 0; k < kBlockSamples; ++k) {
        const double v = amplitude * std::sin(2.0 * pi * frequency * t);
        samples[k] = static_cast<int16_t>(v);
        t += kSampleStep;
    }
    // The clock moves by the samples written, so the next block continues the
    // sine without a jump.
    return t;
}

int CSoundOut::Start() {
    if (m_bPlaying.load() != 0) {
        return 1;
    }
    std::unique_ptr<IWaveOutDevice> device;
    const int result = WaveOutOpen(device, m_wfx, [this](WaveBlock* block) {
        // Device's pump thread.
        m_thread->Post([this, block] { OnWomDone(block); });
    });
    if (result != kAudioOk) {
        return 0;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_hWaveOut = std::move(device);
        m_bPlaying.store(1);
        for (int i = 0; i < kBlocks; ++i) {
            QueueBlock();
        }
        if (m_nQueued.load() > 0) {
            return 1;
        }
    }
    // Not one block reached the device: a silent tone is no success.
    Stop();
    return 0;
}

void CSoundOut::QueueBlock() {
    std::unique_ptr<WaveBlock> header(new (std::nothrow) WaveBlock);
    if (!header) {
        return;
    }
    int16_t* samples = m_pSamples.get() + static_cast<ptrdiff_t>(m_nBlock) * kBlockSamples;
    const double t0 = s_dToneClock.load();
    const double f = m_dFrequency.load();
    s_dToneClock.store(Synthesize(samples, t0, f, Amplitude(m_nLevel.load())));
    header->data = reinterpret_cast<const char*>(samples);
    header->bytes = static_cast<size_t>(kBlockSamples) * sizeof(int16_t);
    m_nBlock = (m_nBlock + 1) % kBlocks;

    int result = m_hWaveOut->Prepare(*header);
    if (result != kAudioOk) {
        const QString text = AudioResultText(result);
        if (QCoreApplication::instance() != nullptr) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { AppMessageBox(text, MessageIcon::None); },
                Qt::QueuedConnection);
        }
        return;
    }
    result = m_hWaveOut->Write(*header);
    if (result != kAudioOk) {
        // A block the device did not take never comes back: counting it would
        // leave Stop waiting for ever.
        (void)m_hWaveOut->Unprepare(*header);
        return;
    }
    m_nQueued.fetch_add(1);
    (void)header.release(); // the device owns it until OnWomDone
}

void CSoundOut::OnWomDone(WaveBlock* block) {
    std::lock_guard lock(m_queueMutex);
    if (m_hWaveOut) {
        // Refused or not, the block is back and must leave the count.
        m_hWaveOut->Unprepare(*block);
    }
    delete block;
    if (m_bPlaying.load() != 0 && m_hWaveOut) {
        QueueBlock();
    }
    m_nQueued.fetch_sub(1);
}

void CSoundOut::Stop() {
    {
        std::lock_guard lock(m_queueMutex);
        m_bPlaying.store(0);
        if (!m_hWaveOut) {
            return;
        }
        m_hWaveOut->Reset();
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_nQueued.load() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::unique_ptr<IWaveOutDevice> device;
    {
        std::lock_guard lock(m_queueMutex);
        m_hWaveOut->Close();
        device = std::move(m_hWaveOut);
    }
    // Destroyed outside the lock: a late block still goes through OnWomDone.
    device.reset();
}

} // namespace orv
