#pragma once

// Stand-ins for pieces of other folders that have not landed yet, with the
// agreed interfaces, so the main window builds and runs while they are written.
// Each block disappears as soon as the real header exists.

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPainter>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cmath>

#if defined(ORV_LINK_DISPLAY) && __has_include("display/NoteDisplay.h")
#include "display/NoteDisplay.h"
#define ORV_HAVE_NOTEDISPLAY 1
#endif
#if defined(ORV_LINK_DISPLAY) && __has_include("display/NeedleMeter.h")
#include "display/NeedleMeter.h"
#define ORV_HAVE_NEEDLE 1
#endif
#if defined(ORV_LINK_DISPLAY) && __has_include("display/SignalView.h")
#include "display/SignalView.h"
#define ORV_HAVE_SIGNALVIEW 1
#endif
#if defined(ORV_LINK_DISPLAY) && __has_include("display/OnOffButton.h")
#include "display/OnOffButton.h"
#define ORV_HAVE_ONOFF 1
#endif
#if defined(ORV_LINK_DISPLAY) && __has_include("display/TextLabel.h")
#include "display/TextLabel.h"
#define ORV_HAVE_TEXTLABEL 1
#endif
#if defined(ORV_LINK_DISPLAY) && __has_include("display/TransparentSlider.h")
#include "display/TransparentSlider.h"
#define ORV_HAVE_SLIDER 1
#endif
#if defined(ORV_LINK_CAPTURE) && __has_include("capture/SoundIn.h")
#include "capture/SoundIn.h"
#define ORV_HAVE_SOUNDIN 1
#endif
#if defined(ORV_LINK_TONE) && __has_include("tone/SoundOut.h")
#include "tone/SoundOut.h"
#define ORV_HAVE_SOUNDOUT 1
#endif
#if defined(ORV_LINK_METRONOME) && __has_include("metronome/MetronomeThread.h")
#include "metronome/MetronomeThread.h"
#define ORV_HAVE_METRONOME 1
#endif

namespace orv {

#ifndef ORV_HAVE_NOTEDISPLAY
class CNeedleMeter;
class CNoteDisplay : public QLabel {
public:
    using QLabel::QLabel;
    double AFrequency() const { return m_dAFrequency; }
    void SetAFrequency(double f) { m_dAFrequency = f; }
    void BuildNoteTable() {}
    void SetManualTarget(int octave, int note) {
        m_nManualOctave = octave;
        m_nManualNote = note;
    }
    int ManualNote() const { return m_nManualNote; }
    int ManualOctave() const { return m_nManualOctave; }
    double NoteFreq(int note, int octave) const {
        return m_dAFrequency * std::pow(2.0, octave - 4 + note / 12.0);
    }
    void SetFrequencies(double coarse, double fine) { setText(QString::number(fine + 0 * coarse)); }
    void SetNeedle(CNeedleMeter*) {}
    void SetModeSource(const int*) {}
    void SetCalibrationSource(const double*) {}

private:
    double m_dAFrequency = 440.0;
    int m_nManualNote = 0;
    int m_nManualOctave = -1;
};
#endif

#ifndef ORV_HAVE_NEEDLE
class CNeedleMeter : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    void SetRangeSource(const int*) {}

protected:
    void paintEvent(QPaintEvent*) override {}
};
#endif

#ifndef ORV_HAVE_SIGNALVIEW
class CSignalView : public QLabel {
public:
    using QLabel::QLabel;
    void SetCaption(const QString& c) { setText(c); }
    void SetData(const double*, int) {}
    void SetTunerFlag(const std::atomic<int>*) {}
};
#endif

#ifndef ORV_HAVE_ONOFF
class COnOffButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    int SetState(int on, int) {
        m_bOn = on;
        update();
        return on;
    }
    bool IsOn() const { return m_bOn != 0; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_bOn ? Qt::green : Qt::darkGray);
    }

private:
    int m_bOn = 1;
};
#endif

#ifndef ORV_HAVE_TEXTLABEL
class CTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetText(const QString& t) { setText(t); }
    QString Text() const { return text(); }
};
#endif

#ifndef ORV_HAVE_SLIDER
class CTransparentSlider : public QSlider {
public:
    using QSlider::QSlider;
};
#endif

#ifndef ORV_HAVE_SOUNDIN
class CSoundIn {
public:
    CSoundIn(int, int, int, int) {}
    void SetOwner(QObject*, const std::atomic<int>*) {}
    int Start() { return 0; }
    void Stop() {}
    bool GetInputSources(QStringList&) { return true; }
    int SelectInputSource(const QString&) { return 1; }
    int SetInputLevel(const QString&, double) { return 1; }
    double GetInputLevel(const QString&) { return 100.0; }
    int MuteMicrophonePlayback() { return 1; }
};
#endif

#ifndef ORV_HAVE_SOUNDOUT
class CSoundOut {
public:
    int Start() { return 1; }
    void Stop() {}
    void SetFrequency(double f) { m_dFrequency = f; }
    std::atomic<double> m_dFrequency{659.24};
};
#endif

#ifndef ORV_HAVE_METRONOME
struct CMetronomeShared {
    std::atomic<int> m_nMetroN{4};
    void SetSounds(const QString& measure, const QString& other) {
        m_strMeasure = measure;
        m_strOther = other;
    }
    void Sounds(QString& measure, QString& other) const {
        measure = m_strMeasure;
        other = m_strOther;
    }
    QString m_strMeasure, m_strOther;
};
class CMetronomeThread {
public:
    void CreateThread() {}
    void Start(int, int, CMetronomeShared*) { m_uTimerID = 1; }
    void Stop() { m_uTimerID = 0; }
    unsigned TimerID() const { return m_uTimerID; }

private:
    unsigned m_uTimerID = 0;
};
#endif

} // namespace orv
