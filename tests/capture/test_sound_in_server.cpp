// The capture thread and the mixer operations against the real sound server:
// its sine sources, a microphone made for the test, loopback streams.

#include "CaptureDoubles.h"
#include "capture/SoundIn.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::RunCommand;
using test::WaitFor;

std::string Pactl(const std::string& args) {
    std::string out;
    RunCommand("pactl " + args + " 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

QJsonArray PactlList(const std::string& what) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Pactl("-f json list " + what)))
        .array();
}

int SourceIndex(const std::string& name) {
    for (const auto& v : PactlList("sources")) {
        if (v.toObject()["name"].toString().toStdString() == name) {
            return v.toObject()["index"].toInt();
        }
    }
    return -1;
}

// The source our own recording stream reads from, or -1.
int OurRecordingSource() {
    const QString pid = QString::number(getpid());
    for (const auto& v : PactlList("source-outputs")) {
        const QJsonObject o = v.toObject();
        if (o["properties"].toObject()["application.process.id"].toString() == pid) {
            return o["source"].toInt();
        }
    }
    return -1;
}

// The sink input that the given module created.
std::string SinkInputOf(const std::string& module) {
    for (const auto& v : PactlList("sink-inputs")) {
        const QJsonObject o = v.toObject();
        if (o["owner_module"].toVariant().toString().toStdString() == module) {
            return std::to_string(o["index"].toInt());
        }
    }
    return {};
}

// The mute of the sink input that the given module created.
std::optional<bool> LoopbackMute(const std::string& module) {
    for (const auto& v : PactlList("sink-inputs")) {
        const QJsonObject o = v.toObject();
        if (o["owner_module"].toVariant().toString().toStdString() == module) {
            return o["mute"].toBool();
        }
    }
    return std::nullopt;
}

class SoundInServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::PulseServer().empty()) {
            GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
        }
        m_savedDefault = Pactl("get-default-source");
        Pactl("set-default-source sine440");
        m_soundIn = std::make_unique<CSoundIn>(1, 16, 8000, 1024);
        m_soundIn->SetOwner(&m_sink, &m_noise);
    }

    void TearDown() override {
        m_soundIn.reset();
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) {
            Pactl("unload-module " + *it);
        }
        if (!m_savedDefault.empty()) {
            Pactl("set-default-source " + m_savedDefault);
            Pactl("set-source-volume sine392 100%");
        }
    }

    std::string LoadModule(const std::string& args) {
        const std::string index = Pactl("load-module " + args);
        EXPECT_FALSE(index.empty()) << args;
        if (!index.empty()) {
            m_modules.push_back(index);
        }
        return index;
    }

    // Waits for a fine estimate within tolerance of hz that arrived after now.
    bool WaitForPitch(double hz, double tolerance, std::chrono::milliseconds limit) {
        m_sink.events.clear();
        return WaitFor(
            [&] {
                const auto last = m_sink.Last(WM_TUNER_PITCH);
                return last && std::fabs(last->fine - hz) <= tolerance;
            },
            limit);
    }

    std::string m_savedDefault;
    std::vector<std::string> m_modules;
    test::EventSink m_sink;
    std::atomic<int> m_noise{10};
    std::unique_ptr<CSoundIn> m_soundIn;
};

TEST_F(SoundInServerTest, RecordsTheDefaultSource) {
    ASSERT_EQ(m_soundIn->Start(), 0);
    EXPECT_TRUE(WaitForPitch(440.0, 1.0, 3s))
        << "last fine estimate: "
        << (m_sink.Last(WM_TUNER_PITCH) ? m_sink.Last(WM_TUNER_PITCH)->fine : -1.0);
    EXPECT_EQ(OurRecordingSource(), SourceIndex("sine440"));
    m_soundIn->Stop();
    EXPECT_EQ(m_soundIn->Queued(), 0);
    // The server stream is closed behind Stop's back, so that Stop never
    // waits on the server; it is gone moments later.
    EXPECT_TRUE(WaitFor([] { return OurRecordingSource() == -1; }, 3s));
}

TEST_F(SoundInServerTest, ListsTheServerSourcesDefaultFirstMonitorsLast) {
    QStringList sources;
    ASSERT_TRUE(m_soundIn->GetInputSources(sources));
    ASSERT_FALSE(sources.isEmpty());
    EXPECT_EQ(sources.front(), "Line In 440");
    const auto line392 = sources.indexOf("Line In 392");
    const auto monitor = sources.indexOf("Monitor of Null Output");
    EXPECT_GT(line392, 0);
    EXPECT_GT(monitor, line392);

    // The mixer hears of the change from the server's event, within a second.
    Pactl("set-default-source orv_null.monitor");
    EXPECT_TRUE(WaitFor(
        [&] {
            sources.clear();
            return m_soundIn->GetInputSources(sources) && !sources.isEmpty() &&
                   sources.front() == "Monitor of Null Output";
        },
        1s))
        << sources.join(", ").toStdString();
}

