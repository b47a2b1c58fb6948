#include "PrivateServer.h"
#include "Probe.h"
#include "common/ReadOnlyFolder.h"
#include "common/TestSupport.h"
#include "display/OnOffButton.h"
#include "mainwnd/TunerDlg.h"
#include "platform/SoundPlayer.h"
#include "tone/MonitorRecorder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace orv::test {
namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window on a server of the test's own, tuner on the 440 Hz line.
class Fault : public ::testing::Test {
protected:
    void SetUp() override {
        if (PulseServer().empty()) {
            GTEST_SKIP() << "needs pulseaudio (the suite's server is not running)";
        }
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_dir.isValid());
        m_strSettings =
            OwnSettings(m_dir.path(), "[Orvandel]\nAudioSourceStr=Line In 440\nMetroTempo=240\n");
        ASSERT_FALSE(m_strSettings.isEmpty());
    }

    void TearDown() override {
        if (m_dlg) {
            m_dlg->OnClose();
            m_probe.reset();
            m_dlg.reset();
        }
    }

    void Open() {
        m_dlg = std::make_unique<CTunerDlg>(nullptr, m_strSettings);
        ASSERT_TRUE(m_dlg->OnInitDialog());
        m_dlg->show();
        m_probe = std::make_unique<PitchProbe>(m_dlg.get());
    }

    bool Hears(double hz, std::chrono::milliseconds within) {
        m_probe->Reset();
        return WaitFor([&] { return m_probe->Near(hz, 1.5); }, within);
    }

    PrivateServer m_server;
    QTemporaryDir m_dir;
    QString m_strSettings;
    std::unique_ptr<CTunerDlg> m_dlg;
    std::unique_ptr<PitchProbe> m_probe;
};

// Lines written to stderr while it lives, Qt's notes about the offscreen
// platform aside.
class StderrLines {
public:
    StderrLines() {
        std::fflush(stderr);
        m_saved = dup(2);
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr")));
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrLines() { Restore(); }
    StderrLines(const StderrLines&) = delete;
    StderrLines& operator=(const StderrLines&) = delete;

    QStringList Take() {
        Restore();
        QStringList lines =
            QString::fromLocal8Bit(ReadBytes(m_dir.filePath(QStringLiteral("stderr"))))
                .split('\n', Qt::SkipEmptyParts);
        // The output library announces realtime scheduling once for each stream
        // it opens (the tone and the beats reopen theirs on the return); that
        // is no report of trouble.
        lines.removeIf([](const QString& l) {
            return l.contains(QStringLiteral("propagateSize")) ||
                   l == QStringLiteral("RtAudio pulse: running realtime scheduling");
        });
        return lines;
    }

private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
        }
    }
    QTemporaryDir m_dir;
    int m_saved = -1;
};

// Energy of x at hz against its energy a semitone either side.
double ToneContrast(const std::vector<int16_t>& x, double hz) {
    const auto power = [&](double f) {
        double re = 0.0;
        double im = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double phase = 2.0 * M_PI * f * static_cast<double>(i) / MonitorRecorder::kRate;
            re += x[i] * std::cos(phase);
            im += x[i] * std::sin(phase);
        }
        return re * re + im * im;
    };
    return power(hz) / (power(hz * 0.944) + power(hz * 1.059) + 1.0);
}

// Whether a switch, as painted, shows its block for `on`: green at the left
// for on, red at the right for off, and none of the other colour.
::testing::AssertionResult SwitchShows(COnOffButton* button, bool on) {
    const QImage img = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb want = on ? qRgb(0, 128, 0) : qRgb(128, 0, 0);
    const QRgb other = on ? qRgb(128, 0, 0) : qRgb(0, 128, 0);
    const QRect block = COnOffButton::BlockRect(Rect{0, 0, img.width(), img.height()}, on)
                            .ToQRect()
                            .adjusted(1, 1, -2, -2);
    int inBlock = 0;
    int stray = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            inBlock += block.contains(x, y) && img.pixel(x, y) == want ? 1 : 0;
            stray += img.pixel(x, y) == other ? 1 : 0;
        }
    }
    if (block.isEmpty() || inBlock != block.width() * block.height() || stray != 0) {
        return ::testing::AssertionFailure()
               << "the switch does not show " << (on ? "On" : "Off") << ": " << inBlock << " of "
               << block.width() * block.height() << " block pixels, " << stray
               << " of the other colour";
    }
    return ::testing::AssertionSuccess();
}

