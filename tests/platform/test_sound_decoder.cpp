#include "platform/PlayableSound.h"
#include "platform/SoundDecoder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using orv::SoundDecoder;

void Put32(std::vector<char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}
void Put16(std::vector<char>& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}

// A WAV header up to the data: `format` 1 is integer PCM, 3 is float.
std::vector<char> WavHeader(uint16_t format, int bytesPerSample, int rate, int channels,
                            uint32_t dataBytes) {
    std::vector<char> b{'R', 'I', 'F', 'F'};
    Put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, format);
    Put16(b, static_cast<uint16_t>(channels));
    Put32(b, static_cast<uint32_t>(rate));
    Put32(b, static_cast<uint32_t>(rate * channels * bytesPerSample));
    Put16(b, static_cast<uint16_t>(channels * bytesPerSample));
    Put16(b, static_cast<uint16_t>(8 * bytesPerSample));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataBytes);
    return b;
}

// A 16-bit PCM WAV of `frames` frames, sample i of channel c being
// (i + 1000 * c) / 32768; `claimed` is the data size its header states
// (0: the true size).
std::vector<char> Wav(int rate, int channels, int frames, uint32_t claimed = 0) {
    const auto dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::vector<char> b = WavHeader(1, 2, rate, channels, claimed != 0 ? claimed : dataBytes);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            Put16(b, static_cast<uint16_t>((i + 1000 * c) % 30000));
        }
    }
    return b;
}

// A mono 32-bit float WAV holding `samples` as they are, NaN included.
std::vector<char> FloatWav(int rate, const std::vector<float>& samples) {
    std::vector<char> b = WavHeader(3, 4, rate, 1, static_cast<uint32_t>(samples.size() * 4));
    for (const float f : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        Put32(b, bits);
    }
    return b;
}

class SoundDecoderTest : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::vector<char>& bytes) {
        const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    QTemporaryDir dir;
};

// Bytes in memory, bytes handed over and the same bytes in a file decode alike.
TEST_F(SoundDecoderTest, MemoryAndFileDecodeAlike) {
    const std::vector<char> wav = Wav(8000, 2, 300);
    const std::string path = Write("two.wav", wav);
    std::vector<std::vector<float>> decoded;
    for (int source = 0; source < 3; ++source) {
        SoundDecoder d;
        std::string error;
        const bool ok = source == 0   ? d.Open(wav.data(), wav.size(), error)
                        : source == 1 ? d.Open(std::vector<char>(wav), error)
                                      : d.OpenFile(path, error);
        ASSERT_TRUE(ok) << source << ": " << error;
        EXPECT_EQ(d.Channels(), 2);
        EXPECT_EQ(d.SampleRate(), 8000);
        EXPECT_EQ(d.Frames(), 300);
        std::vector<float> frames(2 * 400, -1.0f);
        EXPECT_EQ(d.Read(frames.data(), 400), 300);
        EXPECT_FALSE(d.Failed());
        float more[2];
        EXPECT_EQ(d.Read(more, 1), 0) << "at the end";
        frames.resize(600);
        EXPECT_FLOAT_EQ(frames[2 * 299], 299.0f / 32768.0f);
        EXPECT_FLOAT_EQ(frames[2 * 299 + 1], 1299.0f / 32768.0f);
        decoded.push_back(frames);
    }
    EXPECT_EQ(decoded[0], decoded[1]);
    EXPECT_EQ(decoded[0], decoded[2]);
}

// A file cut short after it was opened (rewritten by an editor while the
// player reads it) gives fewer frames, not a crash.
TEST_F(SoundDecoderTest, AFileCutShortWhileOpenReadsShort) {
    const std::vector<char> wav = Wav(8000, 1, 1000);
    const std::string path = Write("cut.wav", wav);
    SoundDecoder d;
    std::string error;
    ASSERT_TRUE(d.OpenFile(path, error)) << error;
    ASSERT_EQ(d.Frames(), 1000);
    Write("cut.wav", std::vector<char>(wav.begin(), wav.begin() + 44 + 200));
    std::vector<float> frames(1000);
    EXPECT_EQ(d.Read(frames.data(), 1000), 100);
    EXPECT_FLOAT_EQ(frames[99], 99.0f / 32768.0f);
}

