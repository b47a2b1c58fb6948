/*
 * Tests orv::Dc, a drawing context over a QImage that follows GDI rules. Line end points and the
 * right and bottom edges of fills are left out. Text is placed by the reference point its
 * alignment names. Drawing state can be saved and restored, and window and viewport origins and
 * extents map logical to device pixels. Clipping and BitBlt, with raster operations and
 * colour/monochrome conversion, are also covered. Most tests draw inside a scope, so the context
 * has ended before pixels are read.
 */
#include "platform/Dc.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orv {
namespace {

// The image has one colour, white by default, so any pixel of another colour is ink.
QImage Blank(int w, int h, QRgb fill = qRgb(255, 255, 255)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// The comparison is exact, so a grey, blended edge pixel counts as not black.
bool IsBlack(const QImage& img, int x, int y) {
    return img.pixel(x, y) == qRgb(0, 0, 0);
}

TEST(Dc, FontHeightIsTheCellHeight) {
    // A positive height is the cell height: ascent plus descent lands at most 2 pixels below h and
    // never above it.
    for (int h : {10, 14, 16, 22, 26, 48}) {
        const QFontMetrics m(Font(QStringLiteral("Arial"), h).QtFont());
        const int cell = m.ascent() + m.descent();
        EXPECT_LE(cell, h) << h;
        EXPECT_GE(cell, h - 2) << h;
    }
    // A negative height is the character height: the pixel size itself.
    EXPECT_EQ(Font(QStringLiteral("Arial"), -20).QtFont().pixelSize(), 20);
}

// The line from (2,2) to (10,2) inks x 2 to 9, and the line from (4,4) to (4,12) inks y 4 to 11.
TEST(Dc, LinesLeaveOutTheirEndPoint) {
    QImage img = Blank(20, 20);
    {
        Dc dc(&img);
        dc.MoveTo(2, 2);
        dc.LineTo(10, 2);
        dc.MoveTo(4, 4);
        dc.LineTo(4, 12);
    }
    EXPECT_TRUE(IsBlack(img, 2, 2));
    EXPECT_TRUE(IsBlack(img, 9, 2));
    EXPECT_FALSE(IsBlack(img, 10, 2));
    EXPECT_TRUE(IsBlack(img, 4, 11));
    EXPECT_FALSE(IsBlack(img, 4, 12));
}

TEST(Dc, FillsAndEllipsesLeaveOutRightAndBottom) {
    QImage img = Blank(30, 30);
    {
        Dc dc(&img);
        // Rect{2,2,6,5} fills x 2..5 and y 2..4, so (6,4) and (5,5) stay white.
        dc.FillSolidRect(Rect{2, 2, 6, 5}, RGB(255, 0, 0));
        dc.SelectObject(Brush(RGB(0, 0, 255)));
        // The box 10..20 by 10..24 gives ink over x 10..19 and y 10..23. Its centre, (15,17),
        // takes the selected brush colour.
        dc.Ellipse(10, 10, 20, 24);
    }
    EXPECT_EQ(img.pixel(5, 4), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(6, 4), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
    // The scan runs from 8 to 27, so a shape that spills even one pixel past its box would be
    // seen.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (int y = 8; y < 28; ++y) {
        for (int x = 8; x < 28; ++x) {
            if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    EXPECT_EQ(minX, 10);
    EXPECT_EQ(maxX, 19);
    EXPECT_EQ(minY, 10);
    EXPECT_EQ(maxY, 23);
    EXPECT_EQ(img.pixel(15, 17), qRgb(0, 0, 255));
}

TEST(Dc, FillSolidRectLeavesTheBackgroundColourSet) {
    QImage img = Blank(10, 10);
    Dc dc(&img);
    dc.FillSolidRect(Rect{0, 0, 5, 5}, RGB(1, 2, 3));
    // The fill colour stays as the background colour after the call returns.
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3));
}

TEST(Dc, Draw3dRectColoursEachEdge) {
    QImage img = Blank(20, 20);
    {
        Dc dc(&img);
        // In Rect{2,2,12,10} the top and left edges take the first colour. The right edge (x 11)
        // and bottom edge (y 9) take the second, and so do the top-right and bottom-left corners.
        dc.Draw3dRect(Rect{2, 2, 12, 10}, RGB(255, 0, 0), RGB(0, 0, 255));
    }
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));     // top-left corner
    EXPECT_EQ(img.pixel(10, 2), qRgb(255, 0, 0));    // top edge
    EXPECT_EQ(img.pixel(2, 8), qRgb(255, 0, 0));     // left edge
    EXPECT_EQ(img.pixel(11, 2), qRgb(0, 0, 255));    // top-right corner
    EXPECT_EQ(img.pixel(2, 9), qRgb(0, 0, 255));     // bottom-left corner
    EXPECT_EQ(img.pixel(11, 9), qRgb(0, 0, 255));    // bottom-right corner
    EXPECT_EQ(img.pixel(6, 6), qRgb(255, 255, 255)); // inside untouched
    EXPECT_EQ(img.pixel(12, 6), qRgb(255, 255, 255));
}

