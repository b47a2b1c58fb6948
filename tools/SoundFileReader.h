#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// Reads any sound file libsndfile understands as the tuner hears its input:
// mono (channels averaged), 8000 Hz (converted by libsoxr when the file
// has another rate), 16-bit.
class SoundFileReader {
public:
    static constexpr int kRate = 8000;

    SoundFileReader();
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    // path "-" reads standard input (any format, pipes included). On failure
    // returns false and sets error to a one-line reason.
    bool Open(const std::string& path, std::string& error);
    // The same over bytes in memory, which the caller keeps alive and
    // unchanged while the reader reads them.
    bool Open(const void* data, size_t size, std::string& error);

    // Fills up to count samples; returns how many, 0 at the end. -1 on a
    // decoding or conversion error, with error set.
    int Read(int16_t* out, int count, std::string& error);

private:
    bool Start(std::string& error);
    bool Refill(std::string& error);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