TEST_F(SoundInServerTest, SelectingASourceMovesTheRunningCapture) {
    ASSERT_EQ(m_soundIn->Start(), 0);
    ASSERT_TRUE(WaitForPitch(440.0, 1.0, 3s));
    EXPECT_EQ(m_soundIn->SelectInputSource("Line In 392"), 1);
    // Only our own stream moves: the desktop's default input stays.
    EXPECT_EQ(Pactl("get-default-source"), "sine440");
    // Within a block of the move the new source is recorded; the fine
    // estimate follows once its eight-block history is mostly the new note.
    EXPECT_TRUE(WaitForPitch(392.0, 1.0, 2s));
    EXPECT_EQ(OurRecordingSource(), SourceIndex("sine392"));
    // A default changed elsewhere does not take the recording away.
    Pactl("set-default-source orv_null.monitor");
    EXPECT_TRUE(WaitForPitch(392.0, 1.0, 2s));
    EXPECT_EQ(OurRecordingSource(), SourceIndex("sine392"));
    // Stopped and started again, it comes back to the chosen source.
    m_soundIn->Stop();
    ASSERT_EQ(m_soundIn->Start(), 0);
    EXPECT_TRUE(WaitFor([] { return OurRecordingSource() == SourceIndex("sine392"); }, 1s));
}

TEST_F(SoundInServerTest, LevelChangesTheSourceVolume) {
    // Sent without waiting for the server: it has it moments later.
    const auto serverHas = [](const char* percent) {
        return WaitFor(
            [&] { return Pactl("get-source-volume sine392").find(percent) != std::string::npos; },
            1s);
    };
    EXPECT_EQ(m_soundIn->SetInputLevel("Line In 392", 50.0), 1);
    EXPECT_NEAR(m_soundIn->GetInputLevel("Line In 392"), 50.0, 0.01);
    EXPECT_TRUE(serverHas(" 50%")) << Pactl("get-source-volume sine392");
    // The other source keeps its volume.
    EXPECT_NEAR(m_soundIn->GetInputLevel("Line In 440"), 100.0, 0.01);
    EXPECT_EQ(m_soundIn->SetInputLevel("Line In 392", 100.0), 1);
    EXPECT_TRUE(serverHas(" 100%")) << Pactl("get-source-volume sine392");
    // A volume set elsewhere is read back within a second.
    Pactl("set-source-volume sine392 30%");
    EXPECT_TRUE(WaitFor(
        [&] { return std::abs(m_soundIn->GetInputLevel("Line In 392") - 30.0) < 0.01; }, 1s));
}

// The microphone loopback is muted while we run and plays again after us;
// one that was muted before we came stays muted.
TEST_F(SoundInServerTest, MutesTheMicrophoneLoopbackOnlyAndRestoresIt) {
    const std::string line = LoadModule("module-loopback source=sine392 sink=orv_null");
    ASSERT_FALSE(line.empty());
    // A loopback from a line input is no microphone monitoring: left alone.
    EXPECT_EQ(m_soundIn->MuteMicrophonePlayback(), 0);
    EXPECT_EQ(LoopbackMute(line), false);

    LoadModule("module-remap-source source_name=mic_sine master=sine392 "
               "\"source_properties='device.description=\\\"Mic Sine\\\" "
               "device.form_factor=microphone'\"");
    const std::string mic = LoadModule("module-loopback source=mic_sine sink=orv_null");
    ASSERT_FALSE(mic.empty());
    // The mixer hears of the new loopback from the server within a second.
    EXPECT_TRUE(WaitFor([&] { return m_soundIn->MuteMicrophonePlayback() == 1; }, 1s));
    EXPECT_EQ(LoopbackMute(mic), true);
    EXPECT_EQ(LoopbackMute(line), false);

    m_soundIn.reset();
    EXPECT_EQ(LoopbackMute(mic), false) << "the loopback we muted stays muted after us";

    // Muted by its owner before we start: ours to leave muted.
    Pactl("set-sink-input-mute " + SinkInputOf(mic) + " 1");
    m_soundIn = std::make_unique<CSoundIn>(1, 16, 8000, 1024);
    EXPECT_TRUE(WaitFor([&] { return m_soundIn->MuteMicrophonePlayback() == 1; }, 1s));
    m_soundIn.reset();
    EXPECT_EQ(LoopbackMute(mic), true);
}

TEST_F(SoundInServerTest, CaptureFollowsTheDefaultWhileItsSourceIsGoneAndReturns) {
    const std::string module =
        LoadModule("module-remap-source source_name=orv_gone master=sine392 "
                   "\"source_properties='device.description=\\\"Going 392\\\"'\"");
    ASSERT_FALSE(module.empty());
    ASSERT_EQ(m_soundIn->Start(), 0);
    ASSERT_EQ(m_soundIn->SelectInputSource("Going 392"), 1);
    ASSERT_TRUE(WaitForPitch(392.0, 1.0, 3s));

    Pactl("unload-module " + module);
    m_modules.pop_back();
    const int fallback = SourceIndex(Pactl("get-default-source"));
    EXPECT_TRUE(WaitFor([&] { return OurRecordingSource() == fallback; }, 2s));
    m_sink.events.clear();
    EXPECT_TRUE(WaitFor([&] { return m_sink.Count(WM_TUNER_WAVE) >= 3; }, 5s));
    EXPECT_TRUE(m_soundIn->IsRunning());
    EXPECT_EQ(m_soundIn->Queued(), 3);

    // Plugged back in: the recording returns to the source chosen.
    ASSERT_FALSE(LoadModule("module-remap-source source_name=orv_gone master=sine392 "
                            "\"source_properties='device.description=\\\"Going 392\\\"'\"")
                     .empty());
    EXPECT_TRUE(WaitFor([] { return OurRecordingSource() == SourceIndex("orv_gone"); }, 2s));
    EXPECT_TRUE(WaitForPitch(392.0, 1.0, 3s));
}

} // namespace
} // namespace orv
