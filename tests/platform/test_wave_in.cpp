// The capture device: its sample ring, and the real device recording from the
// sound server.

#include "common/TestSupport.h"
#include "platform/AudioRing.h"
#include "platform/WaveIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <numeric>

namespace orv {
namespace {

using namespace std::chrono_literals;

// What the tuner records: 16-bit mono at 8000 Hz.
const AudioFormat kTunerFormat{1, 8000, 16};

TEST(AudioRing, SampleRunKeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
    // A ring of capacity 8 holds at most 8 samples at a time.
    AudioRing<std::int16_t, 8> ring;
    std::vector<std::int16_t> in(10);
    std::iota(in.begin(), in.end(), std::int16_t{1});
    std::vector<std::int16_t> out(10, 0);

    EXPECT_EQ(ring.Write(in.data(), 5), 5U);
    EXPECT_EQ(ring.Read(out.data(), 3), 3U);
    EXPECT_EQ(out[2], 3);
    // After 5 written and 3 read, writing 5 more crosses the end of the storage; 7 samples remain,
    // 4 through 10.
    EXPECT_EQ(ring.Write(in.data() + 5, 5), 5U); // wraps round the end
    EXPECT_EQ(ring.Read(out.data(), 10), 7U);
    EXPECT_EQ((std::vector<std::int16_t>(out.begin(), out.begin() + 7)),
              (std::vector<std::int16_t>{4, 5, 6, 7, 8, 9, 10}));

    // Writing 10 into the empty ring stores 8; Dropped counts the 2 that did not fit.
    EXPECT_EQ(ring.Write(in.data(), 10), 8U);
    EXPECT_EQ(ring.Dropped(), 2U);
    ring.Discard();
    EXPECT_EQ(ring.Read(out.data(), 10), 0U);
}

// Collects the buffers the device hands back.
struct Returned {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WaveHeader*> headers;

    // The device calls this on its own thread; the header is queued under the lock and waiters are
    // woken after it is released.
    WaveInDoneCallback Callback() {
        return [this](WaveHeader* header) {
            {
                std::lock_guard guard(lock);
                headers.push_back(header);
            }
            wake.notify_all();
        };
    }
    // Returns headers in the order the device handed them back, or nullptr if none comes within
    // the limit.
    WaveHeader* Next(std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        if (!wake.wait_for(guard, limit, [this] { return !headers.empty(); })) {
            return nullptr;
        }
        WaveHeader* header = headers.front();
        headers.pop_front();
        return header;
    }
    std::size_t Count() {
        std::lock_guard guard(lock);
        return headers.size();
    }
};

// Zero crossings of a block, as a frequency.
double CrossingRate(const WaveHeader& header) {
    const auto* s = reinterpret_cast<const std::int16_t*>(header.pData);
    const std::size_t n = header.nBytesRecorded / 2;
    int crossings = 0;
    for (std::size_t i = 1; i < n; ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0) ? 1 : 0;
    }
    // Two crossings make one cycle, and n samples last n/8000 s; about 112 crossings in 1023
    // samples give 112/2·8000/1023 ≈ 438 Hz. The 8000 matches kTunerFormat.
    return crossings / 2.0 * 8000.0 / static_cast<double>(n);
}

class ScopedEnv {
public:
    // Only the name pointer is kept, so it must outlive this object, as string literals do.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // Restores the earlier value, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // Not copyable, so each variable is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct Buffers {
    // Each of the three headers points at its own 1024-sample (2048-byte) slice, so bytes must not
    // exceed 2048.
    explicit Buffers(std::uint32_t bytes) : memory(3 * 1024) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].pData = reinterpret_cast<char*>(memory.data() + i * 1024);
            headers[i].nBufferLength = bytes;
        }
    }
    std::vector<std::int16_t> memory;
    std::array<WaveHeader, 3> headers{};
};