// The server goes away under the running tuner, tone and metronome: the
// lamps go out, one line says why, no stale note stays, and once the server
// is back every function resumes by itself, the tuner on the source picked.
TEST_F(Fault, ServerStoppedWhileEverythingRunsAndBackAgain) {
    Open();
    ASSERT_TRUE(Hears(440.0, 3s));
    m_dlg->OnToneStartStop();
    m_dlg->OnMetronomeStartStop();
    ASSERT_EQ(m_dlg->m_bToneOn, 1);
    ASSERT_NE(m_dlg->m_metronome.TimerID(), 0U);
    ASSERT_NE(m_dlg->m_noteDisplay->Read().note, -1);

    MessageBoxWatcher watcher;
    StderrLines stderrLines;
    m_server.Stop();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->ServerLost(); }, 1s));
    EXPECT_TRUE(m_dlg->windowTitle().contains(QStringLiteral("sound server lost")))
        << m_dlg->windowTitle().toStdString();
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTunerOn, false));
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTone, false));
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnMetronome, false));
    m_dlg->UpdateMenuTexts();
    EXPECT_TRUE(m_dlg->TunerAction()->text().startsWith(QStringLiteral("&On")));
    EXPECT_TRUE(m_dlg->MetronomeAction()->text().startsWith(QStringLiteral("&Start")));
    EXPECT_EQ(m_dlg->m_noteDisplay->Read().note, -1) << "a stale note stays on show";
    QTest::qWait(2500); // long enough for any retry to repeat itself
    EXPECT_TRUE(m_dlg->isVisible());

    ASSERT_TRUE(m_server.Start());
    EXPECT_TRUE(WaitFor(
        [&] {
            return !m_dlg->ServerLost() && m_dlg->m_bTunerOn != 0 && m_dlg->m_bToneOn != 0 &&
                   m_dlg->m_metronome.TimerID() != 0;
        },
        3s))
        << "not every function came back by itself";
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Orvandel"));
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTunerOn, true));
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTone, true));
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnMetronome, true));
    const QStringList lines = stderrLines.Take();
    EXPECT_LE(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(watcher.Texts().isEmpty()) << watcher.Texts().join(" | ").toStdString();
    EXPECT_TRUE(Hears(440.0, 3s)) << "the tuner did not come back";
    EXPECT_EQ(m_dlg->m_comboSource->currentText(), QStringLiteral("Line In 440"));

    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    QTest::qWait(1000);
    const std::vector<int16_t> both = recorder.Stop();
    EXPECT_GT(ToneContrast(both, 659.24), 20.0) << "the tone is not heard";
    m_dlg->OnToneStartStop();
    MonitorRecorder beatRecorder;
    ASSERT_TRUE(beatRecorder.Start());
    QTest::qWait(1200);
    const std::vector<int16_t> beats = beatRecorder.Stop();
    EXPECT_GE(Onsets(beats, 2000, 2000).size(), 2U) << "the beats are not heard";
}