// Box 200 x 100 centred on (100, 50); the radials through (200, 0) and (0, 0)
// stand at 26.6 and 153.4 degrees, so the pie is the upper wedge between them.
TEST(Dc, PieRunsCounterClockwiseBetweenTheRadials) {
    QImage img = Blank(200, 100);
    {
        Dc dc(&img);
        dc.SelectObject(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.SelectObject(Brush(RGB(0, 0, 0)));
        dc.Pie(0, 0, 200, 100, 200, 0, 0, 0);
    }
    // Samples the point `radius` pixels from the centre (100,50) at the given angle. y is flipped,
    // so angles grow counter-clockwise on screen.
    auto at = [&](double degrees, double radius) {
        const double a = degrees * std::numbers::pi / 180.0;
        return IsBlack(img, 100 + static_cast<int>(std::lround(radius * std::cos(a))),
                       50 - static_cast<int>(std::lround(radius * std::sin(a))));
    };
    EXPECT_TRUE(at(90, 40));
    EXPECT_TRUE(at(32, 40));
    EXPECT_TRUE(at(148, 40));
    EXPECT_FALSE(at(20, 40)); // beyond the start radial, by the true angle
    EXPECT_FALSE(at(160, 40));
    // Straight below the centre, at (100,80), which lies outside the upper wedge.
    EXPECT_FALSE(at(-90, 30));
    EXPECT_TRUE(IsBlack(img, 100, 1)); // the arc reaches the top
}

// Text is placed by the reference point its alignment names: every case must
// give exactly the picture of left/top at (20, 10).
TEST(Dc, TextAlignmentReferencePoints) {
    const Font font(QStringLiteral("Arial"), 26);
    const QString text = QStringLiteral("Hg4");
    auto draw = [&](unsigned align, int x, int y) {
        QImage img = Blank(160, 60);
        Dc dc(&img);
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(align);
        dc.TextOut(x, y, text);
        return img;
    };
    // The text's advance w, its ascent and its descent give where each alignment's reference point
    // must lie to reproduce the reference picture.
    const QFontMetrics m(font.QtFont());
    const int w = m.horizontalAdvance(text);
    const QImage reference = draw(TA_LEFT | TA_TOP, 20, 10);
    struct Case {
        const char* name;
        unsigned align;
        int x, y;
    };
    // For example, TA_RIGHT names the right end, so x is 20 + w. TA_BASELINE names the baseline,
    // so y is 10 + ascent.
    const Case cases[] = {
        {"right", TA_RIGHT | TA_TOP, 20 + w, 10},
        {"center", TA_CENTER | TA_TOP, 20 + w / 2, 10},
        {"baseline", TA_LEFT | TA_BASELINE, 20, 10 + m.ascent()},
        {"bottom", TA_LEFT | TA_BOTTOM, 20, 10 + m.ascent() + m.descent()},
        {"right bottom", TA_RIGHT | TA_BOTTOM, 20 + w, 10 + m.ascent() + m.descent()},
    };
    for (const Case& c : cases) {
        // Images compare pixel for pixel: a placement off by one pixel fails.
        EXPECT_EQ(draw(c.align, c.x, c.y), reference) << c.name;
    }
    // Top alignment keeps the ink inside the cell below the reference point.
    int top = 99, bottom = -1, left = 999;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            if (reference.pixel(x, y) != qRgb(255, 255, 255)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
        }
    }
    // Ink starts at or below y 10 and ends inside the 26-pixel cell. It still reaches below the
    // baseline, through the descender of "g".
    EXPECT_GE(top, 10);
    EXPECT_LT(bottom, 10 + 26);
    EXPECT_GT(bottom, 10 + m.ascent()); // the descender of "g"
    // Allows a few pixels of side bearing before the first glyph's ink.
    EXPECT_GE(left, 19);
    EXPECT_LE(left, 24);
}

