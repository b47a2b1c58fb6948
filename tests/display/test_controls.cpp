/*
 * Checks the panel's small controls and the click sound resource. Pictures are drawn by each
 * control's Render into images first filled with magenta, so any pixel still magenta shows a gap.
 * Colours are compared exactly through CountColour, and text through TextAt. The slider is tested
 * through its Compose function and through grab over a striped parent. The hover test moves the
 * real cursor and waits for the events that follow.
 */
#include "DisplayTestSupport.h"
#include "common/TestSupport.h"
#include "display/OnOffButton.h"
#include "display/TextLabel.h"
#include "display/TransparentSlider.h"
#include "platform/DialogUnits.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

namespace orv {
namespace {

using test::CountColour;
using test::RenderControl;
using test::TextAt;

constexpr QRgb kPanel = qRgb(10, 50, 100);

// ----- switch button

class OnOffButtonTest : public ::testing::Test {
protected:
    COnOffButton button;
    // 34 by 14 dialog units, converted to pixels by DluRect.
    const QSize size = DluRect(0, 0, 34, 14).size();
    const Rect rect{0, 0, size.width(), size.height()};
    [[nodiscard]] QImage Render() const {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        Dc dc(&img);
        button.Render(dc, rect);
        return img;
    }
};

TEST_F(OnOffButtonTest, OnIsAGreenBlockAtTheLeftOffARedBlockAtTheRight) {
    const QRgb green = qRgb(0, 128, 0);
    const QRgb red = qRgb(128, 0, 0);
    EXPECT_EQ(button.IsOn(), 1); // the default
    const Rect on = COnOffButton::BlockRect(rect, true);
    const Rect off = COnOffButton::BlockRect(rect, false);
    // The on block starts 5 pixels in, the off block ends 5 pixels before the right edge, and the
    // off block starts 20 pixels right of the on block.
    EXPECT_EQ(on.left, 5);
    EXPECT_EQ(off.right, size.width() - 5);
    EXPECT_EQ(off.left, on.left + 20);

    QImage img = Render();
    // adjusted(1, 1, -2, -2) drops one edge pixel at the top and left and two at the bottom and
    // right, so width and height each lose 3 and every remaining pixel must be green.
    EXPECT_EQ(CountColour(img, on.ToQRect().adjusted(1, 1, -2, -2), green),
              (on.Width() - 3) * (on.Height() - 3));
    EXPECT_EQ(CountColour(img, img.rect(), red), 0);
    // "On" to the block's right, in white.
    EXPECT_GT(CountColour(img, QRect(on.right + 1, on.top, 20, on.Height()), qRgb(255, 255, 255)),
              0);

    EXPECT_EQ(button.SetState(0, 0), 0);
    EXPECT_EQ(button.IsOn(), 0);
    img = Render();
    EXPECT_EQ(CountColour(img, off.ToQRect().adjusted(1, 1, -2, -2), red),
              (off.Width() - 3) * (off.Height() - 3));
    EXPECT_EQ(CountColour(img, img.rect(), green), 0);
    EXPECT_GT(CountColour(img, QRect(5, off.top, off.left - 5, off.Height()), qRgb(255, 255, 255)),
              0); // "Off" to the block's left
    // Sunken outer edge, raised block.
    const QRgb shadow = button.palette().color(QPalette::Dark).rgb();
    const QRgb highlight = button.palette().color(QPalette::Light).rgb();
    EXPECT_EQ(img.pixel(0, 0), shadow);
    EXPECT_EQ(img.pixel(size.width() - 1, size.height() - 1), highlight);
    EXPECT_EQ(img.pixel(off.left, off.top), highlight);
    EXPECT_EQ(img.pixel(off.right - 1, off.bottom - 1), shadow);
    EXPECT_EQ(CountColour(img, img.rect(), qRgb(255, 0, 255)), 0); // covers its whole area
}

TEST_F(OnOffButtonTest, PressingEmitsClickedButKeepsTheState) {
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.resize(size);
    const QPointF p(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, p, button.mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, button.mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Press and release go straight to the button through sendEvent, without showing a window.
    QCoreApplication::sendEvent(&button, &press);
    QCoreApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.IsOn(), 1);
}

TEST(OnOffButton, HoverFollowsTheCursorFromOneButtonToTheOther) {
    QWidget window;
    window.resize(200, 60);
    COnOffButton a(&window);
    COnOffButton b(&window);
    a.setGeometry(10, 10, 51, 22);
    b.setGeometry(100, 10, 51, 22);
    window.show();
    // The cursor starts near the window's bottom-right corner, clear of both buttons; hover
    // follows real enter and leave events, which arrive asynchronously, hence WaitFor.
    QCursor::setPos(window.mapToGlobal(QPoint(190, 55)));
    ASSERT_TRUE(test::WaitFor([&] { return a.IsHover() == 0 && b.IsHover() == 0; },
                              std::chrono::seconds(2)));

    QCursor::setPos(a.mapToGlobal(QPoint(20, 10)));
    EXPECT_TRUE(test::WaitFor([&] { return a.IsHover() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(a.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.IsHover(), 0);

    QCursor::setPos(b.mapToGlobal(QPoint(20, 10)));
    EXPECT_TRUE(test::WaitFor([&] { return b.IsHover() == 1 && a.IsHover() == 0; },
                              std::chrono::seconds(2)));
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    // Leaving a button takes its pointing-hand cursor away again.
    EXPECT_NE(a.cursor().shape(), Qt::PointingHandCursor);
}

// ----- text label

TEST(TextLabel, EmptyIsAPlainPanelBox) {
    CTextLabel label;
    const QSize size(60, 20);
    const QImage img = RenderControl(label, size);
    EXPECT_EQ(CountColour(img, img.rect(), kPanel), size.width() * size.height());
}

TEST(TextLabel, TextIsCentredWhiteAndClipped) {
    CTextLabel label;
    label.SetText(QStringLiteral("Tempo=120"));
    EXPECT_EQ(label.Text(), QStringLiteral("Tempo=120"));
    const QSize size(120, 22);
    QImage img = RenderControl(label, size);
    // The reference draws "Tempo=120" in QuarterMain at height 16, centred on x = 60 (half the
    // 120-pixel width), with its top at y = 1.
    EXPECT_TRUE(TextAt(img, QStringLiteral("QuarterMain"), 16, TA_CENTER | TA_TOP, 60, 1,
                       QStringLiteral("Tempo=120"), RGB(255, 255, 255)));

    label.SetText(QStringLiteral("A text much wider than the label"));
    // At 40 pixels wide the label clips the long text rather than shrinking it, so glyphs reach
    // both 4-pixel edge strips.
    img = RenderControl(label, QSize(40, 22));
    // Text reaches both edges: light pixels there (anti-aliased, so not only pure white).
    const auto light = [&img](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                n += qGray(img.pixel(x, y)) >= 160 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(light(QRect(0, 0, 4, 22)), 0);
    EXPECT_GT(light(QRect(36, 0, 4, 22)), 0);
}

// ----- slider

TEST(TransparentSlider, ComposeAndsThePanelColourWhereTheControlShowsIt) {
    struct Case {
        QRgb control, parent, expected;
    };
    // Each column holds one case. A control pixel exactly equal to kPanel becomes the parent pixel
    // ANDed with kPanel per channel, e.g. (200, 100, 50) & (10, 50, 100) = (8, 32, 32). Any other
    // control pixel, even one that differs only by 1 in blue, gives the parent pixel unchanged.
    const Case cases[] = {
        {kPanel, qRgb(255, 255, 255), kPanel},
        {kPanel, qRgb(200, 100, 50), qRgb(200 & 10, 100 & 50, 50 & 100)},
        {kPanel, kPanel, kPanel},
        {qRgb(10, 50, 101), qRgb(200, 100, 50), qRgb(200, 100, 50)},
        {qRgb(255, 255, 255), qRgb(1, 2, 3), qRgb(1, 2, 3)},
    };
    QImage control(static_cast<int>(std::size(cases)), 2, QImage::Format_RGB32);
    QImage parent(control.size(), QImage::Format_RGB32);
    for (int i = 0; i < control.width(); ++i) {
        for (int y = 0; y < 2; ++y) {
            control.setPixel(i, y, cases[i].control);
            parent.setPixel(i, y, cases[i].parent);
        }
    }
    const QImage out = CTransparentSlider::Compose(control, parent);
    for (int i = 0; i < control.width(); ++i) {
        // Only the second row is checked; both rows hold the same case.
        EXPECT_EQ(out.pixel(i, 1), cases[i].expected) << i;
    }
}

// A parent with stripes of several colours under its slider.
class StripedPanel : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(kPanel));
        for (int x = 0; x < width(); x += 12) {
            p.fillRect(QRect(x, 0, 4, height()), QColor(255, 255, 255));
            p.fillRect(QRect(x + 4, 0, 4, height()), QColor(200, 100, 50));
        }
    }
    // Mirrors paintEvent's 12-pixel period of 4 white, 4 (200, 100, 50) and 4 panel pixels; x = 30
    // gives 30 % 12 = 6, the (200, 100, 50) stripe.
    static QRgb PixelAt(int x) {
        const int m = x % 12;
        return m < 4 ? qRgb(255, 255, 255) : m < 8 ? qRgb(200, 100, 50) : kPanel;
    }
};

TEST(TransparentSlider, ShowsTheParentsSnapshotTakenOnce) {
    StripedPanel parent;
    parent.resize(300, 100);
    CTransparentSlider slider(Qt::Horizontal, &parent);
    slider.setGeometry(30, 20, 200, 50);
    QPalette pal = slider.palette();
    pal.setColor(QPalette::Window, QColor(kPanel));
    slider.setPalette(pal);

    QImage img = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Grabbing takes one snapshot of the parent, and slider column x lies over parent column x +
    // 30.
    EXPECT_EQ(slider.SnapshotCount(), 1);
    // The top rows lie clear of the groove and the handle.
    for (int x = 0; x < 200; ++x) {
        const QRgb p = StripedPanel::PixelAt(x + 30);
        ASSERT_EQ(img.pixel(x, 1), p & kPanel) << x;
    }
    // The groove and handle are drawn over it.
    int other = 0;
    for (int x = 0; x < 200; ++x) {
        const QRgb p = StripedPanel::PixelAt(x + 30);
        other += img.pixel(x, 25) != (p & kPanel) ? 1 : 0;
    }
    EXPECT_GT(other, 0);

    // A slider whose own background is not the panel colour shows the parent unchanged.
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    slider.setPalette(pal);
    img = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A palette change and a second grab reuse the first snapshot, so the count stays at 1 while
    // the composed picture changes.
    EXPECT_EQ(slider.SnapshotCount(), 1);
    for (int x = 0; x < 200; ++x) {
        ASSERT_EQ(img.pixel(x, 1), StripedPanel::PixelAt(x + 30)) << x;
    }
}

// ----- click sound

TEST(ClickSound, IsAShortMonoEightBitWave) {
    QFile file(QStringLiteral(":/res/click.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), 44);
    EXPECT_EQ(data.mid(0, 4), QByteArray("RIFF"));
    EXPECT_EQ(data.mid(8, 8), QByteArray("WAVEfmt "));
    // The offsets follow the 44-byte RIFF/WAVE header: a 16-byte fmt chunk followed directly by
    // the data chunk.
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 20), 1); // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 22), 1); // mono
    const quint32 rate = qFromLittleEndian<quint32>(d + 24);
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 34), 8);
    EXPECT_EQ(data.mid(36, 4), QByteArray("data"));
    const quint32 bytes = qFromLittleEndian<quint32>(d + 40);
    // The data chunk runs to the end of the file.
    EXPECT_EQ(bytes + 44, static_cast<quint32>(data.size()));
    // A mono 8-bit sample takes one byte, so the byte count divided by the rate is the length:
    // 5,000 bytes at 20,000 samples per second is 0.25 seconds.
    const double seconds = double(bytes) / rate;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 0.3);
}

} // namespace
} // namespace orv
