/*
 * Checks PlaySound and PlaySoundAt by ear against a live PulseAudio server, and skips when
 * PULSE_SERVER is unset. Each test runs its play calls inside Record, which starts a
 * MonitorRecorder, keeps the sound player's stream open, waits 300 ms, plays, then waits 700 ms
 * before stopping. Bursts splits the recording at onsets above an amplitude of 300, so tests can
 * check the count, length and zero-crossing frequency of each sound. Test files are sine WAVs
 * written with libsndfile or patterned junk bytes, and GetSoundPlayerStats shows how many decodes
 * and default beeps a test caused.
 */
#include "platform/SoundPlayer.h"

#include "common/TestSupport.h"
#include "tone/MonitorRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orv::test::MonitorRecorder;

// A mono sine file: `hz` for `seconds` at `rate`, amplitude `level`.
QString WriteSine(const QTemporaryDir& dir, const char* name, double hz, double seconds, int rate,
                  double level) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // EXPECT rather than ASSERT, because the ASSERT macros can only be used in functions that
    // return void.
    EXPECT_NE(f, nullptr);
    // The frame count is truncated, so 0.05 s at 44100 Hz gives 2205 frames.
    const auto n = static_cast<size_t>(seconds * rate);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        // Sample i has phase 2π·hz·i/rate; a level of 0.5 is half of float full scale, stored as
        // 16-bit PCM.
        x[i] =
            static_cast<float>(level * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    }
    // sf_writef counts frames, which with one channel equal samples.
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(n));
    sf_close(f);
    return path;
}

void WriteGarbage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray junk(3000, '\0');
    for (int i = 0; i < junk.size(); ++i) {
        // Each byte is the low byte of i·7919, so the file is the same on every run and is not all
        // zeros.
        junk[i] = static_cast<char>((i * 7919) & 0xFF);
    }
    f.write(junk);
}

// One stretch of sound in a recording.
struct Burst {
    // Sample indices into the recording; end is one past the last loud sample.
    size_t begin = 0;
    size_t end = 0;
    double hz = 0.0;
    // At 44100 Hz, 2205 samples give 50 ms.
    [[nodiscard]] double Ms() const { return (end - begin) * 1000.0 / MonitorRecorder::kRate; }
};

std::vector<Burst> Bursts(const std::vector<int16_t>& x) {
    std::vector<Burst> bursts;
    // 441 samples are 10 ms at the recording rate, so the third argument is 20 ms of samples.
    const auto onsets = orv::test::Onsets(x, 300, 441 * 2);
    for (size_t i = 0; i < onsets.size(); ++i) {
        Burst b;
        b.begin = onsets[i];
        // A burst's search stops at the next onset, or at the end of the recording for the last
        // burst.
        const size_t limit = i + 1 < onsets.size() ? onsets[i + 1] : x.size();
        b.end = b.begin;
        // If no sample before the limit exceeds 300, end stays at begin and Ms() is 0.
        for (size_t k = b.begin; k < limit; ++k) {
            if (std::abs(static_cast<int>(x[k])) > 300) {
                b.end = k + 1;
            }
        }
        // The frequency is measured 441 samples (10 ms) in from each edge to skip the start and
        // end; a burst ending at or before sample 441 keeps its end untrimmed.
        b.hz =
            orv::test::ZeroCrossingFrequency(x, b.begin + 441, b.end > 441 ? b.end - 441 : b.end);
        bursts.push_back(b);
    }
    return bursts;
}

class SoundPlayerPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (orv::test::PulseServer().empty()) {
            GTEST_SKIP() << "PULSE_SERVER is not set";
        }
        ASSERT_TRUE(m_dir.isValid());
    }

    // Records while `play` runs, plus a tail for the sound to finish.
    std::vector<int16_t> Record(const std::function<void()>& play) {
        MonitorRecorder rec;
        EXPECT_TRUE(rec.Start());
        // hold lives until Record returns, so the stream stays open through the tail as well.
        orv::SoundPlayerHold hold; // the stream flows before the sound is asked for
        std::this_thread::sleep_for(300ms);
        play();
        std::this_thread::sleep_for(700ms);
        return rec.Stop();
    }

    QTemporaryDir m_dir;
};

// A missing and an unreadable file each give one 880 Hz burst of about 150 ms; with SND_NODEFAULT
// the call returns false and the recording stays at exactly zero.
TEST_F(SoundPlayerPlayback, MissingOrGarbageFilesPlayTheDefaultBeepUnlessNoDefault) {
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.wav"));
    WriteGarbage(garbage);
    for (const QString& path : {m_dir.filePath(QStringLiteral("missing.wav")), garbage}) {
        const auto x =
            Record([&] { EXPECT_TRUE(orv::PlaySound(path, orv::SND_FILENAME | orv::SND_ASYNC)); });
        const auto bursts = Bursts(x);
        ASSERT_EQ(bursts.size(), 1U) << path.toStdString();
        EXPECT_NEAR(bursts[0].hz, 880.0, 2.0);
        EXPECT_NEAR(bursts[0].Ms(), 150.0, 10.0);

        const auto quiet = Record([&] {
            EXPECT_FALSE(
                orv::PlaySound(path, orv::SND_FILENAME | orv::SND_ASYNC | orv::SND_NODEFAULT));
        });
        EXPECT_EQ(orv::test::PeakAbs(quiet, 0, quiet.size()), 0) << path.toStdString();
    }
}

