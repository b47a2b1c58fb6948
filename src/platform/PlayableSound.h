#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace orv {

class SoundDecoder;

// A sound ready for the player's stream: interleaved stereo float at the
// stream's rate. Never changes once built.
struct PlayableSound {
    static constexpr unsigned kRate = 44100;
    static constexpr unsigned kChannels = 2;

    std::vector<float> frames;
    [[nodiscard]] size_t FrameCount() const { return frames.size() / kChannels; }
};

// Most the player reads of one file: the header may claim any length, rate
// and channel count.
struct PlayableLimits {
    long long maxSeconds = 60;
    long long maxRawSamples = 8LL * 1024 * 1024; // 32 MB of float samples
};

// Reads an opened sound whole within the limits and brings it to the stream's
// rate and channels; null when it is not a sound the player can play.
std::shared_ptr<const PlayableSound> MakePlayable(SoundDecoder& decoder,
                                                  const PlayableLimits& limits = {});

// A file on disk or a Qt resource (":/..."), decoded; null when unreadable or
// not a sound.
std::shared_ptr<const PlayableSound> DecodePlayableFile(const QString& path);
std::shared_ptr<const PlayableSound> DecodePlayableResource(const QString& path);

// The program's own default sound: a short soft beep, 880 Hz for 150 ms.
std::shared_ptr<const PlayableSound> MakeDefaultSound();

} // namespace orv
