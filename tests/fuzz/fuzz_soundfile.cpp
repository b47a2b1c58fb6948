// Any bytes as a sound file, straight from memory: the decoder either refuses
// them with a reason or decodes them; what the player makes of them is stereo
// at its stream rate; and the analysis tool's reader converts them to its own
// rate or fails with a reason.
#include "SoundFileReader.h"
#include "platform/PlayableSound.h"
#include "platform/SoundDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Returns the channels the header claims, 0 when refused.
int Player(const uint8_t* data, size_t size) {
    orv::SoundDecoder decoder;
    std::string error;
    if (!decoder.Open(data, size, error)) {
        Check(!error.empty());
        return 0;
    }
    // The player's own limits allow a minute of sound; a few hundred samples
    // reach every path of its conversion at a fraction of the cost.
    orv::PlayableLimits limits;
    limits.maxSeconds = 1;
    limits.maxRawSamples = 256;
    const auto sound = orv::MakePlayable(decoder, limits);
    if (sound) {
        Check(sound->FrameCount() > 0);
        Check(sound->frames.size() % orv::PlayableSound::kChannels == 0);
    }
    return decoder.Channels();
}

void Tool(const uint8_t* data, size_t size) {
    orv::SoundFileReader reader;
    std::string error;
    if (!reader.Open(data, size, error)) {
        Check(!error.empty());
        return;
    }
    // Reading and conversion only: the pitch analysis after it would cost a
    // hundred times as much per input, and a file decides nothing there but
    // the sample values.
    // Bounded: the header may claim hours of sound. Two short reads pass
    // through decoding, conversion and the hand-out of a partial buffer.
    int16_t block[1024];
    for (int blocks = 0; blocks < 2; ++blocks) {
        const int n = reader.Read(block, 1024, error);
        if (n < 0) {
            Check(!error.empty());
            break;
        }
        if (n == 0) {
            break;
        }
    }
}

} // namespace

// libsndfile leaves the Vorbis header state it set up behind when an Ogg
// stream's headers turn out broken; nothing of ours is leaked there.
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int channels = Player(data, size);
    // The tool decodes 4096 frames of every channel at a time: more than a
    // few claimed channels cost megabytes per input and reach no other code.
    if (channels >= 1 && channels <= 8) {
        Tool(data, size);
    }
    return 0;
}
