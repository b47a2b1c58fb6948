#include "AudioOutput.h"

#include "AudioApis.h"
#include "AudioResult.h"
#include "Log.h"
#include "StreamCloser.h"

#include <rtaudio/RtAudio.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

struct AudioOutputStream::Core {
    std::unique_ptr<RtAudio> audio;
    AudioRenderer* renderer = nullptr;
    AudioStreamFormat format;
    std::atomic<bool> failed{false};
    // RtAudio calls the renderer outside its own lock, so stopping it does not
    // mean no Render is running: this gate does.
    std::atomic<bool> gateClosed{false};
    std::atomic<bool> inRender{false};
    mutable std::mutex errorMutex;
    std::string lastError;

    // The stream's thread or the owner's, from RtAudio's error report.
    void NoteError(const std::string& text, bool fatal) {
        {
            std::lock_guard lock(errorMutex);
            lastError = text;
        }
        if (fatal) {
            failed.store(true, std::memory_order_release);
        }
    }

    [[nodiscard]] std::string LastError() const {
        std::lock_guard lock(errorMutex);
        return lastError;
    }

    void CloseGate() {
        gateClosed.store(true);
        while (inRender.load()) {
            std::this_thread::yield();
        }
    }
};

namespace {

using Core = AudioOutputStream::Core;

// RtAudio's error report carries no user pointer: the stream whose call or
// callback thread is running is remembered per thread.
thread_local Core* t_current = nullptr;

struct CurrentStream {
    explicit CurrentStream(Core* s) : m_saved(t_current) { t_current = s; }
    ~CurrentStream() { t_current = m_saved; }
    CurrentStream(const CurrentStream&) = delete;
    CurrentStream& operator=(const CurrentStream&) = delete;
    Core* m_saved;
};

void OnRtError(RtAudioError::Type type, const std::string& text) {
    if (t_current != nullptr) {
        // A write that fails is only a warning to RtAudio, but it means the
        // server is gone and the stream would spin on it forever.
        t_current->NoteError(text, type != RtAudioError::DEBUG_WARNING);
    }
}

void EndStream(Core& core) {
    if (!core.audio) {
        return;
    }
    CurrentStream current(&core);
    EndRtAudioStream(*core.audio);
    core.audio.reset();
}

} // namespace

std::unique_ptr<AudioOutputStream> AudioOutputStream::Open(const AudioStreamFormat& format,
                                                           AudioRenderer* renderer,
                                                           std::string* error) {
    ApiFailures failures;
    for (RtAudio::Api api : AudioApisToTry()) {
        // A fresh core per attempt: a failed one may still be referenced by
        // the stream RtAudio could not open.
        auto core = std::make_shared<Core>();
        core->renderer = renderer;
        core->format = format;
        CurrentStream current(core.get());
        try {
            auto audio = std::make_unique<RtAudio>(api);
            audio->showWarnings(false);
            if (audio->getDeviceCount() == 0) {
                failures.Add(api, "no output device");
                continue;
            }
            RtAudio::StreamParameters params;
            params.deviceId = audio->getDefaultOutputDevice();
            params.nChannels = format.channels;
            RtAudio::StreamOptions options;
            options.streamName = "Orvandel";
            // Beats are placed by sample count, so a late callback thread costs
            // gaps; raising the thread from within its first callback proved
            // too late on a loaded machine (a resumed tone lost its phase).
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            options.priority = 50;
            unsigned frames = format.bufferFrames;
            audio->openStream(&params, nullptr, format.float32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16,
                              format.sampleRate, &frames, &AudioOutputStream::Callback, core.get(),
                              &options, &OnRtError);
            if (!audio->isStreamOpen() || core->failed.load()) {
                failures.Add(api, core->LastError());
                continue;
            }
            core->format.bufferFrames = frames;
            core->audio = std::move(audio);
            std::unique_ptr<AudioOutputStream> stream(new AudioOutputStream);
            stream->m_core = std::move(core);
            stream->m_format = stream->m_core->format;
            if (!stream->Start()) {
                failures.Add(api, stream->LastError());
                break;
            }
            return stream;
        } catch (const RtAudioError& e) {
            failures.Add(api, e.getMessage());
        }
    }
    const std::string lastError = failures.Text();
    qCWarning(lcAudio, "output open failed: %s", lastError.c_str());
    SetLastAudioError(lastError);
    if (error != nullptr) {
        *error = lastError;
    }
    return nullptr;
}

AudioOutputStream::~AudioOutputStream() {
    if (!m_core) {
        return;
    }
    m_core->CloseGate();
    // Ending the server stream waits for the write in progress; the owner
    // (often the user-interface thread) does not.
    CloseInBackground([core = std::move(m_core)] { EndStream(*core); });
}

void AudioOutputStream::Silence() {
    m_core->CloseGate();
}

bool AudioOutputStream::Abort() {
    Silence();
    CurrentStream current(m_core.get());
    try {
        if (m_core->audio->isStreamRunning()) {
            m_core->audio->abortStream();
        }
        return true;
    } catch (const RtAudioError& e) {
        qCWarning(lcAudio, "output stream failed: %s", e.getMessage().c_str());
        m_core->NoteError(e.getMessage(), true);
        return false;
    }
}

bool AudioOutputStream::Start() {
    if (Failed()) {
        return false;
    }
    CurrentStream current(m_core.get());
    try {
        if (!m_core->audio->isStreamRunning()) {
            m_core->audio->startStream();
        }
        m_core->gateClosed.store(false);
        return !Failed();
    } catch (const RtAudioError& e) {
        qCWarning(lcAudio, "output stream failed: %s", e.getMessage().c_str());
        m_core->NoteError(e.getMessage(), true);
        return false;
    }
}

bool AudioOutputStream::Failed() const {
    return m_core->failed.load(std::memory_order_acquire);
}

std::string AudioOutputStream::LastError() const {
    return m_core->LastError();
}

int AudioOutputStream::Callback(void* out, void* /*in*/, unsigned frames, double /*time*/,
                                unsigned /*status*/, void* user) {
    auto* core = static_cast<Core*>(user);
    t_current = core;
    const std::size_t bytes = static_cast<std::size_t>(frames) * core->format.channels *
                              (core->format.float32 ? sizeof(float) : sizeof(int16_t));
    core->inRender.store(true);
    if (core->gateClosed.load()) {
        std::memset(out, 0, bytes);
        core->inRender.store(false);
        return 0;
    }
    if (core->failed.load(std::memory_order_acquire)) {
        // Abort rather than spin on a server that is gone.
        std::memset(out, 0, bytes);
        core->inRender.store(false);
        return 2;
    }
    core->renderer->Render(out, frames);
    core->inRender.store(false);
    return 0;
}

} // namespace orv
