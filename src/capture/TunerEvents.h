#pragma once

#include <QEvent>

namespace orv {

// The three messages the capture thread posts to its owner window
// (QCoreApplication::postEvent; the receiver owns nothing they point to).
inline constexpr QEvent::Type WM_TUNER_PITCH = static_cast<QEvent::Type>(QEvent::User + 10);
inline constexpr QEvent::Type WM_TUNER_SPECTRUM = static_cast<QEvent::Type>(QEvent::User + 11);
inline constexpr QEvent::Type WM_TUNER_WAVE = static_cast<QEvent::Type>(QEvent::User + 12);

inline constexpr const char* kBufferMutexName = "OrvandelBufferMutex";

// The pitch pair travels by value.
class TunerPitchEvent : public QEvent {
public:
    TunerPitchEvent(double fineHz, double coarseHz)
        : QEvent(WM_TUNER_PITCH), m_dFineHz(fineHz), m_dCoarseHz(coarseHz) {}
    double m_dFineHz;
    double m_dCoarseHz;
};

// WM_TUNER_WAVE and WM_TUNER_SPECTRUM: count (always 1024) and the address of a
// buffer inside the capture object; read only under the buffer mutex and only
// while the tuner is on.
class TunerDataEvent : public QEvent {
public:
    TunerDataEvent(QEvent::Type type, int count, const double* data)
        : QEvent(type), m_nCount(count), m_pData(data) {}
    int m_nCount;
    const double* m_pData;
};

} // namespace orv
