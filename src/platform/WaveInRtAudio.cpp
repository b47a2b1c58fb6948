#include "WaveIn.h"

#include "AudioApis.h"
#include "AudioRing.h"
#include "StreamCloser.h"

#include <rtaudio/RtAudio.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// RtAudio's error callback carries no user data, so a failure is published to
// every open capture device (there is one per process in practice).
std::atomic<unsigned> g_errorGeneration{0};

// RtAudio's thread. A read error on a dead connection arrives as a warning.
void OnRtAudioError(RtAudioError::Type type, const std::string& /*text*/) {
    if (type != RtAudioError::DEBUG_WARNING) {
        g_errorGeneration.fetch_add(1, std::memory_order_relaxed);
    }
}

constexpr unsigned kFramesPerCallback = 256;   // 32 ms at 8000 Hz
constexpr std::size_t kRingSamples = 1u << 16; // 8 s at 8000 Hz
constexpr auto kPumpPeriod = 10ms;

// What RtAudio's thread touches. Shared so that the stream can be torn down
// after the device object is gone: stopping a server stream waits for the
// read in progress, which can take seconds on a loaded server.
struct CaptureStream {
    std::mutex audioLock; // serialises calls into audio
    std::unique_ptr<RtAudio> audio;
    AudioRing<std::int16_t, kRingSamples> ring;
};

class RtAudioWaveIn final : public IWaveInDevice {
public:
    RtAudioWaveIn(const WaveFormat& format, WaveInDoneCallback done)
        : m_format(format), m_done(std::move(done)) {}

    ~RtAudioWaveIn() override {
        Reset();
        Shutdown();
    }

    RtAudioWaveIn(const RtAudioWaveIn&) = delete;
    RtAudioWaveIn& operator=(const RtAudioWaveIn&) = delete;

    int Open() {
        const int rc = OpenStream();
        if (rc != kWaveInOk) {
            return rc;
        }
        m_pump = std::thread([this] { PumpLoop(); });
        pthread_setname_np(m_pump.native_handle(), "orv-wavein");
        return kWaveInOk;
    }

    int PrepareHeader(WaveHeader* header) override {
        if (header == nullptr || header->pData == nullptr || header->nBufferLength < 2) {
            return kWaveInInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kWaveInStillPlaying;
        }
        header->nFlags |= kWaveHdrPrepared;
        return kWaveInOk;
    }

    int UnprepareHeader(WaveHeader* header) override {
        if (header == nullptr) {
            return kWaveInInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kWaveInStillPlaying;
        }
        header->nFlags &= ~kWaveHdrPrepared;
        return kWaveInOk;
    }

    int AddBuffer(WaveHeader* header) override {
        if (header == nullptr) {
            return kWaveInInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrPrepared) == 0U) {
            return kWaveInUnprepared;
        }
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kWaveInStillPlaying;
        }
        if (m_failed || m_closed) {
            return kWaveInError;
        }
        header->nFlags = (header->nFlags & ~kWaveHdrDone) | kWaveHdrInQueue;
        header->nBytesRecorded = 0;
        m_queue.push_back(header);
        return kWaveInOk;
    }

    int Start() override {
        {
            std::lock_guard lock(m_lock);
            if (m_failed || m_closed) {
                return kWaveInError;
            }
            if (m_started) {
                return kWaveInOk;
            }
            m_stream->ring.Discard();
            m_started = true;
        }
        try {
            std::lock_guard audio(m_stream->audioLock);
            if (!m_stream->audio->isStreamRunning()) {
                m_stream->audio->startStream();
            }
        } catch (const RtAudioError&) {
            std::lock_guard lock(m_lock);
            m_started = false;
            return kWaveInError;
        }
        m_wake.notify_one();
        return kWaveInOk;
    }

    int Stop() override {
        WaveHeader* partial = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kWaveInError;
            }
            m_started = false;
            if (m_fill > 0 && !m_queue.empty()) {
                partial = m_queue.front();
                m_queue.pop_front();
                Finish(partial);
            }
        }
        // The server stream keeps running into the ring, which Start discards:
        // stopping it would wait for the read in progress.
        if (partial != nullptr) {
            m_done(partial);
        }
        return kWaveInOk;
    }

    int Reset() override {
        std::deque<WaveHeader*> back;
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kWaveInError;
            }
            m_started = false;
            back.swap(m_queue);
            for (WaveHeader* header : back) {
                Finish(header);
            }
        }
        for (WaveHeader* header : back) {
            m_done(header);
        }
        return kWaveInOk;
    }

    int Close() override {
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kWaveInError;
            }
            if (!m_queue.empty()) {
                return kWaveInStillPlaying;
            }
        }
        Shutdown();
        return kWaveInOk;
    }

