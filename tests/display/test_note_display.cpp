#include "DisplayTestSupport.h"
#include "display/NeedleMeter.h"
#include "display/NoteDisplay.h"
#include "platform/DialogUnits.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace orv {
namespace {

using test::RenderControl;
using test::TextAt;

const QSize kSize = DluRect(0, 0, 70, 58).size();
const QString kBig = QStringLiteral("QuarterMain");
const QString kLabel = QStringLiteral("Comic Sans MS");
const QString kArial = QStringLiteral("Arial");
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// The label-font texts of the note view, right-aligned.
bool LabelAt(const QImage& img, int x, int y, const QString& text, COLORREF colour = kWhite,
             unsigned align = TA_RIGHT) {
    return TextAt(img, kLabel, 14, align | TA_TOP, x, y, text, colour);
}

void Click(QWidget& w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

class NoteDisplayTest : public ::testing::Test {
protected:
    CNoteDisplay display;
    int mode = 0;
    const int right = kSize.width();
    const int bottom = kSize.height();
    void SetUp() override { display.SetModeSource(&mode); }
    [[nodiscard]] QImage Render() const { return RenderControl(display, kSize); }
};

TEST_F(NoteDisplayTest, NoReadingShowsDashesAndARedZero) {
    const QImage img = Render();
    EXPECT_TRUE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 20, 32, QStringLiteral("-"), kWhite));
    EXPECT_TRUE(LabelAt(img, right - 15, 55, QStringLiteral("-")));
    EXPECT_TRUE(LabelAt(img, right - 2, 40, QStringLiteral("octave")));
    EXPECT_TRUE(LabelAt(img, right - 2, 12, QStringLiteral("0.00 Hz")));
    EXPECT_TRUE(LabelAt(img, right - 2, bottom - 14, QStringLiteral("0.00 Hz")));
    EXPECT_TRUE(LabelAt(img, 0, bottom - 14, QStringLiteral("0.00 Hz"), kRed, TA_LEFT));
    EXPECT_FALSE(LabelAt(img, 0, bottom - 14, QStringLiteral("0.00 Hz"), kGreen, TA_LEFT));
    EXPECT_EQ(img.pixel(right - 1, 0), ToQRgb(kPanelColour));

    const CNoteDisplay::Reading r = display.Read();
    EXPECT_EQ(r.fineCents, NO_NOTE_CENTS);
    EXPECT_EQ(r.coarseCents, NO_NOTE_CENTS);
}

TEST_F(NoteDisplayTest, A440ShowsA4InGreen) {
    display.SetFrequencies(440.0, 440.0);
    const QImage img = Render();
    EXPECT_TRUE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 20, 32, QStringLiteral("A"), kWhite));
    EXPECT_FALSE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 24, 32, QStringLiteral("A"), kWhite));
    EXPECT_TRUE(LabelAt(img, right - 15, 55, QStringLiteral("4")));
    EXPECT_TRUE(LabelAt(img, right - 2, 12, QStringLiteral("A4=440.00 Hz")));
    EXPECT_TRUE(LabelAt(img, 0, bottom - 14, QStringLiteral("440.00 Hz"), kGreen, TA_LEFT));
    EXPECT_FALSE(LabelAt(img, 0, bottom - 14, QStringLiteral("440.00 Hz"), kRed, TA_LEFT));
}

TEST_F(NoteDisplayTest, SharpNoteDrawsASmallSharpSign) {
    display.SetFrequencies(466.16, 466.16);
    const QImage img = Render();
    EXPECT_TRUE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 2, 32, QStringLiteral("A"), kWhite));
    EXPECT_TRUE(TextAt(img, kBig, 22, TA_LEFT | TA_TOP, 45, 40, QStringLiteral("#"), kWhite));
    EXPECT_FALSE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 45, 32, QStringLiteral("#"), kWhite));
    EXPECT_TRUE(LabelAt(img, right - 15, 55, QStringLiteral("4")));
    EXPECT_TRUE(LabelAt(img, right - 2, 12, QStringLiteral("A#4=466.16 Hz")));
}

TEST_F(NoteDisplayTest, ManualModeNamesTheTarget) {
    mode = 1;
    struct Case {
        const char* name;
        int octave, note;
        double hz;
        QString octaveText, target;
        COLORREF fine;
    };
    const Case cases[] = {
        {"E any octave, nothing matches", -1, 7, 82.41, QStringLiteral("-"),
         QStringLiteral("0.00 Hz"), kRed},
        {"E any octave, E3 played", -1, 7, 329.63, QStringLiteral("3"),
         QStringLiteral("E3=329.63 Hz"), kGreen},
        {"A3 while A4 plays", 3, 0, 440.0, QStringLiteral("3"), QStringLiteral("A3=220.00 Hz"),
         kRed},
    };
    for (const Case& c : cases) {
        display.SetManualTarget(c.octave, c.note);
        display.SetFrequencies(c.hz, c.hz);
        const QImage img = Render();
        const QString name = QString::fromLatin1(g_NoteNames[c.note]);
        EXPECT_TRUE(TextAt(img, kBig, 48, TA_LEFT | TA_TOP, 20, 32, name, kWhite)) << c.name;
        EXPECT_TRUE(LabelAt(img, right - 15, 55, c.octaveText)) << c.name;
        EXPECT_TRUE(LabelAt(img, right - 2, 12, c.target)) << c.name;
        EXPECT_TRUE(
            LabelAt(img, 0, bottom - 14, QString::asprintf("%.2f Hz", c.hz), c.fine, TA_LEFT))
            << c.name;
    }
    EXPECT_GT(display.Read().fineCents, 1700.0);
}