// What the desktop's mixer shows stays as it was: picking a source moves
// only our recording, a loopback from a microphone is muted only while we
// run, and the level slider follows a volume set elsewhere.
TEST_F(Fault, DesktopLeftAsFound) {
    ASSERT_EQ(m_server.Pactl("load-module module-remap-source source_name=mic_sine master=sine392 "
                             "\"source_properties='device.description=\\\"Mic Sine\\\" "
                             "device.form_factor=microphone'\""),
              0);
    QString loop;
    ASSERT_EQ(m_server.Pactl("load-module module-loopback source=mic_sine sink=orv_null", &loop),
              0);
    const auto muted = [&] {
        QString inputs;
        m_server.Pactl("list sink-inputs", &inputs);
        const qsizetype at = inputs.indexOf(QStringLiteral("Owner Module: ") + loop.trimmed());
        const qsizetype start = inputs.lastIndexOf(QStringLiteral("Sink Input #"), at);
        const qsizetype mute = inputs.indexOf(QStringLiteral("Mute: "), start);
        return at >= 0 && start >= 0 && inputs.mid(mute, 9) == QStringLiteral("Mute: yes");
    };
    Open();
    EXPECT_TRUE(muted()) << "the microphone is heard through the speakers";

    const int index = m_dlg->m_comboSource->findText(QStringLiteral("Line In 392"));
    ASSERT_GE(index, 0);
    m_dlg->m_comboSource->setCurrentIndex(index);
    m_dlg->OnSourceChange();
    EXPECT_TRUE(Hears(392.0, 3s));
    QString source;
    m_server.Pactl("get-default-source", &source);
    EXPECT_EQ(source.trimmed(), QStringLiteral("sine440"));
    EXPECT_EQ(m_dlg->m_comboSource->toolTip(), QStringLiteral("Line In 392"));

    ASSERT_EQ(m_server.Pactl("set-source-volume sine392 30%"), 0);
    EXPECT_TRUE(WaitFor([&] { return m_dlg->m_sliderLevel->value() == 70; }, 1s))
        << "slider at " << m_dlg->m_sliderLevel->value();

    m_dlg->OnClose();
    EXPECT_FALSE(muted()) << "the microphone loopback stays muted after us";
}

// Sources come and go while the window runs: the list follows within a
// second, the pick is kept, and the recording leaves a source that goes and
// returns to it when it is back.
TEST_F(Fault, SourcesComeAndGo) {
    Open();
    QString id;
    ASSERT_EQ(m_server.Pactl(
                  "load-module module-sine-source source_name=extra frequency=330 rate=8000", &id),
              0);
    const QString name = QStringLiteral("Sine source at 330 Hz");
    EXPECT_TRUE(WaitFor([&] { return m_dlg->m_comboSource->findText(name) >= 0; }, 1s))
        << "a new source is not listed";
    // Wide enough to show the name whole.
    EXPECT_GE(m_dlg->m_comboSource->view()->minimumWidth(),
              m_dlg->m_comboSource->view()->fontMetrics().horizontalAdvance(name));
    m_dlg->m_comboSource->setCurrentIndex(m_dlg->m_comboSource->findText(name));
    m_dlg->OnSourceChange();
    ASSERT_TRUE(Hears(330.0, 3s));

    ASSERT_EQ(m_server.Pactl("unload-module " + id.trimmed()), 0);
    EXPECT_TRUE(WaitFor([&] { return m_dlg->m_comboSource->findText(name) < 0; }, 1s))
        << "a source gone stays listed";
    EXPECT_TRUE(Hears(440.0, 5s)) << "the recording did not fall back to the default";
    EXPECT_EQ(m_dlg->m_strAudioSource, name);

    ASSERT_EQ(m_server.Pactl(
                  "load-module module-sine-source source_name=extra frequency=330 rate=8000", &id),
              0);
    EXPECT_TRUE(WaitFor([&] { return m_dlg->m_comboSource->currentText() == name; }, 1s))
        << "the pick is not shown again";
    EXPECT_TRUE(Hears(330.0, 5s)) << "the recording did not return to the source picked";
    EXPECT_TRUE(m_dlg->isVisible());
}

