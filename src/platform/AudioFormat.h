#pragma once

namespace orv {

// Interleaved signed PCM, as both capture and playback take it.
struct AudioFormat {
    int channels = 1;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    [[nodiscard]] int BlockAlign() const { return channels * bitsPerSample / 8; }
    [[nodiscard]] int BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

} // namespace orv