private:
    int OpenStream() {
        if (m_format.nFormatTag != kWaveFormatPcm || m_format.nChannels != 1 ||
            m_format.wBitsPerSample != 16 || m_format.nSamplesPerSec == 0) {
            return kWaveInBadFormat;
        }
        int rc = kWaveInNoDriver;
        for (const RtAudio::Api api : AudioApisToTry()) {
            try {
                auto audio = std::make_unique<RtAudio>(api);
                audio->showWarnings(false);
                if (audio->getDeviceCount() == 0) {
                    continue;
                }
                RtAudio::StreamParameters in;
                in.deviceId = audio->getDefaultInputDevice();
                in.nChannels = 1;
                in.firstChannel = 0;
                unsigned frames = kFramesPerCallback;
                RtAudio::StreamOptions options;
                options.streamName = "Orvandel";
                audio->openStream(nullptr, &in, RTAUDIO_SINT16, m_format.nSamplesPerSec, &frames,
                                  &RtAudioWaveIn::AudioCallback, m_stream.get(), &options,
                                  &OnRtAudioError);
                m_stream->audio = std::move(audio);
                return kWaveInOk;
            } catch (const RtAudioError&) {
                rc = kWaveInError;
            }
        }
        return rc;
    }

    // RtAudio's thread: copies into the ring and nothing else.
    static int AudioCallback(void* /*output*/, void* input, unsigned frames, double /*time*/,
                             RtAudioStreamStatus /*status*/, void* user) {
        auto* stream = static_cast<CaptureStream*>(user);
        if (input != nullptr) {
            stream->ring.Write(static_cast<const std::int16_t*>(input), frames);
        }
        return 0;
    }

    // Under m_lock.
    void Finish(WaveHeader* header) {
        header->nBytesRecorded = (header == m_current) ? static_cast<std::uint32_t>(m_fill) : 0;
        header->nFlags = (header->nFlags & ~kWaveHdrInQueue) | kWaveHdrDone;
        if (header == m_current) {
            m_current = nullptr;
            m_fill = 0;
        }
    }

    void AbortStream() {
        std::lock_guard audio(m_stream->audioLock);
        try {
            if (m_stream->audio && m_stream->audio->isStreamRunning()) {
                m_stream->audio->abortStream();
            }
        } catch (const RtAudioError&) {
            // Already dead.
        }
    }

    void Shutdown() {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
            m_closed = true;
        }
        m_wake.notify_one();
        if (m_pump.joinable()) {
            m_pump.join();
        }
        // Handed over rather than closed here: the owner's thread must not
        // wait for the server.
        if (m_stream) {
            CloseInBackground([stream = std::move(m_stream)] {
                std::lock_guard audio(stream->audioLock);
                if (stream->audio) {
                    EndRtAudioStream(*stream->audio);
                    stream->audio.reset();
                }
            });
        }
    }

    // Under m_lock. Sources may deliver in bursts seconds apart, so silence
    // alone proves nothing; a vanished server shows as an error report.
    bool StreamLost() {
        const unsigned generation = g_errorGeneration.load(std::memory_order_relaxed);
        const bool errorReported = generation != m_errorGeneration;
        m_errorGeneration = generation;
        return errorReported;
    }

    void PumpLoop() {
        std::array<std::int16_t, 1024> chunk{};
        std::vector<WaveHeader*> filled;
        filled.reserve(16);
        std::unique_lock lock(m_lock);
        while (!m_quit) {
            m_wake.wait_for(lock, kPumpPeriod);
            if (m_quit) {
                break;
            }
            if (!m_started) {
                continue;
            }
            bool lost = false;
            if (StreamLost()) {
                // Everything queued goes back; the owner's requeue then fails.
                lost = true;
                m_failed = true;
                m_started = false;
                for (WaveHeader* header : m_queue) {
                    Finish(header);
                    filled.push_back(header);
                }
                m_queue.clear();
            }
            while (m_started && !m_queue.empty()) {
                WaveHeader* header = m_queue.front();
                m_current = header;
                const std::size_t capacity = header->nBufferLength / 2 * 2;
                const std::size_t want = std::min((capacity - m_fill) / 2, chunk.size());
                const std::size_t got = m_stream->ring.Read(chunk.data(), want);
                std::memcpy(header->pData + m_fill, chunk.data(), got * 2);
                m_fill += got * 2;
                if (m_fill == capacity) {
                    m_queue.pop_front();
                    Finish(header);
                    filled.push_back(header);
                } else if (got < want) {
                    break;
                }
            }
            // With no buffer queued the sound waits in the ring: servers may
            // deliver seconds at once, faster than buffers come back.
            if (!filled.empty() || lost) {
                lock.unlock();
                if (lost) {
                    // A dead connection makes RtAudio's thread spin on read errors.
                    AbortStream();
                }
                for (WaveHeader* header : filled) {
                    m_done(header);
                }
                filled.clear();
                lock.lock();
            }
        }
    }

    WaveFormat m_format;
    WaveInDoneCallback m_done;
    // Its audioLock is never taken with m_lock held.
    std::shared_ptr<CaptureStream> m_stream = std::make_shared<CaptureStream>();

    std::mutex m_lock; // guards everything below
    std::condition_variable m_wake;
    std::deque<WaveHeader*> m_queue;
    WaveHeader* m_current = nullptr;
    std::size_t m_fill = 0; // bytes already in m_current
    bool m_started = false;
    bool m_failed = false;
    bool m_closed = false;
    bool m_quit = false;
    unsigned m_errorGeneration = g_errorGeneration.load();

    std::thread m_pump;
};

int OpenRtAudio(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId, const WaveFormat& format,
                WaveInDoneCallback done) {
    if (deviceId != kWaveInMapper && deviceId != 0) {
        return kWaveInBadDevice;
    }
    auto wave = std::make_unique<RtAudioWaveIn>(format, std::move(done));
    const int rc = wave->Open();
    if (rc != kWaveInOk) {
        return rc;
    }
    device = std::move(wave);
    return kWaveInOk;
}

std::mutex g_factoryLock;
WaveInFactory g_factory; // guarded by g_factoryLock

} // namespace

int WaveInOpen(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId, const WaveFormat& format,
               WaveInDoneCallback done) {
    device.reset();
    if (!done) {
        return kWaveInInvalidParam;
    }
    WaveInFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory) {
        return factory(device, deviceId, format, std::move(done));
    }
    return OpenRtAudio(device, deviceId, format, std::move(done));
}

void SetWaveInFactoryForTest(WaveInFactory factory) {
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

} // namespace orv