// The sink the tone plays into disappears; the window survives and the tone
// is heard again, from the output the server now uses, after the user
// switches it off and on.
TEST_F(Fault, OutputSinkRemovedWhileTonePlays) {
    QString id;
    ASSERT_EQ(m_server.Pactl("load-module module-null-sink sink_name=extra_out", &id), 0);
    ASSERT_EQ(m_server.Pactl("set-default-sink extra_out"), 0);
    Open();
    MessageBoxWatcher watcher;
    m_dlg->OnToneStartStop();
    ASSERT_EQ(m_dlg->m_bToneOn, 1);
    QTest::qWait(400);
    ASSERT_EQ(m_server.Pactl("unload-module " + id.trimmed()), 0);
    QTest::qWait(800);
    EXPECT_TRUE(m_dlg->isVisible());
    m_dlg->OnToneStartStop();
    EXPECT_EQ(m_dlg->m_bToneOn, 0);
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTone, false));
    QString sink;
    ASSERT_EQ(m_server.Pactl("get-default-sink", &sink), 0);
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start(sink.trimmed().toStdString() + ".monitor")) << sink.toStdString();
    m_dlg->OnToneStartStop();
    EXPECT_EQ(m_dlg->m_bToneOn, 1);
    EXPECT_TRUE(SwitchShows(m_dlg->m_btnTone, true));
    QTest::qWait(1000);
    const std::vector<int16_t> x = recorder.Stop();
    EXPECT_GT(ToneContrast(x, 659.24), 20.0) << "the tone is not heard after the restart";
    EXPECT_TRUE(watcher.Texts().isEmpty()) << watcher.Texts().join(" | ").toStdString();
}

// The settings folder cannot be written any more when the window closes: the
// close completes and the file keeps what it held.
TEST_F(Fault, SettingsFolderBecomesReadOnly) {
    const QByteArray before = ReadBytes(m_strSettings);
    ASSERT_FALSE(before.isEmpty());
    Open();
    m_dlg->CycleNeedleRange();
    const QString folder = m_dir.path();
    ReadOnlyFolder readOnly(folder);
    if (!readOnly.Active()) {
        GTEST_SKIP() << "the folder cannot be made read-only here";
    }
    m_dlg->OnClose();
    EXPECT_TRUE(m_dlg->Closed());
    const QByteArray after = ReadBytes(m_strSettings);
    readOnly.Release();
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "a temporary file was left behind";
}

// The metronome's sound file turns into garbage while beats play: the beats go
// on, heard as the default sound (a 150 ms beep at 880 Hz) in place of the
// click.
TEST_F(Fault, MetronomeSoundReplacedByGarbageWhileBeating) {
    const QString sound = m_dir.filePath(QStringLiteral("beat.wav"));
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(std::getenv("ORV_SOURCE_DIR")) +
                                QStringLiteral("/res/beside/met1.wav"),
                            sound));
    Open();
    m_dlg->m_metroShared.SetSounds(sound, sound);
    m_dlg->OnMetronomeStartStop();
    ASSERT_NE(m_dlg->m_metronome.TimerID(), 0U);
    QTest::qWait(700);
    const SoundPlayerStats before = GetSoundPlayerStats();
    {
        QFile f(sound);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(3000, '\x5a'));
    }
    // The cache notices a newer file by its time stamp, which has whole-second
    // resolution on some file systems.
    QFile(sound).setFileTime(QDateTime::currentDateTime().addSecs(5),
                             QFileDevice::FileModificationTime);
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start());
    QTest::qWait(1500);
    const std::vector<int16_t> x = recorder.Stop();
    const SoundPlayerStats after = GetSoundPlayerStats();
    EXPECT_GT(after.defaults, before.defaults);
    EXPECT_NE(m_dlg->m_metronome.TimerID(), 0U);
    EXPECT_TRUE(m_dlg->isVisible());
    // The cache may take a beat or two to notice; the last whole beats heard
    // are beeps. Beats are 250 ms apart at the tempo set.
    std::vector<size_t> whole;
    for (size_t onset : Onsets(x, 2000, 882)) {
        if (onset + 6000 <= x.size()) {
            whole.push_back(onset);
        }
    }
    ASSERT_GE(whole.size(), 3U) << "the beats are not heard";
    for (size_t i = whole.size() - 2; i < whole.size(); ++i) {
        const size_t at = whole[i];
        EXPECT_NEAR(ZeroCrossingFrequency(x, at + 441, at + 5000), 880.0, 2.0) << "beat " << i;
        EXPECT_GT(PeakAbs(x, at + 5000, at + 6000), 2000) << "beat " << i << " is no 150 ms beep";
    }
}

} // namespace
} // namespace orv::test
