/*
 * Checks COffscreenDC, which gathers drawing for a target Dc and applies it when the surface is
 * destroyed, so each test draws inside a scope and inspects the image after it. Without an area
 * the surface covers the target's clip box, and it starts filled with the target's background
 * colour. A printing target is drawn on directly. The target's pen, brush and font are restored
 * afterwards, and logical drawing lands as it would have without the surface under every mapping
 * tried.
 */
#include "display/OffscreenDC.h"

#include <QImage>
#include <gtest/gtest.h>

namespace orv {
namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);

// An 80 × 60 white image, compared whole in some tests, so every call must give the same picture.
QImage Blank() {
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(kWhite);
    return img;
}

// A little picture in logical coordinates around (x, y).
void DrawFigure(Dc& dc, int x, int y) {
    dc.FillSolidRect(Rect{x + 5, y + 5, x + 15, y + 12}, RGB(200, 0, 0));
    dc.SelectObject(Pen(PS_SOLID, 1, RGB(0, 0, 200)));
    dc.MoveTo(x + 2, y + 20);
    dc.LineTo(x + 40, y + 30);
}

TEST(OffscreenDC, PaintsTheClipBoxWhenNoAreaIsGiven) {
    QImage img = Blank();
    {
        Dc target(&img);
        // The clip box runs from (10, 20) to (50, 40) exclusive, which becomes the surface's area
        // because none is passed.
        target.IntersectClipRect(Rect{10, 20, 50, 40});
        target.SetBkColor(RGB(0, 0, 255));
        COffscreenDC dc(&target);
        dc.FillSolidRect(Rect{0, 0, 80, 60}, RGB(0, 255, 0)); // wider than the area
    }
    // Pixel (49, 39) is filled and (50, 39) is not, so the right and bottom edges of the box are
    // exclusive, and the wider fill was cut to the clip box.
    EXPECT_EQ(img.pixel(10, 20), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(49, 39), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(50, 39), kWhite);
    EXPECT_EQ(img.pixel(9, 20), kWhite);
    EXPECT_EQ(img.pixel(10, 40), kWhite);
}

TEST(OffscreenDC, StartsFilledWithTheTargetsBackgroundAndCopiesOnceAtTheEnd) {
    QImage img = Blank();
    {
        Dc target(&img);
        target.SetBkColor(RGB(10, 50, 100));
        const Rect area{20, 10, 60, 50};
        COffscreenDC dc(&target, &area);
        DrawFigure(dc, 20, 10);
        // The target is still white while the surface is alive, so the copy happens only at
        // destruction.
        EXPECT_EQ(img.pixel(30, 20), kWhite); // nothing reaches the target before the end
    }
    // Corners of the area that the figure does not cover show the target's background colour; x =
    // 60 lies outside the exclusive right edge.
    EXPECT_EQ(img.pixel(20, 10), qRgb(10, 50, 100));
    EXPECT_EQ(img.pixel(59, 12), qRgb(10, 50, 100));
    EXPECT_EQ(img.pixel(20, 49), qRgb(10, 50, 100));
    EXPECT_EQ(img.pixel(60, 12), kWhite);
    EXPECT_EQ(img.pixel(30, 20), qRgb(200, 0, 0));
}

