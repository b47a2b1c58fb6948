// The main window's side of the tuner: the capture object, the recording
// source and its level, the noise filter.
#include "mainwnd/TunerDlg.h"

#include "capture/SoundIn.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <new>

namespace orv {

void SoundInDeleter::operator()(CSoundIn* p) const {
    delete p;
}

bool CTunerDlg::CreateCapture() {
    m_pSoundIn.reset(new (std::nothrow) CSoundIn(1, 16, 8000, 1024));
    if (!m_pSoundIn) {
        return false;
    }
    m_pSoundIn->SetOwner(this, &m_nNoiseFilter);
    m_pSoundIn->SetPitchMethodSource(&m_nPitchMethod);

    QStringList sources;
    if (m_pSoundIn->GetInputSources(sources)) {
        FillSourceList(sources);
        for (const QString& name : sources) {
            // Microphones would pick up the room rather than the instrument.
            if (m_strAudioSource.isEmpty() && !name.startsWith(QStringLiteral("Mic"))) {
                m_strAudioSource = name;
            }
        }
    }
    UpdateData(false);
    m_comboSource->setToolTip(m_comboSource->currentText());
    m_pSoundIn->SelectInputSource(m_strAudioSource);
    m_pSoundIn->MuteMicrophonePlayback();
    return true;
}

int CTunerDlg::StartCapture() {
    return m_pSoundIn ? m_pSoundIn->Start() : -1;
}

void CTunerDlg::RefreshInputLevel() {
    const double level = m_pSoundIn ? m_pSoundIn->GetInputLevel(m_strAudioSource) : 100.0;
    // Placing the thumb is not a move by the user: nothing is written back.
    const QSignalBlocker block(m_sliderLevel);
    // The fraction goes after the subtraction: 37.6 % sits at 62, not 63, so
    // reading a level back does not move the thumb a step.
    const double position = std::isfinite(level) ? std::clamp(100.0 - level, 0.0, 100.0) : 0.0;
    m_sliderLevel->setValue(static_cast<int>(position));
    m_sliderLevel->repaint();
    m_dShownLevel = level;
}

void CTunerDlg::OnTunerOnOff() {
    if (ToggleWhileServerLost(m_bResumeTuner, m_btnTunerOn)) {
        return;
    }
    m_bTunerOn = m_bTunerOn != 0 ? 0 : 1;
    if (m_pSoundIn) {
        // A failed restart shows nothing; toggling again retries.
        if (m_bTunerOn != 0) {
            m_pSoundIn->StartInBackground();
        } else {
            m_pSoundIn->Stop();
        }
    }
    m_btnTunerOn->SetState(m_bTunerOn.load(), 1);
}

void CTunerDlg::OnSourceChange() {
    UpdateData(true);
    m_comboSource->setToolTip(m_comboSource->currentText());
    if (m_bServerLost) {
        return; // recorded from once the server is back
    }
    if (m_pSoundIn) {
        m_pSoundIn->SelectInputSource(m_strAudioSource);
    }
    RefreshInputLevel();
}

void CTunerDlg::OnLevelScroll(int position) {
    if (m_pSoundIn) {
        m_pSoundIn->SetInputLevel(m_strAudioSource, static_cast<double>(100 - position));
        m_dShownLevel = static_cast<double>(100 - position);
    }
}

void CTunerDlg::OnNoiseScroll(int position) {
    m_nNoiseFilter = 50 - position;
}

} // namespace orv
