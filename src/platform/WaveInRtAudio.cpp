#include "WaveIn.h"

#include "AudioApis.h"
#include "AudioRing.h"
#include "Log.h"
#include "StreamCloser.h"
#include "TestHook.h"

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
std::mutex g_errorTextLock;
std::string g_errorText; // guarded by g_errorTextLock

// RtAudio's thread. A read error on a dead connection arrives as a warning.
// The text is kept for the pump to log; a busy lock only costs the text.
void OnRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (type != RtAudioError::DEBUG_WARNING) {
        if (g_errorTextLock.try_lock()) {
            g_errorText = text;
            g_errorTextLock.unlock();
        }
        g_errorGeneration.fetch_add(1, std::memory_order_release);
    }
}

std::string ReportedErrorText() {
    std::lock_guard lock(g_errorTextLock);
    return g_errorText;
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
    RtAudioWaveIn(const AudioFormat& format, WaveInDoneCallback done)
        : m_format(format), m_done(std::move(done)) {}

    ~RtAudioWaveIn() override {
        Reset();
        Shutdown();
    }

    RtAudioWaveIn(const RtAudioWaveIn&) = delete;
    RtAudioWaveIn& operator=(const RtAudioWaveIn&) = delete;

    int Open() {
        const int rc = OpenStream();
        if (rc != kAudioOk) {
            return rc;
        }
        m_pump = std::thread([this] { PumpLoop(); });
        pthread_setname_np(m_pump.native_handle(), "orv-wavein");
        return kAudioOk;
    }

    int PrepareHeader(WaveHeader* header) override {
        if (header == nullptr || header->pData == nullptr || header->nBufferLength < 2) {
            return kAudioInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kAudioStillPlaying;
        }
        header->nFlags |= kWaveHdrPrepared;
        return kAudioOk;
    }

    int UnprepareHeader(WaveHeader* header) override {
        if (header == nullptr) {
            return kAudioInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kAudioStillPlaying;
        }
        header->nFlags &= ~kWaveHdrPrepared;
        return kAudioOk;
    }

    int AddBuffer(WaveHeader* header) override {
        if (header == nullptr) {
            return kAudioInvalidParam;
        }
        std::lock_guard lock(m_lock);
        if ((header->nFlags & kWaveHdrPrepared) == 0U) {
            return kAudioUnprepared;
        }
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kAudioStillPlaying;
        }
        if (m_failed || m_closed) {
            return kAudioError;
        }
        header->nFlags = (header->nFlags & ~kWaveHdrDone) | kWaveHdrInQueue;
        header->nBytesRecorded = 0;
        m_queue.push_back(header);
        return kAudioOk;
    }

    int Start() override {
        {
            std::lock_guard lock(m_lock);
            if (m_failed || m_closed) {
                return kAudioError;
            }
            if (m_started) {
                return kAudioOk;
            }
            m_stream->ring.Discard();
            m_started = true;
        }
        std::string refused;
        try {
            std::lock_guard audio(m_stream->audioLock);
            if (!m_stream->audio->isStreamRunning()) {
                m_stream->audio->startStream();
            }
            if (!m_stream->audio->isStreamRunning()) {
                refused = ReportedErrorText();
                if (refused.empty()) {
                    refused = "the stream did not start";
                }
            }
        } catch (const RtAudioError& e) {
            refused = e.getMessage();
        }
        if (!refused.empty()) {
            NoteError("capture start", refused);
            std::lock_guard lock(m_lock);
            m_started = false;
            return kAudioError;
        }
        m_wake.notify_one();
        return kAudioOk;
    }

    int Stop() override {
        WaveHeader* partial = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kAudioError;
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
        return kAudioOk;
    }

    int Reset() override {
        std::deque<WaveHeader*> back;
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kAudioError;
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
        return kAudioOk;
    }

    int Close() override {
        {
            std::lock_guard lock(m_lock);
            if (m_closed) {
                return kAudioError;
            }
            if (!m_queue.empty()) {
                return kAudioStillPlaying;
            }
        }
        Shutdown();
        return kAudioOk;
    }

    [[nodiscard]] std::string LastError() const override {
        std::lock_guard lock(m_errorLock);
        return m_lastError;
    }

private:
    // Owner's or pump thread: keeps the backend's text and logs it.
    void NoteError(const char* what, const std::string& text) {
        qCWarning(lcAudio, "%s failed: %s", what, text.c_str());
        SetLastAudioError(text);
        std::lock_guard lock(m_errorLock);
        m_lastError = text;
    }

    int OpenStream() {
        if (m_format.channels != 1 || m_format.bitsPerSample != 16 || m_format.sampleRate <= 0) {
            NoteError("capture open", "only 16-bit mono PCM can be recorded");
            return kAudioBadFormat;
        }
        int rc = kAudioNoDriver;
        ApiFailures failures;
        for (const RtAudio::Api api : AudioApisToTry()) {
            try {
                auto audio = std::make_unique<RtAudio>(api);
                audio->showWarnings(false);
                if (audio->getDeviceCount() == 0) {
                    failures.Add(api, "no input device");
                    continue;
                }
                RtAudio::StreamParameters in;
                in.deviceId = audio->getDefaultInputDevice();
                in.nChannels = 1;
                in.firstChannel = 0;
                unsigned frames = kFramesPerCallback;
                RtAudio::StreamOptions options;
                options.streamName = "Orvandel";
                audio->openStream(nullptr, &in, RTAUDIO_SINT16,
                                  static_cast<unsigned>(m_format.sampleRate), &frames,
                                  &RtAudioWaveIn::AudioCallback, m_stream.get(), &options,
                                  &OnRtAudioError);
                // With an error callback installed RtAudio reports a refused
                // stream there instead of throwing.
                if (!audio->isStreamOpen()) {
                    failures.Add(api, ReportedErrorText());
                    rc = kAudioError;
                    continue;
                }
                m_stream->audio = std::move(audio);
                // What earlier attempts reported is no loss of this stream.
                m_errorGeneration = g_errorGeneration.load(std::memory_order_acquire);
                return kAudioOk;
            } catch (const RtAudioError& e) {
                failures.Add(api, e.getMessage());
                rc = kAudioError;
            }
        }
        NoteError("capture open", failures.Text());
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
        const unsigned generation = g_errorGeneration.load(std::memory_order_acquire);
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
                    NoteError("capture", ReportedErrorText());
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

    AudioFormat m_format;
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

    mutable std::mutex m_errorLock; // never held while taking another lock
    std::string m_lastError;

    std::thread m_pump;
};

int OpenRtAudio(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId,
                const AudioFormat& format, WaveInDoneCallback done) {
    if (deviceId != kWaveInMapper && deviceId != 0) {
        return kAudioBadDevice;
    }
    auto wave = std::make_unique<RtAudioWaveIn>(format, std::move(done));
    const int rc = wave->Open();
    if (rc != kAudioOk) {
        return rc;
    }
    device = std::move(wave);
    return kAudioOk;
}

TestHookSlot<WaveInFactory> g_factory;

} // namespace

int WaveInOpen(std::unique_ptr<IWaveInDevice>& device, unsigned deviceId, const AudioFormat& format,
               WaveInDoneCallback done) {
    device.reset();
    SetLastAudioError({});
    if (!done) {
        return kAudioInvalidParam;
    }
    if (const WaveInFactory factory = g_factory.Get()) {
        return factory(device, deviceId, format, std::move(done));
    }
    return OpenRtAudio(device, deviceId, format, std::move(done));
}

void SetWaveInFactoryForTest(WaveInFactory factory) {
    g_factory.Set(std::move(factory));
}

} // namespace orv
