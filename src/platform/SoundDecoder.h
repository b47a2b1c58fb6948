#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// Decodes any sound file libsndfile understands, from bytes in memory or from
// a file. The player and the analysis tool both read through it; each applies
// its own limits to what the header claims. Not thread-safe: one thread per
// decoder.
class SoundDecoder {
public:
    SoundDecoder();
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // Decodes bytes the caller keeps alive and unchanged until the decoder is
    // closed or opened again. On failure returns false and sets error to a
    // one-line reason.
    bool Open(const void* data, size_t size, std::string& error);
    // The same with bytes the decoder keeps.
    bool Open(std::vector<char> bytes, std::string& error);
    // Decodes a file, read as the decoder goes; a pipe is read as a stream.
    bool OpenFile(const std::string& path, std::string& error);
    void Close();

    // What the header claims; 0 while nothing is open.
    [[nodiscard]] int Channels() const;
    [[nodiscard]] int SampleRate() const;
    [[nodiscard]] long long Frames() const;

    // Reads up to `frames` interleaved frames; returns how many, 0 at the end,
    // negative when nothing could be read. Failed() tells whether decoding met
    // an error on the way. Samples that are not finite come out as 0, and none
    // goes beyond +-16 (+24 dB over full scale).
    long long Read(float* out, long long frames);
    long long Read(double* out, long long frames);
    [[nodiscard]] bool Failed() const;
    [[nodiscard]] std::string ErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
