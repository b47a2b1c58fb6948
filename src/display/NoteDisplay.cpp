#include "NoteDisplay.h"

#include "NeedleMeter.h"
#include "OffscreenDC.h"
#include "Panel.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include <cmath>

namespace orv {

namespace {

QString Hz(double hz) {
    return hz > 0 ? QString::asprintf("%.2f Hz", hz) : QStringLiteral("0.00 Hz");
}

} // namespace

CNoteDisplay::CNoteDisplay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CNoteDisplay::SetFrequencies(double coarseHz, double fineHz) {
    m_dCoarseHz = coarseHz;
    m_dFineHz = fineHz;
    update();
}

CNoteDisplay::Reading CNoteDisplay::Read() const {
    Reading r;
    const int mode = m_pMode != nullptr ? *m_pMode : CNoteModel::kModeAutomatic;
    const bool manual = mode == CNoteModel::kModeManual;
    r.fineCents = m_Model.FindNote(m_dFineHz, m_dCoarseHz, mode, r.note, r.octave, r.coarseCents);
    // Whether a note is named follows the measured deviation, before any calibration.
    const bool named = r.note >= 0 && r.fineCents >= -50;
    int shown = named ? r.note : -1;
    const int manualNote = m_Model.m_nManualNote;
    if (manual && manualNote >= 0 && manualNote < CNoteModel::kNotes) {
        shown = manualNote;
    }
    if (manual && m_Model.m_nManualOctave > 0) {
        r.octave = m_Model.m_nManualOctave;
    }
    r.name = shown >= 0 ? QString::fromLatin1(g_NoteNames[shown]) : QStringLiteral("-");
    if (shown >= 0 && (named || (manual && m_Model.m_nManualOctave > 0))) {
        r.targetText = QString::asprintf("%s%d=%.2f Hz", g_NoteNames[shown], r.octave,
                                         m_Model.NoteFreq(shown, r.octave));
    } else {
        r.targetText = QStringLiteral("0.00 Hz");
    }
    // "No note" stays -60: calibration moves only real deviations.
    if (r.octave >= 0 && r.note >= 0 && m_pCalibration != nullptr &&
        std::isfinite(*m_pCalibration)) {
        r.fineCents -= *m_pCalibration;
        r.coarseCents -= *m_pCalibration;
    }
    return r;
}

void CNoteDisplay::Render(Dc& target, const Rect& rc) const {
    target.SetBkColor(kPanelColour);
    COffscreenDC dc(&target, &rc);
    const int saved = dc.SaveDC();
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);

    const Font big(QStringLiteral("QuarterMain"), 48);
    const Font small(QStringLiteral("QuarterMain"), 22);
    const Font label(QStringLiteral("Comic Sans MS"), 14);
    const Font frequency(QStringLiteral("Arial"), 26);

    const Reading r = Read();
    const int cx = rc.left + rc.Width() / 2;

    if (m_nViewMode == 0) {
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.SelectObject(big);
        if (r.name.size() == 1) {
            dc.TextOut(rc.left + 20, rc.top + 32, r.name);
        } else {
            dc.TextOut(rc.left + 2, rc.top + 32, r.name.left(1));
            dc.SelectObject(small);
            dc.TextOut(rc.left + 45, rc.top + 40, r.name.mid(1));
        }
        dc.SelectObject(label);
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.TextOut(rc.right - 15, rc.top + 55,
                   r.octave >= 0 ? QString::number(r.octave) : QStringLiteral("-"));
        dc.TextOut(rc.right - 2, rc.top + 40, QStringLiteral("octave"));
        dc.TextOut(rc.right - 2, rc.top + 12, r.targetText);
        dc.TextOut(rc.right - 2, rc.bottom - 14, Hz(m_dCoarseHz));
        dc.SetTextColor(std::abs(r.fineCents) < 2 ? RGB(0, 255, 0) : RGB(255, 0, 0));
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.TextOut(rc.left, rc.bottom - 14, Hz(m_dFineHz));
    } else {
        dc.SelectObject(frequency);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut(cx, rc.top + 10,
                   m_dCoarseHz > 0 ? QString::asprintf("%.2f", m_dCoarseHz)
                                   : QStringLiteral("0.00 Hz"));
        dc.TextOut(cx, rc.top + 35, QStringLiteral("Hz"));
        dc.TextOut(cx, rc.top + 70, QStringLiteral("Note=") + r.name);
    }
    dc.RestoreDC(saved);
}

void CNoteDisplay::paintEvent(QPaintEvent* event) {
    if (m_pNeedle != nullptr) {
        const Reading r = Read();
        m_pNeedle->SetDeviation(r.coarseCents, r.fineCents);
    }
    Dc dc(this, event->region());
    Render(dc, Rect::FromQRect(rect()));
}

void CNoteDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_nViewMode = m_nViewMode + 1 > 1 ? 0 : m_nViewMode + 1;
        update();
    }
    QWidget::mousePressEvent(event);
}

} // namespace orv
