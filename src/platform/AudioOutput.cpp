#include "AudioOutput.h"

#include <rtaudio/RtAudio.h>

#include <cstring>
#include <thread>
#include <vector>

namespace orv {

namespace {

// RtAudio's error report carries no user pointer: the stream whose call or
// callback thread is running is remembered per thread.
thread_local AudioOutputStream* t_current = nullptr;

struct CurrentStream {
    explicit CurrentStream(AudioOutputStream* s) : m_saved(t_current) { t_current = s; }
    ~CurrentStream() { t_current = m_saved; }
    CurrentStream(const CurrentStream&) = delete;
    CurrentStream& operator=(const CurrentStream&) = delete;
    AudioOutputStream* m_saved;
};

void OnRtError(RtAudioError::Type type, const std::string& text) {
    if (t_current != nullptr) {
        // A write that fails is only a warning to RtAudio, but it means the
        // server is gone and the stream would spin on it forever.
        t_current->NoteError(text, type != RtAudioError::DEBUG_WARNING);
    }
}

std::vector<RtAudio::Api> ApisInOrder() {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<RtAudio::Api> order;
    for (RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}) {
        for (RtAudio::Api c : compiled) {
            if (c == api) {
                order.push_back(api);
            }
        }
    }
    return order;
}

} // namespace

std::unique_ptr<AudioOutputStream> AudioOutputStream::Open(const AudioStreamFormat& format,
                                                           AudioRenderer* renderer,
                                                           std::string* error) {
    std::unique_ptr<AudioOutputStream> stream(new AudioOutputStream);
    stream->m_renderer = renderer;
    stream->m_format = format;
    CurrentStream current(stream.get());
    std::string lastError = "no audio API is available";
    for (RtAudio::Api api : ApisInOrder()) {
        try {
            auto audio = std::make_unique<RtAudio>(api);
            audio->showWarnings(false);
            if (audio->getDeviceCount() == 0) {
                lastError = "no output device";
                continue;
            }
            RtAudio::StreamParameters params;
            params.deviceId = audio->getDefaultOutputDevice();
            params.nChannels = format.channels;
            RtAudio::StreamOptions options;
            options.streamName = "Orvandel";
            // Beats are placed by sample count, so a late callback thread costs gaps.
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            options.priority = 50;
            unsigned frames = format.bufferFrames;
            audio->openStream(&params, nullptr, format.float32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16,
                              format.sampleRate, &frames, &AudioOutputStream::Callback,
                              stream.get(), &options, &OnRtError);
            if (!audio->isStreamOpen() || stream->Failed()) {
                lastError = stream->LastError();
                stream->m_failed.store(false);
                continue;
            }
            stream->m_format.bufferFrames = frames;
            stream->m_audio = std::move(audio);
            if (!stream->Start()) {
                lastError = stream->LastError();
                return nullptr;
            }
            return stream;
        } catch (const RtAudioError& e) {
            lastError = e.getMessage();
        }
    }
    if (error != nullptr) {
        *error = lastError;
    }
    return nullptr;
}

AudioOutputStream::~AudioOutputStream() {
    m_gateClosed.store(true);
    while (m_inRender.load()) {
        std::this_thread::yield();
    }
    if (m_audio) {
        CurrentStream current(this);
        try {
            if (m_audio->isStreamRunning()) {
                m_audio->abortStream();
            }
            if (m_audio->isStreamOpen()) {
                m_audio->closeStream();
            }
        } catch (const RtAudioError&) {
            // Closing what is already broken: nothing left to release.
        }
    }
}

void AudioOutputStream::Silence() {
    m_gateClosed.store(true);
    while (m_inRender.load()) {
        std::this_thread::yield();
    }
}

bool AudioOutputStream::Abort() {
    Silence();
    CurrentStream current(this);
    try {
        if (m_audio->isStreamRunning()) {
            m_audio->abortStream();
        }
        return true;
    } catch (const RtAudioError& e) {
        NoteError(e.getMessage(), true);
        return false;
    }
}

bool AudioOutputStream::Start() {
    if (Failed()) {
        return false;
    }
    CurrentStream current(this);
    try {
        if (!m_audio->isStreamRunning()) {
            m_audio->startStream();
        }
        m_gateClosed.store(false);
        return !Failed();
    } catch (const RtAudioError& e) {
        NoteError(e.getMessage(), true);
        return false;
    }
}

std::string AudioOutputStream::LastError() const {
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void AudioOutputStream::NoteError(const std::string& text, bool fatal) {
    {
        std::lock_guard lock(m_errorMutex);
        m_lastError = text;
    }
    if (fatal) {
        m_failed.store(true, std::memory_order_release);
    }
}

int AudioOutputStream::Callback(void* out, void* /*in*/, unsigned frames, double /*time*/,
                                unsigned /*status*/, void* user) {
    auto* self = static_cast<AudioOutputStream*>(user);
    t_current = self;
    const std::size_t bytes = static_cast<std::size_t>(frames) * self->m_format.channels *
                              (self->m_format.float32 ? sizeof(float) : sizeof(int16_t));
    self->m_inRender.store(true);
    if (self->m_gateClosed.load()) {
        std::memset(out, 0, bytes);
        self->m_inRender.store(false);
        return 0;
    }
    if (self->Failed()) {
        // Abort rather than spin on a server that is gone.
        std::memset(out, 0, bytes);
        self->m_inRender.store(false);
        return 2;
    }
    self->m_renderer->Render(out, frames);
    self->m_inRender.store(false);
    return 0;
}

} // namespace orv
