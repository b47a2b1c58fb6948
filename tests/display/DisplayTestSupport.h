#pragma once

#include "display/Panel.h"
#include "platform/Dc.h"

#include <QImage>
#include <QString>

namespace orv::test {

inline QImage PanelImage(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(ToQRgb(kPanelColour));
    return img;
}

// Renders a control's picture (its Render(Dc&, Rect)) into an image.
template <class Control> QImage RenderControl(const Control& control, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::magenta); // anything the picture leaves out shows
    {
        Dc dc(&img);
        control.Render(dc, Rect{0, 0, size.width(), size.height()});
    }
    return img;
}

// Whether img shows text as the device context draws it over the given
// background: at least 85 % of the pixels the text changes in a reference
// rendering (antialiased edges included) are identical in img, so that another
// text touching it does not hide it but a wrong string, place, font or colour
// does. False when the reference shows no text at all.
inline bool TextAt(const QImage& img, const Font& font, unsigned align, int x, int y,
                   const QString& text, COLORREF colour, COLORREF background = kPanelColour) {
    QImage ref(img.size(), QImage::Format_RGB32);
    ref.fill(ToQRgb(background));
    {
        Dc dc(&ref);
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(align);
        dc.SetTextColor(colour);
        dc.TextOut(x, y, text);
    }
    int ink = 0;
    int same = 0;
    for (int row = 0; row < ref.height(); ++row) {
        for (int col = 0; col < ref.width(); ++col) {
            if (ref.pixel(col, row) != ToQRgb(background)) {
                ++ink;
                same += img.pixel(col, row) == ref.pixel(col, row) ? 1 : 0;
            }
        }
    }
    return ink > 0 && same * 100 >= ink * 85;
}
inline bool TextAt(const QImage& img, const QString& face, int height, unsigned align, int x, int y,
                   const QString& text, COLORREF colour, COLORREF background = kPanelColour) {
    return TextAt(img, Font(face, height), align, x, y, text, colour, background);
}

// The bounding box of the pixels of exactly this colour inside r (empty when none).
inline QRect InkBox(const QImage& img, QRect r, QRgb colour) {
    QRect box;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (img.pixel(x, y) == colour) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Number of pixels of exactly this colour inside r.
inline int CountColour(const QImage& img, QRect r, QRgb colour) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += img.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

} // namespace orv::test
