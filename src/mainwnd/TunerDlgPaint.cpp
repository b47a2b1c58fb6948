// The main window's own surface: panel colour and the three section captions.
#include "mainwnd/TunerClient.h"
#include "mainwnd/TunerDlg.h"

#include "display/OffscreenDC.h"
#include "display/Panel.h"
#include "platform/DialogUnits.h"

#include <QPaintEvent>

namespace orv {
namespace {

class TunerClient : public QWidget {
public:
    explicit TunerClient(CTunerDlg* owner) : QWidget(owner), m_owner(owner) {
        // Nothing erases the background: the paint below covers all of it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Dc dc(this, event->region());
        m_owner->PaintClient(dc, ZoomedClient(dc, size(), ZoomPercentOf(this)));
    }

private:
    CTunerDlg* m_owner;
};

} // namespace

QWidget* CreateTunerClient(CTunerDlg* owner) {
    return new TunerClient(owner);
}

void CTunerDlg::PaintClient(Dc& target, const Rect& clientRect) const {
    COffscreenDC dc(&target, &clientRect);
    const int saved = dc.SaveDC();
    // Leaves the background colour at the panel's, so the captions sit on
    // panel-coloured cells.
    dc.FillSolidRect(clientRect, kPanelColour);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SelectObject(Font(QStringLiteral("QuarterMain"), 26));
    dc.TextOut(25, 15, QStringLiteral("Tuner"));
    dc.TextOut(25, 315, QStringLiteral("Tone"));
    dc.TextOut(25, 365, QStringLiteral("Metronome"));
    dc.RestoreDC(saved);
}

} // namespace orv
