/*
 * Paints a slider over a picture of its parent. At the first paint, or after a change of size,
 * TakeSnapshot renders the parent's own background into an image of the slider's size. Each paint
 * then builds a background from that snapshot with Compose, draws it, and lets QSlider draw the
 * groove and handle on top. Compose works with raster operations: a monochrome copy of the control
 * marks its panel-coloured pixels, and an XOR, AND, XOR sequence with that mask combines the
 * parent's pixels with the panel colour.
 */
#include "TransparentSlider.h"

#include "Panel.h"
#include "platform/Dc.h"

#include <QPaintEvent>
#include <QPainter>

namespace orv {

CTransparentSlider::CTransparentSlider(QWidget* parent) : QSlider(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTransparentSlider::CTransparentSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage CTransparentSlider::Compose(const QImage& control, const QImage& parent) {
    const int w = control.width();
    const int h = control.height();
    QImage out = control.convertToFormat(QImage::Format_RGB32);
    Bitmap background;
    Bitmap work;
    Bitmap mask;
    {
        Dc dc(&out);
        if (!dc.IsValid()) {
            // With no usable context, the control's own pixels come back without the parent.
            return out;
        }
        auto backgroundDc = Dc::CreateCompatibleDC(&dc);
        if (background.CreateCompatibleBitmap(dc, w, h)) {
            background.Image() = parent.convertToFormat(QImage::Format_RGB32).copy(0, 0, w, h);
        }
        backgroundDc->SelectObject(&background);
        // These colours drive the colour/mono conversions. Copying colour to mono gives 1 where a
        // pixel equals the background colour. Copying mono to colour turns 1 into the panel colour
        // and 0 into white.
        dc.SetBkColor(kPanelColour);
        dc.SetTextColor(RGB(255, 255, 255));
        // A fresh memory context is monochrome, so is a bitmap made compatible with it.
        auto workDc = Dc::CreateCompatibleDC(&dc);
        work.CreateCompatibleBitmap(*workDc, w, h);
        workDc->SelectObject(&work);
        auto maskDc = Dc::CreateCompatibleDC(workDc.get());
        mask.CreateBitmap(w, h, 1, 1);
        maskDc->SelectObject(&mask);

        workDc->BitBlt(0, 0, w, h, &dc, 0, 0, SRCCOPY); // panel colour -> 1
        // From here on, out holds the parent's pixels.
        dc.BitBlt(0, 0, w, h, backgroundDc.get(), 0, 0, SRCCOPY);
        maskDc->BitBlt(0, 0, w, h, workDc.get(), 0, 0, SRCCOPY);
        dc.BitBlt(0, 0, w, h, workDc.get(), 0, 0, SRCINVERT);
        // For marked pixels ((P^C)&C)^C leaves P AND the panel colour C. For the others
        // ((P^W)&W)^W with white W gives P back unchanged.
        dc.BitBlt(0, 0, w, h, maskDc.get(), 0, 0, SRCAND);
        dc.BitBlt(0, 0, w, h, workDc.get(), 0, 0, SRCINVERT);
    }
    return out;
}

void CTransparentSlider::TakeSnapshot() {
    QImage snapshot(size(), QImage::Format_RGB32);
    QWidget* parent = parentWidget();
    // The fill covers any part that the parent's render leaves unpainted.
    snapshot.fill(parent != nullptr ? parent->palette().color(parent->backgroundRole())
                                    : palette().color(backgroundRole()));
    if (parent != nullptr) {
        // The parent's own picture only: its children, this slider among them, are left out.
        parent->render(&snapshot, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    m_background = snapshot;
    ++m_nSnapshots;
}

void CTransparentSlider::paintEvent(QPaintEvent* event) {
    // Taken once; a later resize, which the fixed window never does, would
    // otherwise leave part of the slider unpainted.
    if (m_background.isNull() || m_background.size() != size()) {
        TakeSnapshot();
    }
    QImage control(size(), QImage::Format_RGB32);
    // The control is one flat colour, so Compose treats it all or nothing. If the palette
    // background is exactly RGB(10, 50, 100), every pixel becomes parent AND panel colour;
    // otherwise the parent shows unchanged.
    control.fill(palette().color(backgroundRole()));
    {
        QPainter painter(this);
        painter.drawImage(0, 0, Compose(control, m_background));
    }
    // The painter above is closed first because QSlider::paintEvent opens its own painter on the
    // widget.
    QSlider::paintEvent(event);
}

} // namespace orv
