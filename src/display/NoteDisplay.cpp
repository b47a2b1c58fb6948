/*
 * Turns the two latest pitch estimates into the note read-out. Read asks the NoteModel for the
 * nearest note and its deviations in the owner's mode, applies a manual target and the owner's
 * calibration, and formats the name and target text. Render lays out the note view with fitted
 * fonts, or draws the simpler frequency view. Mode and calibration are read through stored
 * pointers at every paint, and paintEvent hands the deviations to the linked needle meter first,
 * so the meter moves only when this widget paints. A left click toggles the view.
 */
#include "NoteDisplay.h"

#include "NeedleMeter.h"
#include "OffscreenDC.h"
#include "Panel.h"
#include "platform/DialogUnits.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>

#include <cmath>

namespace orv {

namespace {

// A face narrow enough for two frequencies side by side in the box.
const QString kFigureFace = QStringLiteral("DejaVu Sans Condensed");
// The widest estimate the display is laid out for.
const QString kWidestHz = QStringLiteral("9999.99 Hz");

// The pixel width of the text in the font.
int TextWidth(const Font& font, const QString& text) {
    return QFontMetrics(font.QtFont()).horizontalAdvance(text);
}

// The largest cell height from maxHeight down whose text fits the width.
Font Fitted(const QString& face, int maxHeight, int width, const QString& text, bool bold = false) {
    // Tries one pixel smaller each round: with maxHeight 14 and text that first fits at 12,
    // heights 14 and 13 fail and 12 is returned. At 6 or below the font is returned even if the
    // text is too wide, which ends the loop.
    for (int h = maxHeight;; --h) {
        Font f(face, h);
        if (bold) {
            // Bold is applied before measuring, because bold text runs wider.
            QFont q = f.QtFont();
            q.setBold(true);
            f = Font(q);
        }
        if (h <= 6 || TextWidth(f, text) <= width) {
            return f;
        }
    }
}

} // namespace

QString CNoteDisplay::HzText(double hz) {
    // Zero, negative and NaN estimates all fail hz > 0 and show "0.00 Hz".
    return hz > 0 ? QString::asprintf("%.2f Hz", hz) : QStringLiteral("0.00 Hz");
}

QString CNoteDisplay::CentsText(const Reading& r) {
    if (r.note < 0 || !std::isfinite(r.fineCents)) {
        return QStringLiteral("-");
    }
    // Rounding to tenths first makes -0.04 into -0.0, which equals 0.0 and so prints as an
    // unsigned "0.0" instead of "-0.0".
    const double tenths = std::round(r.fineCents * 10.0) / 10.0;
    if (tenths == 0.0) {
        return QStringLiteral("0.0 \u00a2");
    }
    // The + flag forces a sign: 3.24 gives "+3.2 ¢", -1.06 gives "-1.1 ¢".
    return QString::asprintf("%+.1f \u00a2", tenths);
}

CNoteDisplay::NoteLayout CNoteDisplay::LayoutFor(const Rect& rc, const QString& target,
                                                 const QString& cents) {
    NoteLayout l;
    const int w = rc.Width();
    const int cx = rc.left + w / 2;
    l.letter = Font(QStringLiteral("QuarterMain"), 66);
    l.sharp = Font(QStringLiteral("QuarterMain"), 28);
    l.label = Font(kFigureFace, 14);
    l.target = Fitted(kFigureFace, 14, w - 4, target);
    l.gap = 6;
    // Each estimate gets half of what remains after a 3-pixel margin and the gap: width 140 gives
    // (140 - 3 - 6) / 2 = 65 pixels, fitted to "9999.99 Hz".
    l.figures = Fitted(kFigureFace, 14, (w - 3 - l.gap) / 2, kWidestHz);
    l.cents = Fitted(kFigureFace, 17, w - 4, cents, true);

    const int figuresHeight = QFontMetrics(l.figures.QtFont()).height();
    l.targetAt = {rc.right - 2, rc.top + 1};
    // A one-letter name starts at left + 12; a two-character name starts further left to leave
    // room for the sharp.
    l.letterOne = {rc.left + 12, rc.top + 6};
    l.letterTwo = {rc.left + 2, rc.top + 6};
    const int letterWidth = TextWidth(l.letter, QStringLiteral("A"));
    // The sharp's top at the letter's cap height.
    const QFontMetrics big(l.letter.QtFont());
    const QFontMetrics small(l.sharp.QtFont());
    // The sharp starts one "A" width past the letter and is lowered by the difference between the
    // two fonts' space above the capitals, so the tops of both capitals line up.
    l.sharpAt = {l.letterTwo.x() + letterWidth, l.letterTwo.y() + big.ascent() - big.capHeight() -
                                                    (small.ascent() - small.capHeight())};
    l.octaveLabelAt = {rc.right - 2, rc.top + 20};
    l.octaveAt = {rc.right - 15, rc.top + 36};
    l.centsAt = {cx, rc.top + 61};
    // The estimates' row is one line of the figures font above the bottom edge.
    l.fineAt = {rc.left + 1, rc.bottom - figuresHeight};
    l.coarseAt = {rc.right - 2, rc.bottom - figuresHeight};
    return l;
}

CNoteDisplay::CNoteDisplay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CNoteDisplay::SetOctaveNumbering(int numbering) {
    // Any value other than scientific falls back to classic.
    const int n = numbering == kOctaveNumberingScientific ? numbering : kOctaveNumberingClassic;
    if (n != m_nOctaveNumbering) {
        m_nOctaveNumbering = n;
        update();
    }
}

void CNoteDisplay::SetFrequencies(double coarseHz, double fineHz) {
    m_dCoarseHz = coarseHz;
    m_dFineHz = fineHz;
    update();
}

CNoteDisplay::Reading CNoteDisplay::Read() const {
    Reading r;
    const int mode = m_pMode != nullptr ? *m_pMode : NoteModel::kModeAutomatic;
    const bool manual = mode == NoteModel::kModeManual;
    // FindNote returns the fine deviation and fills in note, octave and coarse deviation.
    r.fineCents = m_Model.FindNote(m_dFineHz, m_dCoarseHz, mode, r.note, r.octave, r.coarseCents);
    // Whether a note is named follows the measured deviation, before any calibration.
    const bool named = r.note >= 0 && r.fineCents >= -50;
    int shown = named ? r.note : -1;
    const int manualNote = m_Model.m_nManualNote;
    // In manual mode a valid manual note is shown even when no note was detected.
    if (manual && manualNote >= 0 && manualNote < NoteModel::kNotes) {
        shown = manualNote;
    }
    if (manual && m_Model.m_nManualOctave > 0) {
        r.octave = m_Model.m_nManualOctave;
    }
    r.shownOctave = DisplayOctave(shown, r.octave, m_nOctaveNumbering);
    r.name = shown >= 0 ? QString::fromLatin1(g_NoteNames[shown]) : QStringLiteral("-");
    // The target needs a shown note that was either detected or fixed by a manual octave;
    // otherwise it reads "0.00 Hz".
    if (shown >= 0 && (named || (manual && m_Model.m_nManualOctave > 0))) {
        r.targetText = QString::asprintf("%s%d=%.2f Hz", g_NoteNames[shown], r.shownOctave,
                                         m_Model.NoteFreq(shown, r.octave));
    } else {
        r.targetText = QStringLiteral("0.00 Hz");
    }
    // "No note" stays -60: calibration moves only real deviations.
    if (r.octave >= 0 && r.note >= 0 && m_pCalibration != nullptr &&
        std::isfinite(*m_pCalibration)) {
        // A calibration of 3 turns a fine deviation of +1 into -2, so the read-out is flatter.
        // Nothing changes for a null pointer or a non-finite value.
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

    const Reading r = Read();
    const int cx = rc.left + rc.Width() / 2;

    if (m_nViewMode == 0) {
        const QString cents = CentsText(r);
        const NoteLayout l = LayoutFor(rc, r.targetText, cents);
        // Same 2-cent threshold as the fine needle.
        const COLORREF fineColour = std::abs(r.fineCents) < 2 ? RGB(0, 255, 0) : RGB(255, 0, 0);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.SelectObject(l.letter);
        // A one-character name is drawn whole; a longer one is split into a large first letter and
        // a small remainder.
        if (r.name.size() == 1) {
            dc.TextOut(l.letterOne.x(), l.letterOne.y(), r.name);
        } else {
            dc.TextOut(l.letterTwo.x(), l.letterTwo.y(), r.name.left(1));
            dc.SelectObject(l.sharp);
            dc.TextOut(l.sharpAt.x(), l.sharpAt.y(), r.name.mid(1));
        }
        dc.SelectObject(l.label);
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.TextOut(l.octaveAt.x(), l.octaveAt.y(),
                   r.shownOctave >= 0 ? QString::number(r.shownOctave) : QStringLiteral("-"));
        dc.TextOut(l.octaveLabelAt.x(), l.octaveLabelAt.y(), QStringLiteral("octave"));
        dc.SelectObject(l.target);
        dc.TextOut(l.targetAt.x(), l.targetAt.y(), r.targetText);
        dc.SelectObject(l.figures);
        dc.TextOut(l.coarseAt.x(), l.coarseAt.y(), HzText(m_dCoarseHz));
        dc.SetTextColor(fineColour);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.TextOut(l.fineAt.x(), l.fineAt.y(), HzText(m_dFineHz));
        dc.SelectObject(l.cents);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut(l.centsAt.x(), l.centsAt.y(), cents);
    } else {
        const Font frequency(QStringLiteral("Arial"), 26);
        dc.SelectObject(frequency);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        // The figure has no unit here, since "Hz" gets its own line below; no estimate still reads
        // "0.00 Hz".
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
        // The needle gets the deviations of this paint's reading, after calibration.
        m_pNeedle->SetDeviation(r.coarseCents, r.fineCents);
    }
    Dc dc(this, event->region());
    Render(dc, ZoomedClient(dc, size(), ZoomPercentOf(this)));
}

void CNoteDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Cycles 0, 1, 0.
        m_nViewMode = m_nViewMode + 1 > 1 ? 0 : m_nViewMode + 1;
        update();
    }
    QWidget::mousePressEvent(event);
}

} // namespace orv
