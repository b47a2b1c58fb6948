#include "platform/WaveOut.h"

#include "common/TestSupport.h"
#include "tone/MonitorRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orv::WaveBlock;

TEST(AudioResultText, EveryCodeHasItsOwnTextAndUnknownCodesSayTheirNumber) {
    std::set<QString> texts;
    for (const int code :
         {orv::kAudioOk, orv::kAudioError, orv::kAudioBadDevice, orv::kAudioAllocated,
          orv::kAudioNoDriver, orv::kAudioNoMemory, orv::kAudioInvalidParam, orv::kAudioBadFormat,
          orv::kAudioStillPlaying, orv::kAudioUnprepared, orv::kAudioQueueFull,
          orv::kAudioDeviceLost, orv::kAudioInvalidLine, orv::kAudioInvalidControl,
          orv::kAudioInvalidValue}) {
        const QString text = orv::AudioResultText(code);
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_TRUE(texts.insert(text).second) << "duplicate text for " << code;
    }
    EXPECT_TRUE(orv::AudioResultText(987).contains(QStringLiteral("987")));
}

TEST(WaveOutOpen, RefusesFormatsItCannotPlay) {
    for (const orv::AudioFormat f : {orv::AudioFormat{3, 44100, 16}, orv::AudioFormat{1, 44100, 8},
                                     orv::AudioFormat{1, 0, 16}}) {
        std::unique_ptr<orv::IWaveOutDevice> dev;
        EXPECT_EQ(orv::OpenRtWaveOut(dev, f, {}), orv::kAudioBadFormat);
        EXPECT_EQ(dev, nullptr);
    }
}

// Collects the blocks the device hands back, in order.
struct Returned {
    std::mutex mutex;
    std::vector<WaveBlock*> blocks;
    std::chrono::steady_clock::time_point last{};
    orv::WaveOutDone Callback() {
        return [this](WaveBlock* b) {
            std::lock_guard lock(mutex);
            blocks.push_back(b);
            last = std::chrono::steady_clock::now();
        };
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
};

class WaveOutDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (orv::test::PulseServer().empty()) {
            GTEST_SKIP() << "PULSE_SERVER is not set";
        }
    }
};

// Every sample of the four blocks carries its own index k: 1..16384 for the
// first 16384, then -1, -2, ... Silence is 0, so anything else heard is a
// sample the blocks never held.
constexpr int kBlockSamples = 8820;
constexpr int kBlocks = 4;

int16_t PatternValue(int k) {
    return static_cast<int16_t>(k < 16384 ? k + 1 : -(k - 16384 + 1));
}

// The index a recorded sample carries; -1 for silence, -2 for a foreign value.
int PatternIndex(int16_t v) {
    if (v == 0) {
        return -1;
    }
    const int k = v > 0 ? v - 1 : 16384 - v - 1;
    return k < kBlocks * kBlockSamples ? k : -2;
}

// What is heard is every sample of the blocks once, in order: each sound
// sample carries the index after the one before. Silence between them is let
// pass, as a server that misses a deadline on a loaded machine inserts some
// and then plays on; a dropped, repeated or extra sample is not.
TEST_F(WaveOutDevice, OnlyWholeSamplesOfOddSizedBlocksAreHeard) {
    orv::test::MonitorRecorder rec;
    ASSERT_TRUE(rec.Start());
    Returned back;
    std::unique_ptr<orv::IWaveOutDevice> dev;
    const int result = orv::OpenRtWaveOut(dev, orv::AudioFormat{}, back.Callback());
    ASSERT_NE(dev, nullptr) << orv::AudioResultText(result).toStdString();
    // Each block ends in one stray byte: played as half a sample, it would
    // shift every later sample by a byte; played as a sample, it would put
    // an extra one at the join.
    std::vector<std::vector<char>> data(kBlocks);
    std::vector<WaveBlock> blocks(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        data[b].resize(2 * kBlockSamples + 1);
        for (int j = 0; j < kBlockSamples; ++j) {
            const auto v = static_cast<uint16_t>(PatternValue(b * kBlockSamples + j));
            data[b][2 * j] = static_cast<char>(v & 0xFF);
            data[b][2 * j + 1] = static_cast<char>(v >> 8);
        }
        data[b].back() = 0x7F;
        blocks[b].data = data[b].data();
        blocks[b].bytes = data[b].size();
    }
    for (WaveBlock& b : blocks) {
        ASSERT_EQ(dev->Prepare(b), orv::kAudioOk);
        ASSERT_EQ(dev->Write(b), orv::kAudioOk);
    }
    ASSERT_TRUE(orv::test::WaitFor([&] { return back.Count() == blocks.size(); }, 5s));
    // A block is handed back once it is in the stream; the sink plays it and
    // its monitor passes it on some time later, later still on a loaded
    // machine. Stopped at a fixed time, the recording can miss the end.
    const int16_t last = PatternValue(kBlocks * kBlockSamples - 1);
    const auto handedBack = std::chrono::steady_clock::now();
    EXPECT_TRUE(orv::test::WaitFor(
        [&] {
            const auto y = rec.SoFar();
            return std::find(y.begin(), y.end(), last) != y.end();
        },
        5s))
        << "the last sample did not come through";
    const auto tailMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - handedBack)
                            .count();
    EXPECT_EQ(dev->Close(), orv::kAudioOk);
    const auto x = rec.Stop();

    size_t foreign = 0;
    size_t heard = 0;
    size_t silent = 0; // silent samples between the first and the last sound
    int previous = -1;
    std::string breaks;
    for (size_t i = 0; i < x.size(); ++i) {
        const int k = PatternIndex(x[i]);
        if (k == -2) {
            ++foreign;
        } else if (k == -1) {
            silent += previous >= 0 ? 1 : 0;
        } else {
            if (k != previous + 1 && breaks.size() < 200) {
                breaks += " " + std::to_string(previous) + "->" + std::to_string(k);
            }
            previous = k;
            ++heard;
        }
    }
    EXPECT_EQ(foreign, 0U) << "samples the blocks never held";
    EXPECT_TRUE(breaks.empty()) << "the index jumps at" << breaks;
    EXPECT_EQ(heard, static_cast<size_t>(kBlocks * kBlockSamples));
    EXPECT_EQ(previous, kBlocks * kBlockSamples - 1) << "the end was not heard";
    // Not a check: what the server did on this run, for a failing run's log.
    std::printf("[ info     ] %zu silent samples within the sound, the last sample came through "
                "%lld ms after the last block was handed back\n",
                silent - (x.size() - orv::test::LastAbove(x, 0)), static_cast<long long>(tailMs));
    for (size_t i = 0; i < blocks.size() && i < back.blocks.size(); ++i) {
        EXPECT_EQ(back.blocks[i], &blocks[i]) << "handed back in order";
    }
}

