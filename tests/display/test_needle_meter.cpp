/*
 * Checks the needle meter against positions computed here from its geometry. The pivot kBase sits
 * at the horizontal centre, 6 pixels above the bottom, and needles reach 5/14 of the width. Cents
 * map to degrees by -90 - (50 / range) * cents, with y pointing down. The range is read at each
 * render through the int pointer given to SetRangeSource, so the fixture changes it simply by
 * assigning range.
 */
#include "DisplayTestSupport.h"
#include "display/NeedleMeter.h"
#include "display/Panel.h"
#include "platform/DialogUnits.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orv {
namespace {

using test::CountColour;
using test::RenderControl;
using test::TextAt;

const QSize kSize = DluRect(0, 0, 129, 58).size();
const Rect kRect{0, 0, kSize.width(), kSize.height()};
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// Positions worked out from the meter's geometry, independently of its code.
const int kW = kSize.width();
const int kCx = kW / 2;
const QPoint kBase(kCx, kSize.height() - 6);

// Truncates toward zero; -90 degrees points straight up because image y grows downward.
QPoint Polar(QPoint from, double degrees, double factor) {
    const double a = degrees * std::numbers::pi / 180.0;
    return from + QPoint(static_cast<int>(kW * std::cos(a) * factor),
                         static_cast<int>(kW * std::sin(a) * factor));
}

QPoint Tip(double cents, int range) {
    // 50 / range is integer division: the factor is 1 for ranges 50 and 37, 2 for 25 and 5 for 10.
    // So 55 cents at range 50 gives -145 degrees, left of vertical.
    return Polar(kBase, -90.0 - (50 / range) * cents, 5.0 / 14);
}

// The pixel 80 % of the way from the pivot to the needle's tip.
QRgb AlongNeedle(const QImage& img, double cents, int range) {
    const QPoint p = kBase + (Tip(cents, range) - kBase) * 0.8;
    return img.pixel(p);
}

bool LabelAt(const QImage& img, int m, double angle) {
    // Labels sit on a circle of 0.4 widths around a point 12 pixels above the bottom, drawn black
    // on white and top-centred.
    const QPoint p = Polar(QPoint(kCx, kSize.height() - 12), angle, 0.4);
    return TextAt(img, QStringLiteral("Small Fonts"), 10, TA_CENTER | TA_TOP, p.x(), p.y(),
                  QString::number(m), RGB(0, 0, 0), RGB(255, 255, 255));
}

class NeedleMeterTest : public ::testing::Test {
protected:
    CNeedleMeter meter;
    int range = 50;
    void SetUp() override { meter.SetRangeSource(&range); }
    [[nodiscard]] QImage Render() const { return RenderControl(meter, kSize); }
};

TEST_F(NeedleMeterTest, DialPivotAndPanel) {
    const QImage img = Render();
    const int cx = kSize.width() / 2;
    EXPECT_EQ(img.pixel(cx, 1), kWhite);                               // the arc touches the top
    EXPECT_EQ(img.pixel(0, 0), ToQRgb(kPanelColour));                  // outside the fan
    EXPECT_EQ(img.pixel(2, kSize.height() - 3), ToQRgb(kPanelColour)); // the wedge at the corner
    EXPECT_EQ(img.pixel(cx + 3, kSize.height() - 7), kBlack);          // pivot, beside the needles
}

TEST_F(NeedleMeterTest, ZeroStandsVertical) {
    meter.SetDeviation(0.0, 0.0);
    const QImage img = Render();
    const QPoint base = kBase;
    const int length = static_cast<int>(kSize.width() * (5.0 / 14.0));
    EXPECT_EQ(CNeedleMeter::NeedleTip(kRect, 0.0, 50), base - QPoint(0, length));
    // The green run stops 8 pixels short of the base, clear of the pivot.
    for (int y = base.y() - length + 1; y < base.y() - 8; ++y) {
        ASSERT_EQ(img.pixel(base.x(), y), kGreen) << y;
    }
    EXPECT_NE(img.pixel(base.x(), base.y() - length - 4), kGreen);
}

TEST_F(NeedleMeterTest, FineNeedleColourAndClamp) {
    struct Case {
        double fine;
        int range;
        QRgb colour;
        double shownAt; // the deviation the needle shows after the 110 % clamp
    };
    // At 1.9 cents the fine needle is green; at 2 cents and at 3 cents (range 10) it is red. Past
    // 110 % of the range the needle stops, so 70 at range 50 shows 55 and -70 at range 25 shows
    // -27.5. The coarse needle is parked at -60.
    const Case cases[] = {
        {1.9, 50, kGreen, 1.9}, {-1.9, 50, kGreen, -1.9}, {2.0, 50, kRed, 2.0},
        {-3.0, 10, kRed, -3.0}, {70.0, 50, kRed, 55.0},   {-70.0, 25, kRed, -27.5},
    };
    for (const Case& c : cases) {
        range = c.range;
        meter.SetDeviation(-60.0, c.fine);
        const QImage img = Render();
        EXPECT_EQ(AlongNeedle(img, c.shownAt, c.range), c.colour) << c.fine;
    }
    // Range 10, -3 cents: right of the vertical at -75 degrees (k = 5).
    EXPECT_EQ(CNeedleMeter::NeedleTip(kRect, -3.0, 10), Polar(kBase, -75.0, 5.0 / 14));
    EXPECT_GT(Tip(-3.0, 10).x(), kCx);
}

TEST_F(NeedleMeterTest, DeviationsAreClampedAndStoredAtTheScaleEnd) {
    meter.SetDeviation(75.0, -80.0);
    // SetDeviation clamps both values to ±60 cents and stores a NaN as -60.
    EXPECT_EQ(meter.CoarseCents(), 60.0);
    EXPECT_EQ(meter.FineCents(), -60.0);
    meter.SetDeviation(std::nan(""), 10.0);
    EXPECT_EQ(meter.CoarseCents(), -60.0);
    meter.SetDeviation(60.0, 60.0);
    // The meter is resized so that grab paints at its real size; that paint narrows the stored
    // values to 110 % of range 50.
    meter.resize(kSize);
    meter.grab(); // a paint stores the 110 % limit back
    EXPECT_DOUBLE_EQ(meter.FineCents(), 55.0);
    EXPECT_DOUBLE_EQ(meter.CoarseCents(), 55.0);
}

TEST_F(NeedleMeterTest, ScaleLabelsForEachRange) {
    for (int g : {50, 25, 10}) {
        range = g;
        const QImage img = Render();
        const int step = g / 5;
        double angle = -40.0;
        // Eleven labels run from -range to +range in steps of range / 5, each at the needle's
        // angle for its value, so -range always lands at -40 degrees and +range at -140.
        for (int m = -g; m <= g; m += step, angle -= 10.0) {
            EXPECT_TRUE(LabelAt(img, m, angle)) << g << " " << m;
        }
        // The other ranges' ends are not there.
        for (int other : {50, 25, 10}) {
            if (other != g) {
                EXPECT_FALSE(LabelAt(img, other, -140.0)) << g << " " << other;
            }
        }
    }
}

TEST_F(NeedleMeterTest, UnusualRanges) {
    range = 37;
    QImage img = Render();
    double angle = -53.0;
    // 37 / 5 = 7 and 50 / 37 = 1, so the labels run -37, -30, ... 33 at one degree per cent,
    // starting at -90 + 37 = -53 degrees.
    for (int m = -37; m <= 33; m += 7, angle -= 7.0) {
        EXPECT_TRUE(LabelAt(img, m, angle)) << m;
    }
    range = 50;
    const QImage fifty = Render();
    // Ranges 0, 1, 4, 51, 1000 and -10, and having no source at all, fall back to 50 and give an
    // identical picture.
    for (int g : {0, 1, 4, 51, 1000, -10}) {
        range = g;
        EXPECT_EQ(meter.Range(), 50) << g;
        EXPECT_EQ(Render(), fifty) << g;
    }
    meter.SetRangeSource(nullptr);
    EXPECT_EQ(Render(), fifty);
}

TEST_F(NeedleMeterTest, LeftClickEmitsClicked) {
    int clicks = 0;
    QObject::connect(&meter, &CNeedleMeter::clicked, [&] { ++clicks; });
    // Only the left press counts, and no release is needed.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), b, b,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&meter, &press);
    }
    EXPECT_EQ(clicks, 1);
}

