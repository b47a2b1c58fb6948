// Kept apart from the capture tests: the tone's and the capture's device
// headers cannot share one file.
#include "MainWindowFixture.h"

#include "platform/AudioResult.h"
#include "platform/WaveOut.h"
#include "tone/SoundOut.h"

#include <QComboBox>

namespace orv::test {
namespace {

TEST_F(MainWindowTest, ToneButtonPlaysAndReportsARefusedOrMissingDevice) {
    CTunerDlg& dlg = Open();
    const QString refused = QStringLiteral(
        "Can't start sound output, please ensure no other applications are using it.");

    QTest::keyClick(&dlg, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_bToneOn, 1);
    EXPECT_TRUE(dlg.m_btnTone->IsOn());
    EXPECT_TRUE(dlg.m_pSoundOut->IsPlaying());
    // A new note reaches the tone: G# in octave 5.
    dlg.m_comboNote->setCurrentIndex(11);
    emit dlg.m_comboNote->activated(11);
    dlg.m_comboOctave->setCurrentIndex(5);
    emit dlg.m_comboOctave->activated(5);
    EXPECT_NEAR(dlg.m_pSoundOut->m_dFrequency.load(), 1661.22, 0.01);
    QTest::keyClick(&dlg, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_bToneOn, 0);
    EXPECT_FALSE(dlg.m_pSoundOut->IsPlaying());

    SetWaveOutFactoryForTest([](std::unique_ptr<IWaveOutDevice>&, const AudioFormat&, WaveOutDone) {
        SetLastAudioError("device busy: held by another program");
        return static_cast<int>(kAudioAllocated);
    });
    {
        MessageBoxWatcher boxes;
        dlg.m_btnTone->click();
        EXPECT_EQ(boxes.Texts(), QStringList{refused});
        // The backend's reason rides along behind the details button.
        EXPECT_EQ(boxes.Details(),
                  QStringList{QStringLiteral("device busy: held by another program")});
        EXPECT_EQ(dlg.m_bToneOn, 0);
        EXPECT_FALSE(dlg.m_btnTone->IsOn());
    }
    SetWaveOutFactoryForTest({});

    dlg.m_pSoundOut.reset();
    {
        MessageBoxWatcher boxes;
        dlg.m_btnTone->click();
        EXPECT_EQ(boxes.Texts(), QStringList{refused});
        EXPECT_EQ(dlg.m_bToneOn, 0);
        EXPECT_FALSE(dlg.m_btnTone->IsOn());
    }
}

} // namespace
} // namespace orv::test