TEST_F(WaveOutDevice, ResetHandsBackEveryQueuedBlockAtOnceAndCloseWaitsForThem) {
    Returned back;
    std::unique_ptr<orv::IWaveOutDevice> dev;
    const int result = orv::OpenRtWaveOut(dev, orv::AudioFormat{}, back.Callback());
    ASSERT_NE(dev, nullptr) << orv::AudioResultText(result).toStdString();
    std::vector<char> second(2 * 44100); // one second of silence each
    std::vector<WaveBlock> blocks(5);
    WaveBlock unprepared;
    unprepared.data = second.data();
    unprepared.bytes = second.size();
    EXPECT_EQ(dev->Write(unprepared), orv::kAudioUnprepared);
    for (WaveBlock& b : blocks) {
        b.data = second.data();
        b.bytes = second.size();
        ASSERT_EQ(dev->Prepare(b), orv::kAudioOk);
        ASSERT_EQ(dev->Write(b), orv::kAudioOk);
    }
    EXPECT_EQ(dev->Queued(), 5U);
    EXPECT_EQ(dev->Unprepare(blocks[4]), orv::kAudioStillPlaying);
    EXPECT_EQ(dev->Close(), orv::kAudioStillPlaying);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(dev->Reset(), orv::kAudioOk);
    ASSERT_TRUE(orv::test::WaitFor([&] { return back.Count() == 5; }, 2s));
    EXPECT_LT(back.last - before, 200ms) << "not at once";
    EXPECT_EQ(dev->Queued(), 0U);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(back.blocks[i], &blocks[i]);
        EXPECT_TRUE(blocks[i].done.load());
        EXPECT_EQ(dev->Unprepare(blocks[i]), orv::kAudioOk);
    }
    EXPECT_EQ(dev->Close(), orv::kAudioOk);
}

// A server of our own that the test stops while the device plays.
TEST(WaveOutServerLoss, AVanishedServerGivesErrorsAndHandsEveryBlockBack) {
    const char* source = std::getenv("ORV_SOURCE_DIR");
    if (orv::test::PulseServer().empty() || source == nullptr) {
        GTEST_SKIP() << "needs PULSE_SERVER and ORV_SOURCE_DIR";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string scripts = std::string(source) + "/scripts/";
    const std::string where = dir.path().toStdString() + "/pa";
    std::string exports;
    ASSERT_EQ(orv::test::RunCommand(scripts + "pa-start " + where, &exports), 0);
    const std::string marker = "PULSE_SERVER=";
    const size_t at = exports.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string own =
        exports.substr(at + marker.size(), exports.find('\n', at) - at - marker.size());
    const std::string saved = orv::test::PulseServer();
    setenv("PULSE_SERVER", own.c_str(), 1);

    Returned back;
    std::unique_ptr<orv::IWaveOutDevice> dev;
    const int result = orv::OpenRtWaveOut(dev, orv::AudioFormat{}, back.Callback());
    setenv("PULSE_SERVER", saved.c_str(), 1);
    if (!dev) {
        orv::test::RunCommand(scripts + "pa-stop " + where);
        FAIL() << "no device on our own server: " << orv::AudioResultText(result).toStdString();
    }
    std::vector<char> second(2 * 44100);
    std::vector<WaveBlock> blocks(4);
    for (WaveBlock& b : blocks) {
        b.data = second.data();
        b.bytes = second.size();
        ASSERT_EQ(dev->Prepare(b), orv::kAudioOk);
        ASSERT_EQ(dev->Write(b), orv::kAudioOk);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(orv::test::RunCommand(scripts + "pa-stop " + where), 0);
    EXPECT_TRUE(orv::test::WaitFor([&] { return back.Count() == blocks.size(); }, 10s))
        << back.Count() << " of " << blocks.size() << " handed back";
    WaveBlock late;
    late.data = second.data();
    late.bytes = second.size();
    ASSERT_EQ(dev->Prepare(late), orv::kAudioOk);
    EXPECT_EQ(dev->Write(late), orv::kAudioDeviceLost);
    // The backend's reason is kept for whoever asks.
    EXPECT_FALSE(dev->LastError().empty());
    EXPECT_EQ(dev->Reset(), orv::kAudioOk);
    EXPECT_EQ(dev->Close(), orv::kAudioOk);
}

} // namespace