// Logical drawing lands where it lands without the surface, whatever the
// target's mapping.
TEST(OffscreenDC, NonDefaultMappingLandsWhereTheTargetWouldDrawIt) {
    struct Case {
        const char* name;
        int mapMode;
        QPoint windowOrg, viewportOrg;
        QSize viewportExt;
    };
    // Each case uses a window extent of 1 × 1, so in MM_ANISOTROPIC a viewport extent of 2 × 2
    // doubles every coordinate.
    const Case cases[] = {
        {"window origin", MM_TEXT, {100, 50}, {0, 0}, {1, 1}},
        {"viewport origin", MM_TEXT, {0, 0}, {7, 3}, {1, 1}},
        {"both", MM_TEXT, {-20, 30}, {4, 9}, {1, 1}},
        {"scaled", MM_ANISOTROPIC, {100, 50}, {2, 2}, {2, 2}},
    };
    for (const Case& c : cases) {
        auto setUp = [&](Dc& dc) {
            dc.SetMapMode(c.mapMode);
            dc.SetWindowExt(1, 1);
            dc.SetViewportExt(c.viewportExt.width(), c.viewportExt.height());
            dc.SetWindowOrg(c.windowOrg.x(), c.windowOrg.y());
            dc.SetViewportOrg(c.viewportOrg.x(), c.viewportOrg.y());
        };
        QImage direct = Blank();
        QImage surface = Blank();
        // The figure is placed 4 units past the window origin so that it lands inside the image
        // for every case.
        const int x = c.windowOrg.x() + 4;
        const int y = c.windowOrg.y() + 4;
        {
            Dc dc(&direct);
            setUp(dc);
            DrawFigure(dc, x, y);
        }
        {
            Dc target(&surface);
            setUp(target);
            target.SetBkColor(RGB(255, 255, 255));
            COffscreenDC dc(&target);
            DrawFigure(dc, x, y);
        }
        EXPECT_EQ(surface, direct) << c.name;
        // The direct image must differ from a blank one, otherwise an equal pair would prove
        // nothing.
        EXPECT_NE(direct, Blank()) << c.name;
    }
}

TEST(OffscreenDC, PrinterTargetIsDrawnOnDirectly) {
    QImage img = Blank();
    {
        Dc target(&img);
        target.SetPrinting(true);
        target.SetBkColor(RGB(10, 50, 100));
        const Rect area{0, 0, 40, 40};
        COffscreenDC dc(&target, &area);
        // With a printing target the background fill already reaches the image at construction,
        // and drawing shows up at once.
        EXPECT_EQ(img.pixel(0, 0), qRgb(10, 50, 100));
        DrawFigure(dc, 0, 0);
        EXPECT_EQ(img.pixel(6, 6), qRgb(200, 0, 0));
        // Drawing after the surface's end must not be overwritten by a late copy.
        img.setPixel(6, 6, qRgb(1, 2, 3));
    }
    EXPECT_EQ(img.pixel(6, 6), qRgb(1, 2, 3));
}

TEST(OffscreenDC, TargetGetsItsPenBrushAndFontBack) {
    for (bool printing : {false, true}) {
        QImage img = Blank();
        Dc target(&img);
        target.SetPrinting(printing);
        const Pen pen(PS_SOLID, 3, RGB(1, 2, 3));
        const Brush brush(RGB(4, 5, 6));
        const Font font(QStringLiteral("Arial"), 20);
        target.SelectObject(pen);
        target.SelectObject(brush);
        target.SelectObject(font);
        {
            COffscreenDC dc(&target);
            dc.SelectObject(Pen(PS_SOLID, 1, RGB(9, 9, 9)));
            dc.SelectObject(Brush(RGB(8, 8, 8)));
            dc.SelectObject(Font(QStringLiteral("Arial"), 40));
        }
        // Both paths, surface and direct drawing, must hand back the objects selected before the
        // surface existed.
        EXPECT_EQ(target.GetCurrentPen(), pen) << printing;
        EXPECT_EQ(target.GetCurrentBrush(), brush) << printing;
        EXPECT_EQ(target.GetCurrentFont(), font) << printing;
    }
}

TEST(OffscreenDC, EmptyAreaDrawsNothing) {
    QImage img = Blank();
    {
        Dc target(&img);
        target.SetBkColor(RGB(0, 0, 0));
        // Left and right are both 10, so the area has zero width; not even the background colour
        // reaches the target.
        const Rect area{10, 10, 10, 30};
        COffscreenDC dc(&target, &area);
        DrawFigure(dc, 10, 10);
    }
    EXPECT_EQ(img, Blank());
}

} // namespace
} // namespace orv