TEST(Dc, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        QImage img = Blank(100, 40);
        {
            Dc dc(&img);
            dc.SelectObject(Font(QStringLiteral("Arial"), 20));
            dc.SetBkMode(mode);
            dc.SetBkColor(RGB(0, 0, 255));
            dc.TextOut(10, 5, QStringLiteral("ab"));
        }
        // (10,5) is the cell's top-left corner. OPAQUE paints it with the blue background colour,
        // while TRANSPARENT leaves it white.
        EXPECT_EQ(img.pixel(10, 5) == qRgb(0, 0, 255), mode == OPAQUE);
        // The pixel just left of the cell stays white in both modes.
        EXPECT_EQ(img.pixel(9, 5), qRgb(255, 255, 255));
    }
}

TEST(Dc, SaveAndRestoreBringBackTheDrawingState) {
    QImage img = Blank(20, 20);
    Dc dc(&img);
    dc.SetTextColor(RGB(1, 1, 1));
    const Pen pen(PS_SOLID, 3, RGB(9, 9, 9));
    dc.SelectObject(pen);
    // SaveDC returns an id. RestoreDC(-1) goes back to the latest save, and RestoreDC(id) goes
    // back to that save and drops every later one.
    const int first = dc.SaveDC();
    dc.SetTextColor(RGB(2, 2, 2));
    dc.SelectObject(Pen(PS_SOLID, 1, RGB(7, 7, 7)));
    dc.SetWindowOrg(5, 5);
    dc.SaveDC();
    dc.SetTextColor(RGB(3, 3, 3));
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), RGB(2, 2, 2));
    EXPECT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 1, 1));
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    // The window origin set after the first save is undone with it.
    EXPECT_EQ(dc.GetWindowOrg(), QPoint(0, 0));
    // Restoring to the first save used up every saved state, so both later restores fail.
    EXPECT_FALSE(dc.RestoreDC(first)); // already consumed
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST(Dc, MappingModesMoveLogicalCoordinates) {
    QImage img = Blank(40, 40);
    {
        Dc dc(&img);
        // Logical x maps to x - 100 + 5 and y to y - 50. The 40-pixel image therefore spans
        // logical 95..135 by 50..90, and Rect{110,60,112,62} lands on pixels 15..16, 10..11.
        dc.SetWindowOrg(100, 50);
        dc.SetViewportOrg(5, 0);
        EXPECT_EQ(dc.GetClipBox(), (Rect{95, 50, 135, 90}));
        dc.FillSolidRect(Rect{110, 60, 112, 62}, RGB(255, 0, 0));
        // Extents 1 to 2 double the scale: (110,60) maps to ((110-100)*2+5, (60-50)*2) = (25,20).
        // A one-unit rect covers pixels 25..26, 20..21.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportExt(2, 2);
        EXPECT_EQ(dc.LPtoDP(QPoint(110, 60)), QPoint(25, 20));
        EXPECT_EQ(dc.DPtoLP(QPoint(25, 20)), QPoint(110, 60));
        dc.FillSolidRect(Rect{110, 60, 111, 61}, RGB(0, 0, 255));
    }
    EXPECT_EQ(img.pixel(15, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(16, 11), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(17, 12), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(25, 20), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(26, 21), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(27, 22), qRgb(255, 255, 255));
}

TEST(Dc, ClipBoxFollowsIntersectClipRect) {
    QImage img = Blank(50, 50);
    {
        Dc dc(&img);
        // The reported clip box is the intersected rect, so the fill reaches only x 10..29 and y
        // 10..19.
        dc.IntersectClipRect(Rect{10, 10, 30, 20});
        EXPECT_EQ(dc.GetClipBox(), (Rect{10, 10, 30, 20}));
        dc.FillSolidRect(Rect{0, 0, 50, 50}, RGB(0, 0, 0));
    }
    EXPECT_TRUE(IsBlack(img, 10, 10));
    EXPECT_TRUE(IsBlack(img, 29, 19));
    EXPECT_FALSE(IsBlack(img, 30, 19));
    EXPECT_FALSE(IsBlack(img, 9, 10));
}

// Colour to monochrome: the source's background colour gives 1, all else 0.
// Monochrome to colour: 1 gives the destination's background colour, 0 its
// text colour.
TEST(Dc, BitBltConvertsBetweenColourAndMonochrome) {
    QImage colour = Blank(4, 1);
    // Pixels 0 and 3 equal the source's background colour. Pixel 1 differs by one in blue, which
    // shows the match is exact.
    colour.setPixel(0, 0, qRgb(10, 50, 100));
    colour.setPixel(1, 0, qRgb(10, 50, 101));
    colour.setPixel(2, 0, qRgb(255, 255, 255));
    colour.setPixel(3, 0, qRgb(10, 50, 100));
    Dc source(&colour);
    source.SetBkColor(RGB(10, 50, 100));

    Bitmap mono;
    auto memory = Dc::CreateCompatibleDC(&source);
    // A compatible memory context is monochrome before any bitmap is selected, so the bitmap made
    // from it is monochrome too.
    EXPECT_TRUE(memory->IsMonochrome());
    ASSERT_TRUE(mono.CreateCompatibleBitmap(*memory, 4, 1));
    EXPECT_TRUE(mono.IsMonochrome());
    memory->SelectObject(&mono);
    ASSERT_TRUE(memory->BitBlt(0, 0, 4, 1, &source, 0, 0, SRCCOPY));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(mono.Image().pixel(0, 0), white);
    EXPECT_EQ(mono.Image().pixel(1, 0), black);
    EXPECT_EQ(mono.Image().pixel(2, 0), black);
    EXPECT_EQ(mono.Image().pixel(3, 0), white);

    QImage out = Blank(4, 1);
    Dc dest(&out);
    dest.SetBkColor(RGB(1, 2, 3));
    dest.SetTextColor(RGB(200, 0, 0));
    // Back to colour: white (1) bits take the destination background (1,2,3), and black (0) bits
    // take its text colour (200,0,0).
    ASSERT_TRUE(dest.BitBlt(0, 0, 4, 1, memory.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(out.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(out.pixel(1, 0), qRgb(200, 0, 0));
    EXPECT_EQ(out.pixel(3, 0), qRgb(1, 2, 3));
}

TEST(Dc, BitBltRasterOperations) {
    struct Case {
        unsigned rop;
        QRgb expected;
    };
    const QRgb dst = qRgb(0xf0, 0x0f, 0x55);
    const QRgb src = qRgb(0x3c, 0xff, 0x0f);
    // Each raster operation works per channel: SRCINVERT is XOR, SRCAND is AND and SRCPAINT is OR.
    const Case cases[] = {
        {SRCCOPY, src},
        {SRCINVERT, qRgb(0xf0 ^ 0x3c, 0x0f ^ 0xff, 0x55 ^ 0x0f)},
        {SRCAND, qRgb(0xf0 & 0x3c, 0x0f & 0xff, 0x55 & 0x0f)},
        {SRCPAINT, qRgb(0xf0 | 0x3c, 0x0f | 0xff, 0x55 | 0x0f)},
    };
    for (const Case& c : cases) {
        QImage a = Blank(3, 3, src);
        QImage b = Blank(3, 3, dst);
        {
            Dc from(&a);
            Dc to(&b);
            ASSERT_TRUE(to.BitBlt(1, 1, 2, 2, &from, 0, 0, c.rop));
        }
        EXPECT_EQ(b.pixel(1, 1), c.expected) << std::hex << c.rop;
        // The blit starts at (1,1), so (0,0) keeps the destination colour.
        EXPECT_EQ(b.pixel(0, 0), dst) << std::hex << c.rop;
    }
    QImage a = Blank(2, 2);
    Dc dc(&a);
    // An unrecognised operation code fails, and so does a null source.
    EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, &dc, 0, 0, 0x12345678)); // unknown operation
    EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

TEST(Dc, EmptyBitmapLeavesAnInertContext) {
    Bitmap empty;
    QImage img = Blank(2, 2);
    Dc screen(&img);
    // A zero-width bitmap cannot be created. Selecting the empty bitmap leaves the memory context
    // invalid: drawing on it does nothing, and blitting from it fails.
    EXPECT_FALSE(empty.CreateCompatibleBitmap(screen, 0, 5));
    auto memory = Dc::CreateCompatibleDC(&screen);
    memory->SelectObject(&empty);
    EXPECT_FALSE(memory->IsValid());
    memory->FillSolidRect(Rect{0, 0, 5, 5}, RGB(0, 0, 0)); // no effect, no crash
    memory->TextOut(0, 0, QStringLiteral("x"));
    EXPECT_FALSE(screen.BitBlt(0, 0, 2, 2, memory.get(), 0, 0, SRCCOPY));
}

} // namespace
} // namespace orv
