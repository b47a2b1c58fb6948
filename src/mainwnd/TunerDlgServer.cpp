// The main window living with the sound server: a source list kept up to
// date, a level slider that follows changes made elsewhere, and every
// function brought back by itself after the server went away.
#include "mainwnd/TunerDlg.h"

#include "capture/SoundIn.h"
#include "platform/Mixer.h"
#include "tone/SoundOut.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {
namespace {

// Often enough that a change shows within a second and a returning server
// is used within three.
constexpr int kWatchMs = 200;
constexpr int kRetryTicks = 1000 / kWatchMs;

QString LostTitle() {
    return QStringLiteral("Orvandel - sound server lost, waiting for it to return");
}

} // namespace

void CTunerDlg::StartServerWatch() {
    if (m_serverWatch == nullptr) {
        m_serverWatch = new QTimer(this);
        connect(m_serverWatch, &QTimer::timeout, this, &CTunerDlg::OnServerWatch);
    }
    m_nMixerGeneration = MixerGeneration();
    m_bServerSeen = MixerServerUp();
    m_serverWatch->start(kWatchMs);
}

void CTunerDlg::OnServerWatch() {
    if (m_bClosed) {
        return;
    }
    const bool up = MixerServerUp();
    if (up) {
        m_bServerSeen = true;
    }
    if (!up && m_bServerSeen && !m_bServerLost) {
        OnServerLost();
    } else if (up && m_bServerLost) {
        OnServerBack();
    }
    // A start that failed right after the return is tried again, once a second.
    if (up && !m_bServerLost && HasResumePending() && ++m_nResumeTicks % kRetryTicks == 0) {
        ResumeStopped();
    }
    const unsigned generation = MixerGeneration();
    if (up && generation != m_nMixerGeneration) {
        m_nMixerGeneration = generation;
        RefreshSourceList();
        FollowInputLevel();
    }
}

bool CTunerDlg::HasResumePending() const {
    return m_bResumeTuner || m_bResumeTone || m_bResumeMetronome;
}

void CTunerDlg::OnServerLost() {
    m_bServerLost = true;
    std::fputs("orvandel: the sound server went away; waiting for it to return\n", stderr);
    setWindowTitle(LostTitle());

    m_bResumeTuner = m_bResumeTuner || m_bTunerOn != 0;
    if (m_bTunerOn != 0) {
        m_bTunerOn = 0;
        if (m_pSoundIn) {
            m_pSoundIn->Stop();
        }
    }
    m_btnTunerOn->SetState(0, 0);
    // What was measured before is no reading of now.
    m_noteDisplay->SetFrequencies(0.0, 0.0);

    m_bResumeTone = m_bResumeTone || m_bToneOn != 0;
    if (m_bToneOn != 0) {
        m_bToneOn = 0;
        if (m_pSoundOut) {
            m_pSoundOut->Stop();
        }
    }
    m_btnTone->SetState(0, 0);

    m_bResumeMetronome = m_bResumeMetronome || m_metronome.TimerID() != 0;
    m_metronome.Stop();
    m_btnMetronome->SetState(0, 0);
    UpdateMenuTexts();
}

void CTunerDlg::OnServerBack() {
    m_bServerLost = false;
    std::fputs("orvandel: the sound server is back\n", stderr);
    setWindowTitle(QStringLiteral("Orvandel"));
    RefreshSourceList();
    if (m_pSoundIn) {
        m_pSoundIn->SelectInputSource(m_strAudioSource);
    }
    FollowInputLevel();
    ResumeStopped();
}

void CTunerDlg::ResumeStopped() {
    if (m_bResumeTuner && m_pSoundIn && m_pSoundIn->Start() == 0) {
        m_bResumeTuner = false;
        m_bTunerOn = 1;
        m_btnTunerOn->SetState(1, 0);
    }
    if (m_bResumeTone && m_pSoundOut && m_pSoundOut->Start() != 0) {
        m_bResumeTone = false;
        m_bToneOn = 1;
        m_btnTone->SetState(1, 0);
    }
    if (m_bResumeMetronome) {
        m_metronome.Start(m_nMetroTempo, m_nMetroD, &m_metroShared);
        if (m_metronome.TimerID() != 0) {
            m_bResumeMetronome = false;
            m_btnMetronome->SetState(1, 0);
        }
    }
    UpdateMenuTexts();
}

bool CTunerDlg::ToggleWhileServerLost(bool& resume, COnOffButton* button) {
    if (!m_bServerLost) {
        return false;
    }
    // Nothing can start now; the wish is kept for the server's return.
    resume = !resume;
    button->SetState(0, 1);
    return true;
}

void CTunerDlg::FillSourceList(const QStringList& sources) {
    const QSignalBlocker block(m_comboSource);
    m_comboSource->clear();
    for (const QString& name : sources) {
        // The list is sorted without regard to case.
        int at = 0;
        while (at < m_comboSource->count() &&
               QString::compare(m_comboSource->itemText(at), name, Qt::CaseInsensitive) <= 0) {
            ++at;
        }
        m_comboSource->insertItem(at, name);
    }
    // The open list shows every name whole, however narrow the box.
    const QFontMetrics metrics(m_comboSource->view()->font());
    int widest = 0;
    for (const QString& name : sources) {
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    m_comboSource->view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth() +
                                           m_comboSource->view()->frameWidth() * 2 + 16);
    ShowChosenSource();
}

void CTunerDlg::ShowChosenSource() {
    const QSignalBlocker block(m_comboSource);
    // A source that is gone shows no selection, and is chosen again on return.
    m_comboSource->setCurrentIndex(
        m_strAudioSource.isEmpty() ? -1 : m_comboSource->findText(m_strAudioSource));
    m_comboSource->setToolTip(m_comboSource->currentText());
}

void CTunerDlg::RefreshSourceList() {
    if (!m_pSoundIn) {
        return;
    }
    QStringList sources;
    if (!m_pSoundIn->GetInputSources(sources)) {
        return;
    }
    QStringList shown;
    for (int i = 0; i < m_comboSource->count(); ++i) {
        shown.append(m_comboSource->itemText(i));
    }
    QStringList sorted = sources;
    sorted.sort(Qt::CaseInsensitive);
    QStringList shownSorted = shown;
    shownSorted.sort(Qt::CaseInsensitive);
    if (sorted != shownSorted) {
        FillSourceList(sources);
    } else {
        ShowChosenSource();
    }
}

void CTunerDlg::FollowInputLevel() {
    if (!m_pSoundIn || m_sliderLevel->isSliderDown()) {
        return;
    }
    const double level = m_pSoundIn->GetInputLevel(m_strAudioSource);
    // Our own writes come back rounded; only a change made elsewhere moves the thumb.
    if (std::abs(level - m_dShownLevel) < 0.5) {
        return;
    }
    m_dShownLevel = level;
    const QSignalBlocker block(m_sliderLevel);
    m_sliderLevel->setValue(100 - static_cast<int>(std::lround(level)));
    m_sliderLevel->update();
}

} // namespace orv
