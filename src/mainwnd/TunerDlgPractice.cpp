// The main window's practice aids: the visible beat, tap tempo, a typed
// tempo, the tone's level and its octave list.
#include "mainwnd/TunerDlg.h"

#include "dialogs/TempoDialog.h"
#include "platform/DialogUnits.h"
#include "tone/SoundOut.h"

#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace orv {

namespace {

// Runs an action for a left click on a control that has no click of its own.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_action;
};

// One notch of the wheel moves a slider by one step (the platform's default
// scrolls several lines a notch).
class WheelStepFilter : public QObject {
public:
    explicit WheelStepFilter(QSlider* slider) : QObject(slider), m_slider(slider) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Wheel) {
            return QObject::eventFilter(watched, e);
        }
        const QPoint delta = static_cast<QWheelEvent*>(e)->angleDelta();
        // A fine-grained wheel sends parts of a notch: they add up.
        m_nRest += delta.y() != 0 ? delta.y() : delta.x();
        while (m_nRest >= kNotch) {
            m_slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            m_nRest -= kNotch;
        }
        while (m_nRest <= -kNotch) {
            m_slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
            m_nRest += kNotch;
        }
        e->accept();
        return true;
    }

private:
    static constexpr int kNotch = 120;
    QSlider* m_slider;
    int m_nRest = 0;
};

QString ToneLevelTip(int percent) {
    return QStringLiteral("Tone level: %1 %").arg(percent);
}

} // namespace

QStringList CTunerDlg::ToneOctaveItems() {
    QStringList items;
    for (int octave = kToneOctaveLow; octave <= kToneOctaveHigh; ++octave) {
        items << QString::number(octave);
    }
    return items;
}

double CTunerDlg::ToneFrequency(int note, int octave) const {
    if (octave == 0) {
        // Below the table: half of octave 1, the same value the table's rule
        // gives, since halving is exact.
        return m_noteDisplay->NoteFreq(note, 1) / 2.0;
    }
    return m_noteDisplay->NoteFreq(note, octave);
}

void CTunerDlg::CreatePracticeControls() {
    QWidget* c = m_client;

    m_beatIndicator = new BeatIndicator(c);
    m_beatIndicator->setGeometry(DluRect(120, 224, 98, 10));
    m_metroShared.SetBeatListener(
        [indicator = m_beatIndicator](int position, int beats,
                                      std::chrono::steady_clock::time_point heard) {
            // Timer thread.
            indicator->ScheduleBeat(position, beats, heard);
        });

    m_btnTap = new QPushButton(QStringLiteral("Tap"), c);
    m_btnTap->setGeometry(DluRect(99, 251, 20, 12));
    m_btnTap->setAutoDefault(false);
    m_btnTap->setFocusPolicy(Qt::NoFocus);
    m_btnTap->setToolTip(QStringLiteral("Tap the beat (T): the tempo follows your taps"));
    connect(m_btnTap, &QPushButton::clicked, this, &CTunerDlg::OnTapTempo);
    auto* tap = new QShortcut(QKeySequence(Qt::Key_T), this);
    connect(tap, &QShortcut::activated, this, &CTunerDlg::OnTapTempo);

    m_textTempo->setCursor(Qt::PointingHandCursor);
    m_textTempo->setToolTip(QStringLiteral("Click to type a tempo (Ctrl+E)"));
    m_textTempo->installEventFilter(new ClickFilter(m_textTempo, [this] { OnEnterTempo(); }));
    auto* enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(enter, &QShortcut::activated, this, &CTunerDlg::OnEnterTempo);

    // Arrows step by 1, page keys by 10, the wheel by 1.
    m_sliderTempo->setSingleStep(1);
    m_sliderTempo->setPageStep(10);
    m_sliderTempo->installEventFilter(new WheelStepFilter(m_sliderTempo));

    m_sliderToneLevel = new CTransparentSlider(Qt::Horizontal, c);
    m_sliderToneLevel->setGeometry(DluRect(55, 193, 42, 14));
    m_sliderToneLevel->setTickPosition(QSlider::NoTicks);
    m_sliderToneLevel->setRange(0, 100);
    m_sliderToneLevel->setSingleStep(1);
    m_sliderToneLevel->setPageStep(10);
    m_sliderToneLevel->setAccessibleName(QStringLiteral("Tone level"));
    m_sliderToneLevel->installEventFilter(new WheelStepFilter(m_sliderToneLevel));
    ShowToneLevel();
    connect(m_sliderToneLevel, &QSlider::valueChanged, this, &CTunerDlg::OnToneLevelScroll);
}

void CTunerDlg::ShowToneLevel() {
    const QSignalBlocker block(m_sliderToneLevel);
    m_sliderToneLevel->setValue(m_nToneLevel);
    m_sliderToneLevel->setToolTip(ToneLevelTip(m_nToneLevel));
}

void CTunerDlg::OnToneLevelScroll(int position) {
    m_nToneLevel = std::clamp(position, 0, 100);
    m_sliderToneLevel->setToolTip(ToneLevelTip(m_nToneLevel));
    if (m_pSoundOut) {
        m_pSoundOut->SetLevel(m_nToneLevel);
    }
}

void CTunerDlg::SetTempo(int tempo) {
    // Through the slider, so the tempo restarts a running metronome and shows
    // as a move of the slider does.
    m_sliderTempo->setValue(std::clamp(tempo, 1, 350));
}

void CTunerDlg::OnTapTempo() {
    const int tempo = m_tapTempo.Tap(std::chrono::steady_clock::now(), m_nMetroD);
    if (tempo > 0) {
        SetTempo(tempo);
    }
}

void CTunerDlg::OnEnterTempo() {
    int tempo = m_nMetroTempo;
    if (RunTempoDialog(this, tempo)) {
        SetTempo(tempo);
    }
}

void CTunerDlg::ShowMetronomeBeats() {
    if (m_metronome.TimerID() != 0) {
        m_beatIndicator->Start(m_metroShared.m_nMetroN.load());
    } else {
        m_beatIndicator->Stop();
    }
}

} // namespace orv
