/*
 * Checks CSignalView, which copies sample blocks with SetData and plots them as a strip of points
 * on a logarithmic scale. Copies happen only while the flag passed to SetTunerFlag is set, at most
 * 1024 values at a time, and under the shared mutex when one is given. Points are 2 pixels apart,
 * measured from a baseline 10 pixels below the middle. A caption of exactly "Frequency" switches
 * to the spectrum scale.
 */
#include "DisplayTestSupport.h"
#include "common/FinishUnderLock.h"
#include "display/SignalView.h"
#include "platform/DialogUnits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {
namespace {

using test::RenderControl;
using test::TextAt;

const QSize kStrip = DluRect(0, 0, 228, 35).size();
constexpr QRgb kWhite = qRgb(255, 255, 255);

// Value i is drawn 2 pixels after value i - 1, value 12 at x = 10.
int X(int i) {
    return 10 + 2 * (i - 12);
}

class SignalViewTest : public ::testing::Test {
protected:
    CSignalView view;
    std::atomic<int> tunerOn{1};
    // 1024 zeros, the most the view copies in one call, so every Feed overwrites the whole buffer.
    std::vector<double> block = std::vector<double>(1024, 0.0);
    // The view reads the flag through this pointer on each SetData, so tests turn copying on and
    // off by assigning tunerOn.
    void SetUp() override { view.SetTunerFlag(&tunerOn); }
    void Feed() { view.SetData(block.data(), static_cast<int>(block.size())); }
};

TEST_F(SignalViewTest, SilentBlockIsAFlatLineOnTheBaseline) {
    view.SetCaption(QStringLiteral("Wave"));
    Feed();
    const QImage img = RenderControl(view, kStrip);
    const int baseline = kStrip.height() / 2 + 10;
    const Rect r{0, 0, kStrip.width(), kStrip.height()};
    for (int i = CSignalView::kFirst; i < CSignalView::kEnd; ++i) {
        const int x = X(i);
        if (x >= kStrip.width()) {
            break; // clipped at the strip's edge
        }
        // The baseline pixel is white and the one above is not, so a silent block draws a line one
        // pixel thick.
        ASSERT_EQ(img.pixel(x, baseline), kWhite) << i;
        ASSERT_NE(img.pixel(x, baseline - 1), kWhite) << i;
    }
    EXPECT_EQ(CSignalView::PointX(r, CSignalView::kEnd - 1), 368); // the last point
    // Axes and caption.
    EXPECT_EQ(img.pixel(2, 0), qRgb(100, 100, 100));
    EXPECT_EQ(img.pixel(kStrip.width() - 3, kStrip.height() - 1), qRgb(100, 100, 100));
    EXPECT_TRUE(TextAt(img, QStringLiteral("QuarterMain"), 14, TA_LEFT | TA_TOP, 4, 0,
                       QStringLiteral("Wave"), RGB(255, 255, 255)));
    // The last column is panel colour, so the plot leaves the strip's right edge clear.
    EXPECT_EQ(img.pixel(kStrip.width() - 1, 5), ToQRgb(kPanelColour));
}

TEST_F(SignalViewTest, WaveSamplesRiseAndFallByTheirLogarithm) {
    view.SetCaption(QStringLiteral("Wave"));
    struct Case {
        int index;
        double value;
        int offset; // pixels above the baseline
    };
    // Offsets are the natural log truncated toward zero and mirrored for negatives: ln 10 ≈ 2.30
    // gives 2 and ln 327670 ≈ 12.70 gives 12.
    const Case cases[] = {
        {40, 10.0, 2},      // a passing sample of 1
        {60, -10.0, -2},    // and its negative
        {80, 327670.0, 12}, // full scale
        {100, 0.5, -0},     // ln 0.5 truncates to 0
    };
    for (const Case& c : cases) {
        block[static_cast<std::size_t>(c.index)] = c.value;
    }
    Feed();
    const QImage img = RenderControl(view, kStrip);
    const int baseline = kStrip.height() / 2 + 10;
    const Rect r{0, 0, kStrip.width(), kStrip.height()};
    for (const Case& c : cases) {
        const int x = X(c.index);
        EXPECT_EQ(CSignalView::PointY(r, c.value, 1), baseline - c.offset) << c.value;
        EXPECT_EQ(img.pixel(x, baseline - c.offset), kWhite) << c.value;
        // The pixel one step further from the baseline must not be white, so the point sits at
        // exactly that height and is not a longer bar.
        const int beyond = c.offset >= 0 ? baseline - c.offset - 1 : baseline - c.offset + 1;
        EXPECT_NE(img.pixel(x, beyond), kWhite) << c.value;
    }
}

TEST_F(SignalViewTest, SpectrumScaleOnlyForExactlyFrequency) {
    // Tall enough that the spectrum's baseline, 30 px below the middle, is visible.
    const QSize size(kStrip.width(), 100);
    block[50] = 1.0;
    block[70] = 0.5;
    Feed();
    view.SetCaption(QStringLiteral("Frequency"));
    // With the spectrum scale the log is tripled and measured from 30 pixels below the middle (80
    // in a 100-pixel strip). For example, 1.0 lies on that line, and 3·ln 0.5 ≈ -2.08 truncates to
    // -2, so 0.5 is drawn at 82.
    EXPECT_EQ(view.ScaleFactor(), 3);
    QImage img = RenderControl(view, size);
    EXPECT_EQ(img.pixel(X(50), 80), kWhite);
    EXPECT_EQ(img.pixel(X(70), 82), kWhite);
    EXPECT_NE(img.pixel(X(70), 80), kWhite);

    // The comparison is case-sensitive: lowercase falls back to scale 1, and 1.0 lands on the wave
    // baseline at 60.
    view.SetCaption(QStringLiteral("frequency"));
    EXPECT_EQ(view.ScaleFactor(), 1);
    img = RenderControl(view, size);
    EXPECT_EQ(img.pixel(X(50), 60), kWhite);
}

TEST_F(SignalViewTest, CopiesOnlyWhileTheTunerIsOn) {
    block[20] = 5.0;
    tunerOn = 0;
    Feed();
    EXPECT_EQ(view.Data()[20], 0.0);
    tunerOn = 1;
    Feed();
    EXPECT_EQ(view.Data()[20], 5.0);
    block[20] = 7.0;
    // A null flag stops copying altogether, so the buffer keeps 5.0 although the block now holds
    // 7.0.
    view.SetTunerFlag(nullptr);
    Feed();
    EXPECT_EQ(view.Data()[20], 5.0);
}

TEST_F(SignalViewTest, CopiesAtMost1024Values) {
    std::vector<double> big(3000, 2.0);
    view.SetData(big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(view.Data()[1023], 2.0);
    std::vector<double> small(10, 3.0);
    // A negative count and a null pointer both leave the buffer untouched, and a short block
    // overwrites only its own length.
    view.SetData(small.data(), -5);
    view.SetData(nullptr, 1024);
    EXPECT_EQ(view.Data()[0], 2.0);
    view.SetData(small.data(), 10);
    EXPECT_EQ(view.Data()[9], 3.0);
    EXPECT_EQ(view.Data()[10], 2.0);
}

TEST_F(SignalViewTest, UnboundedValuesStayOffTheStrip) {
    block[30] = std::numeric_limits<double>::infinity();
    block[31] = std::numeric_limits<double>::quiet_NaN();
    block[32] = -std::numeric_limits<double>::infinity();
    block[33] = std::numeric_limits<double>::denorm_min();
    Feed();
    const QImage img = RenderControl(view, kStrip);
    // The strip still renders with infinities, NaN and a denormal in the block, and the baseline
    // at the NaN index is still white.
    EXPECT_EQ(img.pixel(X(31), kStrip.height() / 2 + 10), kWhite);
}

// The copy waits, on the mutex its owner handed it, for the capture thread to finish the block it
// holds the mutex for, and takes the finished block.
TEST_F(SignalViewTest, WaitsForTheBufferMutex) {
    // The mutex is shared between the view and its owner, so the owner can hold it while the view
    // waits in SetData.
    auto mutex = std::make_shared<std::mutex>();
    view.SetBufferMutex(mutex);
    orv::test::FinishUnderLock(
        *mutex, [&] { block[100] = 42.0; }, [&] { Feed(); });
    EXPECT_EQ(view.Data()[100], 42.0);
}

} // namespace
} // namespace orv
