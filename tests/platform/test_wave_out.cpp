#include "platform/WaveOut.h"

#include "common/TestSupport.h"
#include "tone/MonitorRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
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

TEST_F(WaveOutDevice, OnlyWholeSamplesOfOddSizedBlocksAreHeard) {
    orv::test::ExpectInSomeAttempt(3, [] {
        orv::test::Checks check;
        orv::test::MonitorRecorder rec;
        check.True(rec.Start(), "parec started");
        Returned back;
        std::unique_ptr<orv::IWaveOutDevice> dev;
        const int result = orv::OpenRtWaveOut(dev, orv::AudioFormat{}, back.Callback());
        if (!dev) {
            return "device did not open: " + orv::AudioResultText(result).toStdString() + "\n";
        }
        // 0x1000 in every whole sample, then one stray byte: played as half a
        // sample it would shift every later sample to 0x0010 / 0x1000 pairs.
        std::vector<char> data(2 * 8820 + 1);
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            data[i] = 0x00;
            data[i + 1] = 0x10;
        }
        data.back() = 0x7F;
        std::vector<WaveBlock> blocks(4);
        for (WaveBlock& b : blocks) {
            b.data = data.data();
            b.bytes = data.size();
            check.True(dev->Prepare(b) == orv::kAudioOk, "prepare");
            check.True(dev->Write(b) == orv::kAudioOk, "write");
        }
        check.True(orv::test::WaitFor([&] { return back.Count() == blocks.size(); }, 5s),
                   "every block handed back");
        std::this_thread::sleep_for(500ms);
        check.True(dev->Close() == orv::kAudioOk, "close");
        const auto x = rec.Stop();
        const size_t begin = orv::test::FirstAbove(x, 0);
        const size_t end = orv::test::LastAbove(x, 0);
        check.Near(static_cast<double>(end - begin), 4 * 8820.0, 64.0, "samples heard");
        size_t wrong = 0;
        for (size_t i = begin; i < end; ++i) {
            wrong += x[i] != 0x1000 ? 1 : 0;
        }
        check.True(wrong == 0, std::to_string(wrong) + " samples other than 0x1000");
        for (size_t i = 0; i < blocks.size() && i < back.blocks.size(); ++i) {
            check.True(back.blocks[i] == &blocks[i], "handed back in order");
        }
        return check.Failures();
    });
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