TEST(WaveIn, RecordsWholeSamplesOfTheDefaultSource) {
    if (test::PulseServer().empty()) {
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    }
    Returned back;
    std::unique_ptr<IWaveInDevice> device;
    ASSERT_EQ(WaveInOpen(device, kWaveInMapper, kTunerFormat, back.Callback()), kAudioOk);
    // An odd length: only whole samples may land in it.
    Buffers buffers(2047);
    // A buffer must be prepared before it can be queued.
    EXPECT_EQ(device->AddBuffer(&buffers.headers[0]), kAudioUnprepared);
    for (WaveHeader& header : buffers.headers) {
        ASSERT_EQ(device->PrepareHeader(&header), kAudioOk);
        ASSERT_EQ(device->AddBuffer(&header), kAudioOk);
    }
    // Closing while buffers are queued is refused.
    EXPECT_EQ(device->Close(), kAudioStillPlaying);
    ASSERT_EQ(device->Start(), kAudioOk);

    // Buffers come back in queue order; after the first one (which may hold
    // what was recorded before the start) they carry the 440 Hz sine.
    for (int round = 0; round < 6; ++round) {
        WaveHeader* header = back.Next(5s);
        ASSERT_NE(header, nullptr) << round;
        EXPECT_EQ(header, &buffers.headers[static_cast<std::size_t>(round % 3)]);
        // 2047 bytes round down to 1023 whole 2-byte samples.
        EXPECT_EQ(header->nBytesRecorded, 2046U);
        EXPECT_NE(header->nFlags & kWaveHdrDone, 0U);
        if (round > 0) {
            EXPECT_NEAR(CrossingRate(*header), 440.0, 10.0);
        }
        // A returned buffer is unprepared, prepared and queued again, so the device always holds
        // three.
        EXPECT_EQ(device->UnprepareHeader(header), kAudioOk);
        ASSERT_EQ(device->PrepareHeader(header), kAudioOk);
        ASSERT_EQ(device->AddBuffer(header), kAudioOk);
    }

    // Reset gives back whatever is queued, at once, before it returns.
    ASSERT_EQ(device->Reset(), kAudioOk);
    // The six taken by Next were removed, so the count is just the three Reset handed back.
    EXPECT_EQ(back.Count(), 3U);
    EXPECT_EQ(device->Close(), kAudioOk);
}

TEST(WaveIn, NoServerIsAnErrorNotACrash) {
    // The address points at a socket that does not exist, so opening fails.
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/orvandel/native");
    Returned back;
    std::unique_ptr<IWaveInDevice> device;
    EXPECT_NE(WaveInOpen(device, kWaveInMapper, kTunerFormat, back.Callback()), kAudioOk);
    EXPECT_EQ(device, nullptr);
}

// Runs without a sound server, as the format is refused before any connection.
TEST(WaveIn, RefusesFormatsItCannotDeliver) {
    Returned back;
    std::unique_ptr<IWaveInDevice> device;
    AudioFormat stereo = kTunerFormat;
    stereo.channels = 2;
    EXPECT_EQ(WaveInOpen(device, kWaveInMapper, stereo, back.Callback()), kAudioBadFormat);
    AudioFormat eightBit = kTunerFormat;
    eightBit.bitsPerSample = 8;
    EXPECT_EQ(WaveInOpen(device, kWaveInMapper, eightBit, back.Callback()), kAudioBadFormat);
    EXPECT_EQ(device, nullptr);
}

TEST(WaveIn, ServerThatVanishesWhileRecordingGivesTheBuffersBack) {
    const char* sourceDir = std::getenv("ORV_SOURCE_DIR");
    if (test::PulseServer().empty() || sourceDir == nullptr) {
        GTEST_SKIP() << "needs a sound server and the source tree";
    }
    QTemporaryDir dir;
    const std::string serverDir = QDir(dir.path()).filePath("pa").toStdString();
    std::string exports;
    ASSERT_EQ(test::RunCommand(std::string(sourceDir) + "/scripts/pa-start " + serverDir, &exports),
              0);
    const auto at = exports.find("PULSE_SERVER=");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of "PULSE_SERVER="; the address runs up to the end of that line.
    const std::string address = exports.substr(at + 13, exports.find('\n', at) - at - 13);

    Returned back;
    std::unique_ptr<IWaveInDevice> device;
    Buffers buffers(2048);
    {
        // The variable points at the private server only while the device opens; afterwards the
        // old value is back.
        ScopedEnv server("PULSE_SERVER", address);
        ASSERT_EQ(WaveInOpen(device, kWaveInMapper, kTunerFormat, back.Callback()), kAudioOk);
    }
    for (WaveHeader& header : buffers.headers) {
        ASSERT_EQ(device->PrepareHeader(&header), kAudioOk);
        ASSERT_EQ(device->AddBuffer(&header), kAudioOk);
    }
    ASSERT_EQ(device->Start(), kAudioOk);
    // One returned buffer shows recording has started before the server is stopped.
    ASSERT_NE(back.Next(5s), nullptr);

    test::RunCommand(std::string(sourceDir) + "/scripts/pa-stop " + serverDir);
    // The two still queued come back, and nothing can be queued any more.
    EXPECT_NE(back.Next(5s), nullptr);
    EXPECT_NE(back.Next(5s), nullptr);
    EXPECT_EQ(device->UnprepareHeader(&buffers.headers[0]), kAudioOk);
    EXPECT_EQ(device->PrepareHeader(&buffers.headers[0]), kAudioOk);
    // Preparing still works after the loss, but queueing and starting fail.
    EXPECT_NE(device->AddBuffer(&buffers.headers[0]), kAudioOk);
    EXPECT_NE(device->Start(), kAudioOk);
    // The backend's reason is kept for whoever asks.
    EXPECT_FALSE(device->LastError().empty());
    EXPECT_EQ(device->Close(), kAudioOk);
}

} // namespace
} // namespace orv
