/*
 * Checks the beat indicator's picture, its repaints and its cross-thread beat delivery. Pictures
 * come from RenderControl and are sampled at the rectangles BeatIndicator::DotRect reports, so the
 * checks follow the indicator's own layout. Repaints are counted by an event filter on a shown
 * widget. Delivery is timed against steady_clock while Pump runs the event loop, which gives
 * queued beats the chance to arrive and light.
 */
#include "DisplayTestSupport.h"
#include "common/TestSupport.h"
#include "display/BeatIndicator.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::CountColour;
using test::RenderControl;

// The rendered background colour: a fresh or stopped indicator covers all 147 by 16 pixels with
// it.
constexpr QRgb kPanel = qRgb(10, 50, 100);
const QSize kSize(147, 16);
const Rect kRect{0, 0, kSize.width(), kSize.height()};

// Runs the event loop for a while.
void Pump(std::chrono::milliseconds ms) {
    (void)test::WaitFor([] { return false; }, ms);
}

// The colour at the centre of beat i's dot.
QRgb DotColour(const QImage& img, int i, int beats) {
    const Rect dot = BeatIndicator::DotRect(kRect, i, beats);
    return img.pixel((dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2);
}

TEST(BeatIndicator, BlankWhenOffAndTheHeardBeatLitInItsColour) {
    BeatIndicator indicator;
    QImage img = RenderControl(indicator, kSize);
    EXPECT_EQ(CountColour(img, img.rect(), kPanel), kSize.width() * kSize.height());

    // Start lays out dim dots before any beat is heard, with the measure's first dot in its own
    // dim colour.
    indicator.Start(4);
    img = RenderControl(indicator, kSize);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(DotColour(img, i, 4),
                  ToQRgb(i == 0 ? BeatIndicator::kMeasureDim : BeatIndicator::kOtherDim))
            << i;
    }

    indicator.SetBeat(0, 4);
    img = RenderControl(indicator, kSize);
    EXPECT_EQ(DotColour(img, 0, 4), ToQRgb(BeatIndicator::kMeasureLit));
    EXPECT_EQ(DotColour(img, 1, 4), ToQRgb(BeatIndicator::kOtherDim));

    indicator.SetBeat(2, 4);
    img = RenderControl(indicator, kSize);
    EXPECT_EQ(DotColour(img, 0, 4), ToQRgb(BeatIndicator::kMeasureDim));
    EXPECT_EQ(DotColour(img, 2, 4), ToQRgb(BeatIndicator::kOtherLit));
    // One lit dot, the rest of the row dim.
    const Rect lit = BeatIndicator::DotRect(kRect, 2, 4);
    // Every pixel in the lit colour lies inside beat 2's dot, so no other dot is lit.
    EXPECT_EQ(CountColour(img, img.rect(), ToQRgb(BeatIndicator::kOtherLit)),
              CountColour(img, lit.ToQRect(), ToQRgb(BeatIndicator::kOtherLit)));

    // Twenty beats still fit, each dot apart from its neighbours.
    indicator.SetBeat(19, 20);
    img = RenderControl(indicator, kSize);
    EXPECT_EQ(DotColour(img, 19, 20), ToQRgb(BeatIndicator::kOtherLit));
    // No two of the twenty dots overlap.
    for (int i = 1; i < 20; ++i) {
        EXPECT_LT(BeatIndicator::DotRect(kRect, i - 1, 20).right,
                  BeatIndicator::DotRect(kRect, i, 20).left);
    }
    EXPECT_LE(BeatIndicator::DotRect(kRect, 19, 20).right, kRect.right);

    indicator.Stop();
    img = RenderControl(indicator, kSize);
    EXPECT_EQ(CountColour(img, img.rect(), kPanel), kSize.width() * kSize.height());
}

class PaintCounter : public QObject {
public:
    int m_nPaints = 0;

protected:
    // Counts Paint events and passes every event on, since the base filter stops none.
    bool eventFilter(QObject* watched, QEvent* e) override {
        m_nPaints += e->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, e);
    }
};

TEST(BeatIndicator, PaintsOnlyWhenWhatItShowsChanges) {
    BeatIndicator indicator;
    indicator.resize(kSize);
    PaintCounter counter;
    indicator.installEventFilter(&counter);
    indicator.show();
    // Waits for the first paint, then lets any follow-up paints settle so that the baseline count
    // is stable.
    ASSERT_TRUE(test::WaitFor([&] { return counter.m_nPaints > 0; }, 5s));
    Pump(50ms);
    const auto paintsAfter = [&](const std::function<void()>& change) {
        const int before = counter.m_nPaints;
        change();
        Pump(50ms);
        return counter.m_nPaints - before;
    };
    EXPECT_EQ(paintsAfter([] {}), 0);
    // Repeating Start or SetBeat with the same values must not repaint; SetBeat(1, 3) repaints
    // because the number of beats changed.
    EXPECT_EQ(paintsAfter([&] { indicator.Start(4); }), 1);
    EXPECT_EQ(paintsAfter([&] { indicator.Start(4); }), 0);
    EXPECT_EQ(paintsAfter([&] { indicator.SetBeat(1, 4); }), 1);
    EXPECT_EQ(paintsAfter([&] { indicator.SetBeat(1, 4); }), 0);
    EXPECT_EQ(paintsAfter([&] { indicator.SetBeat(1, 3); }), 1);
    EXPECT_EQ(paintsAfter([&] { indicator.Stop(); }), 1);
    EXPECT_EQ(paintsAfter([&] { indicator.Stop(); }), 0);
}

TEST(BeatIndicator, ABeatAnnouncedFromAnotherThreadLightsNoEarlierThanItsMoment) {
    BeatIndicator indicator;
    indicator.Start(3);
    const auto heard = std::chrono::steady_clock::now() + 300ms;
    // The beat is announced from another thread for a moment 300 ms ahead; after 100 ms of event
    // processing it has arrived but waits, counted by Pending and not yet lit.
    std::thread announcer([&] { indicator.ScheduleBeat(1, 3, heard); });
    announcer.join();
    Pump(100ms);
    EXPECT_EQ(indicator.LitBeat(), -1);
    EXPECT_EQ(indicator.Pending(), 1);
    EXPECT_TRUE(test::WaitFor([&] { return indicator.LitBeat() == 1; }, 2s));
    EXPECT_GE(std::chrono::steady_clock::now(), heard);
    EXPECT_EQ(indicator.Pending(), 0);

    // Beats of a run that was stopped never light: neither those waiting for
    // their moment nor those still on their way.
    indicator.ScheduleBeat(2, 3, std::chrono::steady_clock::now() + 100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(indicator.Pending(), 1);
    // This beat is posted by a thread, and Stop follows before any event processing, so the beat
    // is still on its way when the run ends.
    std::thread late([&] { indicator.ScheduleBeat(0, 3, std::chrono::steady_clock::now()); });
    late.join();
    indicator.Stop();
    Pump(250ms);
    EXPECT_FALSE(indicator.Running());
    EXPECT_EQ(indicator.LitBeat(), -1);
    EXPECT_EQ(indicator.Pending(), 0);

    // A new run starts dark and takes its own beats.
    indicator.Start(3);
    indicator.ScheduleBeat(0, 3, std::chrono::steady_clock::now());
    EXPECT_TRUE(test::WaitFor([&] { return indicator.LitBeat() == 0; }, 2s));
}

} // namespace
} // namespace orv
