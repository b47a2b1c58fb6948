#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class RtAudio;

namespace orv {

// What an output stream asks of its owner: fill `frames` interleaved frames.
// Runs on the stream's own thread: no locks, no allocation, no waiting.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void Render(void* out, unsigned frames) noexcept = 0;
};

struct AudioStreamFormat {
    unsigned channels = 1;
    unsigned sampleRate = 44100;
    bool float32 = false; // else signed 16-bit
    unsigned bufferFrames = 512;
};

// One running RtAudio output stream on the default device (PulseAudio first,
// then ALSA, then JACK). The renderer must outlive the stream. A sound server
// that goes away makes Failed() true and the stream falls silent; no call
// throws or hangs.
class AudioOutputStream {
public:
    // Null with `error` filled when no API could open the default output.
    static std::unique_ptr<AudioOutputStream> Open(const AudioStreamFormat& format,
                                                   AudioRenderer* renderer, std::string* error);
    ~AudioOutputStream();
    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    // Owner thread. Stops at once, dropping audio the server still holds; when
    // it returns no Render call runs. Start resumes.
    bool Abort();
    bool Start();
    // Owner thread. Renders silence from now on, without waiting for the
    // server; when it returns no Render call runs. Start resumes.
    void Silence();

    // Any thread.
    [[nodiscard]] bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    [[nodiscard]] const AudioStreamFormat& Format() const { return m_format; }
    [[nodiscard]] std::string LastError() const;

    // The stream's thread or the owner's, from RtAudio's error report.
    void NoteError(const std::string& text, bool fatal);

private:
    AudioOutputStream() = default;
    static int Callback(void* out, void* in, unsigned frames, double time, unsigned status,
                        void* user);

    std::unique_ptr<RtAudio> m_audio;
    AudioRenderer* m_renderer = nullptr;
    AudioStreamFormat m_format;
    std::atomic<bool> m_failed{false};
    // RtAudio calls the renderer outside its own lock, so stopping it does not
    // mean no Render is running: this gate does.
    std::atomic<bool> m_gateClosed{false};
    std::atomic<bool> m_inRender{false};
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
};

} // namespace orv
