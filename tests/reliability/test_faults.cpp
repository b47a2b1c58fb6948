#include "PrivateServer.h"
#include "Probe.h"
#include "common/TestSupport.h"
#include "mainwnd/TunerDlg.h"
#include "platform/SoundPlayer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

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

// The server goes away under the running tuner, tone and metronome: the
// window lives on, and each function works again once the server is back and
// the user switches it off and on.
TEST_F(Fault, ServerStoppedWhileEverythingRunsAndBackAgain) {
    Open();
    ASSERT_TRUE(Hears(440.0, 3s));
    m_dlg->OnToneStartStop();
    m_dlg->OnMetronomeStartStop();
    ASSERT_EQ(m_dlg->m_bToneOn, 1);
    ASSERT_NE(m_dlg->m_metronome.TimerID(), 0U);

    MessageBoxWatcher watcher;
    m_server.Stop();
    QTest::qWait(1500);
    EXPECT_TRUE(m_dlg->isVisible());
    // No message repeats itself block after block.
    EXPECT_LE(watcher.Texts().size(), 2) << watcher.Texts().join(" | ").toStdString();

    ASSERT_TRUE(m_server.Start());
    m_dlg->OnTunerOnOff();
    m_dlg->OnTunerOnOff();
    EXPECT_TRUE(Hears(440.0, 5s)) << "tuner did not come back";
    m_dlg->OnToneStartStop();
    if (m_dlg->m_bToneOn == 0) {
        m_dlg->OnToneStartStop();
    }
    EXPECT_EQ(m_dlg->m_bToneOn, 1);
    m_dlg->OnMetronomeStartStop();
    if (m_dlg->m_metronome.TimerID() == 0) {
        m_dlg->OnMetronomeStartStop();
    }
    EXPECT_NE(m_dlg->m_metronome.TimerID(), 0U);
    QTest::qWait(300);
}

// The source being recorded is unloaded: the capture follows the server's
// new default without the tuner being touched.
TEST_F(Fault, RecordedSourceRemovedMidCapture) {
    QString id;
    ASSERT_EQ(m_server.Pactl(
                  "load-module module-sine-source source_name=extra frequency=330 rate=8000", &id),
              0);
    Open();
    const int index = m_dlg->m_comboSource->findText(QStringLiteral("Sine source at 330 Hz"));
    ASSERT_GE(index, 0);
    m_dlg->m_comboSource->setCurrentIndex(index);
    m_dlg->OnSourceChange();
    ASSERT_TRUE(Hears(330.0, 3s));

    ASSERT_EQ(m_server.Pactl("unload-module " + id.trimmed()), 0);
    ASSERT_EQ(m_server.Pactl("set-default-source sine440"), 0);
    EXPECT_TRUE(Hears(440.0, 5s));
    EXPECT_TRUE(m_dlg->isVisible());
}

// The sink the tone plays into disappears; the window survives and the tone
// plays again after the user switches it off and on.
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
    m_dlg->OnToneStartStop();
    EXPECT_EQ(m_dlg->m_bToneOn, 1);
    QString inputs;
    m_server.Pactl("list short sink-inputs", &inputs);
    // The server's own loopbacks aside, a client stream plays again.
    EXPECT_TRUE(inputs.contains(QStringLiteral("protocol-native")))
        << "nothing plays after the restart";
}

// The settings folder cannot be written any more when the window closes: the
// close completes and the file keeps what it held.
TEST_F(Fault, SettingsFolderBecomesReadOnly) {
    Open();
    m_dlg->OnClose();
    const QByteArray before = ReadBytes(m_strSettings);
    ASSERT_FALSE(before.isEmpty());
    m_probe.reset();
    m_dlg.reset();

    Open();
    m_dlg->CycleNeedleRange();
    // Root ignores permission bits; the immutable flag binds it too.
    const QString folder = m_dir.path();
    const bool immutable = RunCommand(("chattr +i " + folder + " 2>/dev/null").toStdString()) == 0;
    if (!immutable) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    m_dlg->OnClose();
    EXPECT_TRUE(m_dlg->Closed());
    const QByteArray after = ReadBytes(m_strSettings);
    if (immutable) {
        RunCommand(("chattr -i " + folder).toStdString());
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!immutable && geteuid() == 0) {
        GTEST_SKIP() << "no way to make the folder read-only for root here";
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "a temporary file was left behind";
}

// The metronome's sound file turns into garbage while beats play: the beats go
// on with the default sound.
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
    QTest::qWait(1500);
    const SoundPlayerStats after = GetSoundPlayerStats();
    EXPECT_GT(after.defaults, before.defaults)
        << "the garbage file was not replaced by the default sound";
    EXPECT_NE(m_dlg->m_metronome.TimerID(), 0U);
    EXPECT_TRUE(m_dlg->isVisible());
}

} // namespace
} // namespace orv::test