TEST_F(NoteDisplayTest, ClickSwitchesToTheFrequencyViewAndBack) {
    const int cx = kSize.width() / 2;
    {
        const QImage img = Render();
        EXPECT_FALSE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 35, QStringLiteral("Hz"), kWhite));
    }
    Click(display);
    EXPECT_EQ(display.ViewMode(), 1);
    {
        // No reading yet.
        const QImage img = Render();
        EXPECT_TRUE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 10, QStringLiteral("0.00 Hz"), kWhite));
        EXPECT_TRUE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 35, QStringLiteral("Hz"), kWhite));
        EXPECT_TRUE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 70, QStringLiteral("Note=-"), kWhite));
    }
    display.SetFrequencies(440.0, 440.5);
    {
        const QImage img = Render();
        EXPECT_TRUE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 10, QStringLiteral("440.00"), kWhite));
        EXPECT_TRUE(
            TextAt(img, kArial, 26, TA_CENTER | TA_TOP, cx, 70, QStringLiteral("Note=A"), kWhite));
    }
    Click(display);
    EXPECT_EQ(display.ViewMode(), 0);
    EXPECT_TRUE(TextAt(Render(), kBig, 48, TA_LEFT | TA_TOP, 20, 32, QStringLiteral("A"), kWhite));
}

TEST_F(NoteDisplayTest, PaintHandsTheDeviationsToTheNeedle) {
    CNeedleMeter needle;
    display.SetNeedle(&needle);
    display.resize(kSize);
    display.grab();
    EXPECT_EQ(needle.FineCents(), NO_NOTE_CENTS);
    EXPECT_EQ(needle.CoarseCents(), NO_NOTE_CENTS);
    display.SetFrequencies(445.0, 441.0);
    display.grab();
    EXPECT_NEAR(needle.FineCents(), 3.93, 0.01);
    EXPECT_NEAR(needle.CoarseCents(), 19.66, 0.01);
}

TEST_F(NoteDisplayTest, WidgetShowsThePictureOnScreen) {
    display.SetFrequencies(440.0, 440.0);
    display.resize(kSize);
    const QImage shown = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, Render());
}

TEST_F(NoteDisplayTest, CalibrationMakesTheReadingFlatter) {
    double calibration = 3.0;
    display.SetCalibrationSource(&calibration);
    display.SetFrequencies(440.0, 440.0);
    CNoteDisplay::Reading r = display.Read();
    EXPECT_DOUBLE_EQ(r.fineCents, -3.0);
    EXPECT_DOUBLE_EQ(r.coarseCents, -3.0);
    EXPECT_EQ(r.name, QStringLiteral("A"));
    EXPECT_TRUE(LabelAt(Render(), 0, bottom - 14, QStringLiteral("440.00 Hz"), kRed, TA_LEFT));

    calibration = 0.0;
    EXPECT_DOUBLE_EQ(display.Read().fineCents, 0.0);

    // "No note" is not a deviation: it stays -60 and the name stays "-",
    // whichever way the calibration points.
    display.SetFrequencies(0.0, 0.0);
    for (double c : {15.0, -15.0}) {
        calibration = c;
        r = display.Read();
        EXPECT_EQ(r.fineCents, NO_NOTE_CENTS) << c;
        EXPECT_EQ(r.name, QStringLiteral("-")) << c;
    }
}

TEST_F(NoteDisplayTest, ModelIsReachableThroughTheControl) {
    display.SetAFrequency(442.0);
    EXPECT_DOUBLE_EQ(display.NoteFreq(0, 4), 440.0); // the table changes only when rebuilt
    display.BuildNoteTable();
    EXPECT_DOUBLE_EQ(display.NoteFreq(0, 4), 442.0);
    display.SetManualTarget(12, 3);
    EXPECT_EQ(display.ManualOctave(), 12);
    EXPECT_EQ(display.ManualNote(), 3);
    mode = 1;
    display.SetFrequencies(440.0, 440.0);
    const QImage img = Render(); // octave 12 has a real frequency
    EXPECT_TRUE(LabelAt(img, right - 15, 55, QStringLiteral("12")));
}

} // namespace
} // namespace orv
