#pragma once

#include <memory>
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
// throws or hangs. Destruction silences it at once and ends the server stream
// in the background.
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
    [[nodiscard]] bool Failed() const;
    [[nodiscard]] const AudioStreamFormat& Format() const { return m_format; }
    [[nodiscard]] std::string LastError() const;

    // What RtAudio's threads touch. Shared so that the server stream can be
    // ended after this object is gone, on a thread nobody waits on.
    struct Core;

private:
    AudioOutputStream() = default;
    static int Callback(void* out, void* in, unsigned frames, double time, unsigned status,
                        void* user);

    std::shared_ptr<Core> m_core;
    AudioStreamFormat m_format;
};

} // namespace orv