TEST_F(SoundDecoderTest, WhatIsNotASoundIsRefusedWithAReason) {
    const std::vector<char> wav = Wav(8000, 1, 100);
    const std::string text = "not a sound file\n";
    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", std::vector<char>(text.begin(), text.end())},
        {"header cut short", std::vector<char>(wav.begin(), wav.begin() + 30)},
    };
    for (const Case& c : cases) {
        for (const bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file ? " file" : " memory"));
            SoundDecoder d;
            std::string error;
            const bool ok = file ? d.OpenFile(Write(c.name, c.bytes), error)
                                 : d.Open(c.bytes.data(), c.bytes.size(), error);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_EQ(d.Channels(), 0);
            float f[2];
            EXPECT_LT(d.Read(f, 1), 0);
        }
    }
    // Devices are refused from their first bytes: endless ones must not be
    // read to an end that never comes.
    for (const std::string& path :
         {dir.filePath("missing.wav").toStdString(), dir.path().toStdString(),
          std::string("/dev/zero"), std::string("/dev/urandom")}) {
        SoundDecoder d;
        std::string error;
        EXPECT_FALSE(d.OpenFile(path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

// A float file's NaN and infinities decode as silence and its absurd values
// are held at +24 dB over full scale, so that neither the sound server nor a
// resampler or an integer conversion after the decoder ever sees them.
TEST_F(SoundDecoderTest, SamplesThatAreNoSoundAreTamed) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {0.5f, std::nanf(""), inf, -inf, 1e30f, -1e30f, 1.5f, -0.25f};
    const std::vector<float> want = {0.5f, 0.0f, 0.0f, 0.0f, 16.0f, -16.0f, 1.5f, -0.25f};
    const std::vector<char> wav = FloatWav(8000, in);
    SoundDecoder f;
    SoundDecoder d;
    std::string error;
    ASSERT_TRUE(f.Open(wav.data(), wav.size(), error)) << error;
    ASSERT_TRUE(d.Open(wav.data(), wav.size(), error)) << error;
    std::vector<float> asFloat(in.size());
    std::vector<double> asDouble(in.size());
    ASSERT_EQ(f.Read(asFloat.data(), 8), 8);
    ASSERT_EQ(d.Read(asDouble.data(), 8), 8);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(asFloat[i], want[i]) << i;
        EXPECT_EQ(asDouble[i], want[i]) << i;
    }
    // Resampled to the stream rate, every sample stays a number.
    std::vector<float> many;
    for (int i = 0; i < 100; ++i) {
        many.insert(many.end(), in.begin(), in.end());
    }
    const std::vector<char> longer = FloatWav(8000, many);
    SoundDecoder p;
    ASSERT_TRUE(p.Open(longer.data(), longer.size(), error)) << error;
    const auto sound = orv::MakePlayable(p);
    ASSERT_NE(sound, nullptr);
    for (const float v : sound->frames) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

// A format without a header is known by the file's extension.
TEST_F(SoundDecoderTest, HeaderlessFormatsAreKnownByTheirExtension) {
    std::vector<char> bytes(3300);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 37) & 0xff);
    }
    SoundDecoder d;
    std::string error;
    ASSERT_TRUE(d.OpenFile(Write("take.gsm", bytes), error)) << error;
    EXPECT_EQ(d.SampleRate(), 8000);
    EXPECT_EQ(d.Channels(), 1);
}

// A named pipe is read as it comes, header first.
TEST_F(SoundDecoderTest, ANamedPipeIsReadAsAStream) {
    const std::vector<char> wav = Wav(8000, 1, 500);
    const std::string path = dir.filePath("pipe.wav").toStdString();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream(path, std::ios::binary).write(wav.data(), std::streamsize(wav.size()));
    });
    SoundDecoder d;
    std::string error;
    const bool ok = d.OpenFile(path, error);
    std::vector<float> frames(600);
    const long long got = ok ? d.Read(frames.data(), 600) : -1;
    writer.join();
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(got, 500);
    EXPECT_FLOAT_EQ(frames[499], 499.0f / 32768.0f);
}

// What the player makes of a file: stereo at its stream rate, no longer
// than its limits, and nothing for rates or lengths it cannot play.
TEST_F(SoundDecoderTest, PlayableSoundsAreStereoAtTheStreamRateWithinLimits) {
    struct Case {
        const char* name;
        std::vector<char> bytes;
        orv::PlayableLimits limits;
        long long frames; // -1: not playable
        long long tolerance;
    };
    orv::PlayableLimits oneSecond;
    oneSecond.maxSeconds = 1;
    const Case cases[] = {
        {"stream rate", Wav(44100, 1, 1000), {}, 1000, 0},
        {"resampled", Wav(8000, 2, 8000), {}, 44100, 2},
        {"header claims more", Wav(44100, 1, 500, 1 << 30), {}, 500, 0},
        {"cut at the time limit", Wav(44100, 1, 3 * 44100), oneSecond, 44100, 0},
        {"rate too low", Wav(500, 1, 500), {}, -1, 0},
        {"no frames", Wav(44100, 1, 0), {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundDecoder d;
        std::string error;
        ASSERT_TRUE(d.Open(c.bytes.data(), c.bytes.size(), error)) << error;
        const auto sound = orv::MakePlayable(d, c.limits);
        if (c.frames < 0) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(static_cast<double>(sound->FrameCount()), static_cast<double>(c.frames),
                    static_cast<double>(c.tolerance));
    }
    // Mono goes to both sides; the second channel of stereo to the right.
    SoundDecoder mono;
    SoundDecoder stereo;
    std::string error;
    const std::vector<char> m = Wav(44100, 1, 10);
    const std::vector<char> s = Wav(44100, 2, 10);
    ASSERT_TRUE(mono.Open(m.data(), m.size(), error));
    ASSERT_TRUE(stereo.Open(s.data(), s.size(), error));
    const auto a = orv::MakePlayable(mono);
    const auto b = orv::MakePlayable(stereo);
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->frames[2 * 9], 9.0f / 32768.0f);
    EXPECT_FLOAT_EQ(a->frames[2 * 9 + 1], 9.0f / 32768.0f);
    EXPECT_FLOAT_EQ(b->frames[2 * 9 + 1], 1009.0f / 32768.0f);
}

} // namespace
