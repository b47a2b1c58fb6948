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

#if defined(ORV_LINK_METRONOME) && __has_include("metronome/MetronomeThread.h")
#include "metronome/MetronomeThread.h"
#define ORV_HAVE_METRONOME 1
#endif

namespace orv {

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
