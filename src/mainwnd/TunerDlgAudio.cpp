// The main window's side of the tone generator and the metronome.
#include "mainwnd/TunerDlg.h"

#include "platform/AudioResult.h"
#include "platform/Desktop.h"
#include "tone/SoundOut.h"

#include <QComboBox>

#include <algorithm>
#include <new>

namespace orv {

void SoundOutDeleter::operator()(CSoundOut* p) const {
    delete p;
}

// The tone object is created with a non-throwing new, so running out of memory leaves m_pSoundOut
// null rather than throwing. The stored tone level is pushed to it straight away, so the first
// start plays at the saved percentage.
void CTunerDlg::CreateTone() {
    // Without a tone object the tone commands say the output cannot start.
    m_pSoundOut.reset(new (std::nothrow) CSoundOut());
    if (m_pSoundOut) {
        m_pSoundOut->SetLevel(m_nToneLevel);
    }
}

void CTunerDlg::OnToneStartStop() {
    const QString refused = QStringLiteral(
        "Can't start sound output, please ensure no other applications are using it.");
    if (!m_pSoundOut) {
        // No tone object could be made: nothing can play.
        m_bToneOn = 0;
        m_btnTone->SetState(0, 0);
        AppMessageBox(refused, MessageIcon::Exclamation, this);
        return;
    }
    // While the sound server is away, this only flips m_bResumeTone and shows the button off.
    // Nothing is started and m_bToneOn stays as it was.
    if (ToggleWhileServerLost(m_bResumeTone, m_btnTone)) {
        return;
    }
    // The state is flipped and shown before the start is tried, so the button reflects the request
    // at once. A failed start below puts both back to off.
    m_bToneOn = m_bToneOn != 0 ? 0 : 1;
    m_btnTone->SetState(m_bToneOn, 1);
    if (m_bToneOn == 0) {
        m_pSoundOut->Stop();
        return;
    }
    // For the tone object, a Start result of 0 means it could not start. The platform's last audio
    // error is then added to the message box.
    if (m_pSoundOut->Start() == 0) {
        AppMessageBox(refused, MessageIcon::Exclamation, this,
                      QString::fromStdString(LastAudioError()));
        m_bToneOn = 0;
        m_btnTone->SetState(0, 0);
    }
}

void CTunerDlg::OnToneNoteChange() {
    UpdateData(true);
    RelabelToneOctaves();
    // An index of -1, from a list with no selection, is skipped so the frequency lookup never gets
    // a negative note or octave. The octave index is offset by kToneOctaveLow, so index 4 plays
    // octave 4.
    if (m_pSoundOut && m_nNoteIndex >= 0 && m_nOctaveIndex >= 0) {
        m_pSoundOut->SetFrequency(ToneFrequency(m_nNoteIndex, kToneOctaveLow + m_nOctaveIndex));
    }
}

void CTunerDlg::RestartMetronomeIfRunning() {
    // A nonzero timer id means the metronome is running. Starting it again makes a new tempo or
    // time signature take effect immediately.
    if (m_metronome.TimerID() != 0) {
        m_metronome.Start(m_nMetroTempo, m_nMetroD, &m_metroShared);
    }
}

void CTunerDlg::OnMetronomeStartStop() {
    if (ToggleWhileServerLost(m_bResumeMetronome, m_btnMetronome)) {
        return;
    }
    if (m_metronome.TimerID() != 0) {
        m_metronome.Stop();
    } else {
        m_metronome.Start(m_nMetroTempo, m_nMetroD, &m_metroShared);
    }
    // The button is read back from the timer id rather than from the branch taken, so a start that
    // failed shows as off.
    m_btnMetronome->SetState(m_metronome.TimerID() != 0 ? 1 : 0, 1);
    ShowMetronomeBeats();
}

void CTunerDlg::OnTempoScroll(int position) {
    m_nMetroTempo = position;
    RestartMetronomeIfRunning();
    SetTempoText();
}

void CTunerDlg::OnBeatsDeltaPos(int delta) {
    // A negative delta adds a beat and a positive one removes a beat. With N = 4, a delta of -1
    // gives 5, and the result is clamped to 2..20.
    const int n = m_metroShared.m_nMetroN.load() + (delta < 0 ? 1 : -1);
    m_metroShared.m_nMetroN = std::clamp(n, 2, 20);
    RestartMetronomeIfRunning();
    SetTimeSigText();
}

void CTunerDlg::OnDenominatorDeltaPos(int delta) {
    // A negative delta doubles the denominator and a positive one halves it. From 4 this gives 8
    // or 2, while 8 doubled (16) clamps back to 8 and 2 halved (1) clamps back to 2.
    const int d = delta < 0 ? m_nMetroD * 2 : m_nMetroD / 2;
    m_nMetroD = std::clamp(d, 2, 8);
    RestartMetronomeIfRunning();
    SetTimeSigText();
}

void CTunerDlg::SetTempoText() {
    m_textTempo->SetText(QStringLiteral("Tempo=%1").arg(m_nMetroTempo));
}

void CTunerDlg::SetTimeSigText() {
    m_textTimeSig->SetText(
        QStringLiteral("%1 / %2").arg(m_metroShared.m_nMetroN.load()).arg(m_nMetroD));
}

} // namespace orv
