/*
 * Turns decoded audio into the player's fixed format. MakePlayable checks the decoder's reported
 * format, reads at most the limited number of frames, and keeps the first two channels, doubling
 * mono. It then resamples with libsamplerate when the rate differs. The file and resource loaders
 * only open a SoundDecoder on a path or on bytes read in full and pass it on. MakeDefaultSound
 * synthesises a beep directly at the stream rate.
 */
#include "PlayableSound.h"

#include "SoundDecoder.h"

#include <QByteArray>
#include <QFile>

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv {

std::shared_ptr<const PlayableSound> MakePlayable(SoundDecoder& decoder,
                                                  const PlayableLimits& limits) {
    constexpr unsigned kRate = PlayableSound::kRate;
    constexpr unsigned kChannels = PlayableSound::kChannels;
    const int channels = decoder.Channels();
    const int rate = decoder.SampleRate();
    if (channels < 1 || channels > 64 || rate < 1000 || rate > 768000 || decoder.Frames() < 1) {
        return nullptr;
    }
    // What is read is bounded by time and by memory whatever the header says.
    const long long limit = std::min(limits.maxSeconds * rate, limits.maxRawSamples / channels);
    const long long wanted = std::min(decoder.Frames(), limit);
    std::vector<float> raw(static_cast<size_t>(wanted) * static_cast<size_t>(channels));
    // The decoder may deliver fewer frames than asked; only the frames it delivered are used.
    const long long got = decoder.Read(raw.data(), wanted);
    if (got < 1) {
        return nullptr;
    }
    const auto frames = static_cast<size_t>(got);
    const auto ch = static_cast<size_t>(channels);
    std::vector<float> stereo(frames * kChannels);
    // Channels past the second are dropped, not mixed in.
    for (size_t i = 0; i < frames; ++i) {
        const float left = raw[i * ch];
        const float right = ch > 1 ? raw[i * ch + 1] : left;
        stereo[2 * i] = left;
        stereo[2 * i + 1] = right;
    }
    auto sound = std::make_shared<PlayableSound>();
    if (static_cast<unsigned>(rate) == kRate) {
        sound->frames = std::move(stereo);
        return sound;
    }
    const double ratio = static_cast<double>(kRate) / rate;
    // Sized as the ratio rounded up plus 16 spare frames: 1000 frames at 48000 Hz give 918.75, so
    // 919 + 16 = 935 frames.
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) *
                               kChannels +
                           kChannels * 16);
    SRC_DATA data{};
    data.data_in = stereo.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size() / kChannels);
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, static_cast<int>(kChannels)) != 0 ||
        data.output_frames_gen < 1) {
        return nullptr;
    }
    // Trimmed to the frames actually generated.
    out.resize(static_cast<size_t>(data.output_frames_gen) * kChannels);
    sound->frames = std::move(out);
    return sound;
}

std::shared_ptr<const PlayableSound> DecodePlayableFile(const QString& path) {
    SoundDecoder decoder;
    std::string error;
    if (!decoder.OpenFile(QFile::encodeName(path).toStdString(), error)) {
        return nullptr;
    }
    return MakePlayable(decoder);
}

std::shared_ptr<const PlayableSound> DecodePlayableResource(const QString& path) {
    QFile qf(path);
    if (!qf.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = qf.readAll();
    SoundDecoder decoder;
    std::string error;
    if (!decoder.Open(bytes.constData(), static_cast<size_t>(bytes.size()), error)) {
        return nullptr;
    }
    return MakePlayable(decoder);
}

std::shared_ptr<const PlayableSound> MakeDefaultSound() {
    constexpr unsigned kRate = PlayableSound::kRate;
    auto sound = std::make_shared<PlayableSound>();
    // 150 ms at 44100 Hz is 6615 frames, with 220-frame linear fades so the beep starts and ends
    // at zero.
    const size_t frames = kRate * 150 / 1000;
    const size_t ramp = kRate * 5 / 1000;
    sound->frames.resize(frames * PlayableSound::kChannels);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < frames; ++i) {
        // Peak amplitude is half of full scale.
        double gain = 0.5;
        if (i < ramp) {
            gain *= static_cast<double>(i) / ramp;
        } else if (frames - i < ramp) {
            gain *= static_cast<double>(frames - i) / ramp;
        }
        const auto v = static_cast<float>(gain * std::sin(2.0 * pi * 880.0 * i / kRate));
        sound->frames[2 * i] = v;
        sound->frames[2 * i + 1] = v;
    }
    return sound;
}

} // namespace orv