TEST_F(SoundPlayerPlayback, ANewSoundCutsOffTheOnePlaying) {
    // The 2 s tone is at 22050 Hz, so it must be resampled for the stream.
    const QString longTone = WriteSine(m_dir, "long.wav", 500.0, 2.0, 22050, 0.5);
    const QString shortTone = WriteSine(m_dir, "short.wav", 1200.0, 0.1, 44100, 0.5);
    const auto x = Record([&] {
        EXPECT_TRUE(orv::PlaySound(longTone, orv::SND_FILENAME | orv::SND_ASYNC));
        std::this_thread::sleep_for(400ms);
        EXPECT_TRUE(orv::PlaySound(shortTone, orv::SND_FILENAME | orv::SND_ASYNC));
    });
    const auto onsets = orv::test::Onsets(x, 300, 441 * 2);
    // A single onset shows the short tone begins without a gap under 20 ms.
    ASSERT_EQ(onsets.size(), 1U) << "the two sounds follow without a gap";
    const size_t begin = onsets[0];
    const size_t end = orv::test::LastAbove(x, 300);
    // 22050 Hz file resampled: still 500 Hz; then 100 ms of 1200 Hz, then silence
    // where 1.6 s of the long tone would have gone on.
    const double totalMs = (end - begin) * 1000.0 / MonitorRecorder::kRate;
    // About 400 ms of the long tone plus 100 ms of the short one gives roughly 500 ms; the full
    // long tone would exceed 700.
    EXPECT_GT(totalMs, 300.0);
    EXPECT_LT(totalMs, 700.0);
    // Samples 2000 to 10000 after the onset span about 45 to 227 ms, within the long tone's 400
    // ms.
    EXPECT_NEAR(orv::test::ZeroCrossingFrequency(x, begin + 2000, begin + 10000), 500.0, 1.0);
    // The last 4000 samples are about 91 ms, inside the 100 ms short tone.
    EXPECT_NEAR(orv::test::ZeroCrossingFrequency(x, end - 4000, end - 200), 1200.0, 2.0);
}

TEST_F(SoundPlayerPlayback, CachedFilesAreDecodedOnceUntilTheyChange) {
    const QString path = WriteSine(m_dir, "beat.wav", 1000.0, 0.05, 44100, 0.5);
    const auto before = orv::GetSoundPlayerStats();
    const auto x = Record([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(orv::PlaySound(path, orv::SND_FILENAME | orv::SND_ASYNC));
            // The 150 ms spacing leaves 100 ms of silence after each 50 ms tone, well over the 20
            // ms onset window.
            std::this_thread::sleep_for(150ms);
        }
        // Replaced by garbage while in use: noticed at the next play.
        std::this_thread::sleep_for(20ms);
        WriteGarbage(path);
        EXPECT_TRUE(orv::PlaySound(path, orv::SND_FILENAME | orv::SND_ASYNC));
    });
    const auto after = orv::GetSoundPlayerStats();
    // Three plays of an unchanged file cost one decode; the rewritten file costs a second one,
    // which fails and brings the one default beep.
    EXPECT_EQ(after.decodes - before.decodes, 2U);
    EXPECT_EQ(after.defaults - before.defaults, 1U);
    const auto bursts = Bursts(x);
    ASSERT_EQ(bursts.size(), 4U);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(bursts[i].Ms(), 50.0, 5.0) << i;
    }
    EXPECT_NEAR(bursts[3].hz, 880.0, 2.0);
}

TEST_F(SoundPlayerPlayback, ResourcesPlayFromMemoryAtTheStreamRate) {
    // The ":/" prefix is a Qt resource path, so the file must be compiled into the test binary.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/res/click.wav")));
    const auto x = Record([&] {
        EXPECT_TRUE(orv::PlaySound(QStringLiteral(":/res/click.wav"),
                                   orv::SND_RESOURCE | orv::SND_ASYNC | orv::SND_NODEFAULT));
    });
    const size_t begin = orv::test::FirstAbove(x, 300);
    const size_t end = orv::test::LastAbove(x, 300);
    ASSERT_LT(begin, end);
    // 2846 samples at 11127 Hz last 256 ms; the recording is at 44100 Hz.
    EXPECT_LE((end - begin) * 1000.0 / MonitorRecorder::kRate, 260.0);
    // A resource that does not exist, with SND_NODEFAULT, plays nothing and returns false.
    EXPECT_FALSE(orv::PlaySound(QStringLiteral(":/res/none.wav"),
                                orv::SND_RESOURCE | orv::SND_ASYNC | orv::SND_NODEFAULT));
}

TEST_F(SoundPlayerPlayback, TimedSoundsKeepTheirSpacingAfterTheFixedLatency) {
    const QString path = WriteSine(m_dir, "tick.wav", 2000.0, 0.02, 44100, 0.5);
    const auto x = Record([&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            // Moments are 73 ms apart on the steady clock, starting at t0.
            const auto when = t0 + i * 73ms;
            // Each request is late by (i·37) % 50 ms: 0, 37, 24, 11, 48, 35, 22, 9.
            std::this_thread::sleep_until(when + std::chrono::milliseconds((i * 37) % 50));
            // Asked for late by up to 49 ms: the output still keeps 73 ms.
            EXPECT_TRUE(orv::PlaySoundAt(path, orv::SND_FILENAME | orv::SND_ASYNC, when));
        }
    });
    // A 441-sample (10 ms) window parts the 20 ms ticks, which start 73 ms apart.
    const auto onsets = orv::test::Onsets(x, 300, 441);
    ASSERT_EQ(onsets.size(), 8U);
    for (size_t i = 1; i < onsets.size(); ++i) {
        // Each gap is converted to ms at the recording rate and must be within 1 ms of 73.
        EXPECT_NEAR((onsets[i] - onsets[i - 1]) * 1000.0 / MonitorRecorder::kRate, 73.0, 1.0) << i;
    }
}

} // namespace