TEST_F(NeedleMeterTest, NoReadingParksBothNeedlesPastTheRightEnd) {
    // A fresh meter has had no SetDeviation, so both needles show -60 cents.
    const QImage img = Render();
    // -60 cents clamps to -55: 5 degrees right of the -50 label's radial.
    EXPECT_EQ(AlongNeedle(img, -55.0, 50), kRed);
    EXPECT_EQ(CNeedleMeter::NeedleTip(kRect, -55.0, 50), Polar(kBase, -35.0, 5.0 / 14));
    EXPECT_EQ(CountColour(img, img.rect(), kGreen), 0);
}

// Enlarged, the fan's arc is smoothed: pixels between white and the panel
// colour appear along it, where the classic picture has only the two.
TEST_F(NeedleMeterTest, AntialiasedArcWhenEnlarged) {
    const auto blends = [](const QImage& img) {
        int n = 0;
        // Counts top-half pixels that are neither white nor the panel colour and have red above
        // 20: blends of the arc's white into the panel.
        for (int y = 0; y < img.height() / 2; ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                n += p != kWhite && p != ToQRgb(kPanelColour) && qRed(p) > 20 ? 1 : 0;
            }
        }
        return n;
    };
    const auto render = [&](int zoom) {
        QImage img(kSize * zoom / 100, QImage::Format_RGB32);
        Dc dc(&img);
        // ZoomedClient gives the client rectangle for a 200 % zoom, in an image twice kSize.
        meter.Render(dc, ZoomedClient(dc, img.size(), zoom));
        return img;
    };
    const int aliased = blends(render(200));
    meter.SetAntialias(true);
    const QImage smooth = render(200);
    EXPECT_GT(blends(smooth), aliased + 100);
    // Still the whole dial, twice as large: the arc touches the top at the middle.
    EXPECT_EQ(smooth.pixel(smooth.width() / 2, 2), kWhite);
    EXPECT_EQ(smooth.pixel(2, 2), ToQRgb(kPanelColour));
}

} // namespace
} // namespace orv
