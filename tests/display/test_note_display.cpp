/*
 * Checks CNoteDisplay by rendering it into an image and looking for text at the positions its own
 * LayoutFor computes, in the expected font and colour. The fixture hands the display a local mode
 * integer through SetModeSource, so a test can switch to manual mode (1) just by assigning it.
 * Read() gives the reading (name, octave, cents, target text) that painting uses. L() must be
 * called again after every change because the layout depends on the current target and cents
 * texts. BlendBox finds antialiased ink of one colour, which lets the tests measure overlaps and
 * letter size without knowing the font's exact pixels.
 */
#include "DisplayTestSupport.h"
#include "display/NeedleMeter.h"
#include "display/NoteDisplay.h"
#include "display/Panel.h"
#include "platform/DialogUnits.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

using test::RenderControl;
using test::TextAt;

// The size comes from dialog units, so pixel positions in these tests follow the DluRect
// conversion rather than fixed numbers.
const QSize kSize = DluRect(0, 0, 70, 58).size();
const QString kBig = QStringLiteral("QuarterMain");
const QString kArial = QStringLiteral("Arial");
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

using Layout = CNoteDisplay::NoteLayout;

// TA_TOP is always added, so p is the top of the text; only the horizontal alignment varies, with
// white right-aligned text as the default.
bool At(const QImage& img, const Font& font, QPoint p, const QString& text,
        COLORREF colour = kWhite, unsigned align = TA_RIGHT) {
    return TextAt(img, font, align | TA_TOP, p.x(), p.y(), text, colour);
}

// Pixels that are a blend of the panel and colour (antialiased text of that
// colour), nearer to it than to other; their bounding box within band.
QRect BlendBox(const QImage& img, QRect band, COLORREF colour, COLORREF other) {
    // Projects p onto the segment from the panel colour to c; t is clamped to [0, 1] so colours
    // beyond either end are measured to that end. For example, a pixel equal to c gives t = 1 and
    // distance 0, and a half-way blend gives t = 0.5 and also distance 0.
    const auto distance = [](QRgb p, COLORREF c) {
        // Distance of p from the line panel..c in RGB space.
        const double pr = GetRValue(kPanelColour), pg = GetGValue(kPanelColour),
                     pb = GetBValue(kPanelColour);
        const double dr = GetRValue(c) - pr, dg = GetGValue(c) - pg, db = GetBValue(c) - pb;
        const double vr = qRed(p) - pr, vg = qGreen(p) - pg, vb = qBlue(p) - pb;
        const double t =
            std::clamp((vr * dr + vg * dg + vb * db) / (dr * dr + dg * dg + db * db), 0.0, 1.0);
        return std::hypot(vr - t * dr, vg - t * dg, vb - t * db);
    };
    // A default QRect is null, and |= with a null rect returns the other one, so the first match
    // sets the box; if nothing matches it stays empty, which several tests check.
    QRect box;
    // Clipping the band keeps pixel() inside the image when a caller's band is larger than the
    // picture.
    band = band.intersected(img.rect());
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Panel pixels lie at distance 0 from every segment, so without this skip they would
            // count as ink of any colour.
            if (p == ToQRgb(kPanelColour)) {
                continue;
            }
            const double d = distance(p, colour);
            // All segments start at the panel colour, so faint pixels lie near both of them;
            // requiring the pixel to be nearer to colour than to other decides between them.
            if (d < 8.0 && d < distance(p, other)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Sends only a press, synchronously through sendEvent, with no release; the tests rely on the
// press alone toggling the view.
void Click(QWidget& w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

class NoteDisplayTest : public ::testing::Test {
protected:
    CNoteDisplay display;
    // The display reads this value through a pointer, so tests change the mode by assigning to it
    // and never call the display again.
    int mode = 0;
    const int right = kSize.width();
    const int bottom = kSize.height();
    void SetUp() override { display.SetModeSource(&mode); }
    [[nodiscard]] QImage Render() const { return RenderControl(display, kSize); }
    // The layout is rebuilt from the current reading's target text and cents text; a value taken
    // before SetFrequencies would give the positions for the old reading.
    [[nodiscard]] Layout L() const {
        const CNoteDisplay::Reading r = display.Read();
        return CNoteDisplay::LayoutFor(Rect{0, 0, kSize.width(), kSize.height()}, r.targetText,
                                       CNoteDisplay::CentsText(r));
    }
    // Magenta marks pixels the render did not touch. The image is percent/100 of kSize, e.g. 200
    // gives twice the width and height, and ZoomedClient supplies the matching client rectangle.
    [[nodiscard]] QImage RenderZoomed(int percent) const {
        QImage img(kSize * percent / 100, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        Dc dc(&img);
        display.Render(dc, ZoomedClient(dc, img.size(), percent));
        return img;
    }
};

// With no frequencies set, the fine figure and the cents sign are red rather than green, and both
// cents values equal NO_NOTE_CENTS.
TEST_F(NoteDisplayTest, NoReadingShowsDashesAndARedZero) {
    const QImage img = Render();
    const Layout l = L();
    EXPECT_TRUE(At(img, l.letter, l.letterOne, QStringLiteral("-"), kWhite, TA_LEFT));
    EXPECT_TRUE(At(img, l.label, l.octaveAt, QStringLiteral("-")));
    EXPECT_TRUE(At(img, l.label, l.octaveLabelAt, QStringLiteral("octave")));
    EXPECT_TRUE(At(img, l.target, l.targetAt, QStringLiteral("0.00 Hz")));
    EXPECT_TRUE(At(img, l.figures, l.coarseAt, QStringLiteral("0.00 Hz")));
    EXPECT_TRUE(At(img, l.figures, l.fineAt, QStringLiteral("0.00 Hz"), kRed, TA_LEFT));
    EXPECT_FALSE(At(img, l.figures, l.fineAt, QStringLiteral("0.00 Hz"), kGreen, TA_LEFT));
    EXPECT_TRUE(At(img, l.cents, l.centsAt, QStringLiteral("-"), kRed, TA_CENTER));
    // The top-right pixel is panel colour, so the background reaches the control's right edge.
    EXPECT_EQ(img.pixel(right - 1, 0), ToQRgb(kPanelColour));

    const CNoteDisplay::Reading r = display.Read();
    EXPECT_EQ(r.fineCents, NO_NOTE_CENTS);
    EXPECT_EQ(r.coarseCents, NO_NOTE_CENTS);
}

TEST_F(NoteDisplayTest, A440ShowsA4InGreen) {
    display.SetFrequencies(440.0, 440.0);
    const QImage img = Render();
    const Layout l = L();
    EXPECT_TRUE(At(img, l.letter, l.letterOne, QStringLiteral("A"), kWhite, TA_LEFT));
    // Moving the point 4 pixels must fail, which proves the letter sits exactly at letterOne and
    // not just somewhere that also matches.
    EXPECT_FALSE(
        At(img, l.letter, l.letterOne + QPoint(4, 0), QStringLiteral("A"), kWhite, TA_LEFT));
    EXPECT_TRUE(At(img, l.label, l.octaveAt, QStringLiteral("4")));
    EXPECT_TRUE(At(img, l.target, l.targetAt, QStringLiteral("A4=440.00 Hz")));
    EXPECT_TRUE(At(img, l.figures, l.fineAt, QStringLiteral("440.00 Hz"), kGreen, TA_LEFT));
    EXPECT_FALSE(At(img, l.figures, l.fineAt, QStringLiteral("440.00 Hz"), kRed, TA_LEFT));
    EXPECT_TRUE(At(img, l.cents, l.centsAt, QStringLiteral("0.0 \u00a2"), kGreen, TA_CENTER));
}

// A two-character name puts the letter at letterTwo and draws the sharp in its own sharp font; the
// check with the letter font must fail, so the sign is not drawn at full letter size.
TEST_F(NoteDisplayTest, SharpNoteDrawsASmallSharpSign) {
    display.SetFrequencies(466.16, 466.16);
    const QImage img = Render();
    const Layout l = L();
    EXPECT_TRUE(At(img, l.letter, l.letterTwo, QStringLiteral("A"), kWhite, TA_LEFT));
    EXPECT_TRUE(At(img, l.sharp, l.sharpAt, QStringLiteral("#"), kWhite, TA_LEFT));
    EXPECT_FALSE(At(img, l.letter, l.sharpAt, QStringLiteral("#"), kWhite, TA_LEFT));
    EXPECT_TRUE(At(img, l.label, l.octaveAt, QStringLiteral("4")));
    EXPECT_TRUE(At(img, l.target, l.targetAt, QStringLiteral("A#4=466.16 Hz")));
}

// In manual mode the letter shows the chosen note from g_NoteNames. An octave of -1 matches any
// octave: 82.41 Hz finds no E (dash octave, bare "0.00 Hz" target, red), while 329.63 Hz gives E3
// in green. A fixed A3 target is named even while 440 Hz plays, and the figure turns red.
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
        const Layout l = L();
        const QString name = QString::fromLatin1(g_NoteNames[c.note]);
        EXPECT_TRUE(At(img, l.letter, l.letterOne, name, kWhite, TA_LEFT)) << c.name;
        EXPECT_TRUE(At(img, l.label, l.octaveAt, c.octaveText)) << c.name;
        EXPECT_TRUE(At(img, l.target, l.targetAt, c.target)) << c.name;
        EXPECT_TRUE(
            At(img, l.figures, l.fineAt, QString::asprintf("%.2f Hz", c.hz), c.fine, TA_LEFT))
            << c.name;
    }
    // After the last case the fine deviation is measured against the fixed A3 target, so it is far
    // beyond a semitone rather than folded to the nearest note.
    EXPECT_GT(display.Read().fineCents, 1700.0);
}

// Each click toggles ViewMode between 0 and 1. The frequency view is checked as centred Arial 26
// text on rows 10, 35 and 70.
TEST_F(NoteDisplayTest, ClickSwitchesToTheFrequencyViewAndBack) {
    const int cx = kSize.width() / 2;
    {
        const QImage img = Render();
        // In the note view row 35 holds no "Hz", so its presence after the click shows that the
        // view really changed.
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
    // The two values differ so the rows can be told apart: the top row shows 440.00, the first
    // argument.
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
    // A second click returns to the note view, where the letter is drawn again at letterOne.
    EXPECT_TRUE(At(Render(), L().letter, L().letterOne, QStringLiteral("A"), kWhite, TA_LEFT));
}

// Painting through grab() passes both deviations to the needle. With 445 and 441 Hz against A4 =
// 440, 1200·log2(441/440) ≈ 3.93 is the fine value and 1200·log2(445/440) ≈ 19.66 the coarse one,
// so the second argument feeds the fine deviation.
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

// The widget's own paint must match RenderControl pixel for pixel, so the other tests' renders
// stand for what is shown on screen.
TEST_F(NoteDisplayTest, WidgetShowsThePictureOnScreen) {
    display.SetFrequencies(440.0, 440.0);
    display.resize(kSize);
    const QImage shown = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, Render());
}

// A calibration of 3 lowers a perfect 440 Hz to -3 cents for both deviations, and since |-3| is at
// least 2 the fine figure turns red.
TEST_F(NoteDisplayTest, CalibrationMakesTheReadingFlatter) {
    double calibration = 3.0;
    display.SetCalibrationSource(&calibration);
    display.SetFrequencies(440.0, 440.0);
    CNoteDisplay::Reading r = display.Read();
    EXPECT_DOUBLE_EQ(r.fineCents, -3.0);
    EXPECT_DOUBLE_EQ(r.coarseCents, -3.0);
    EXPECT_EQ(r.name, QStringLiteral("A"));
    EXPECT_TRUE(At(Render(), L().figures, L().fineAt, QStringLiteral("440.00 Hz"), kRed, TA_LEFT));
    EXPECT_EQ(CNoteDisplay::CentsText(r), QStringLiteral("-3.0 \u00a2"));

    // The calibration is read through the pointer on each Read, so changing the local variable
    // takes effect without calling the setter again.
    calibration = 0.0;
    EXPECT_DOUBLE_EQ(display.Read().fineCents, 0.0);

    // "No note" is not a deviation: it stays -60 and the name stays "-",
    // whichever way the calibration points.
    display.SetFrequencies(0.0, 0.0);
    // Both signs are tried so that a no-note reading is shown to ignore the calibration in either
    // direction.
    for (double c : {15.0, -15.0}) {
        calibration = c;
        r = display.Read();
        EXPECT_EQ(r.fineCents, NO_NOTE_CENTS) << c;
        EXPECT_EQ(r.name, QStringLiteral("-")) << c;
    }
}

TEST_F(NoteDisplayTest, ModelIsReachableThroughTheControl) {
    display.SetAFrequency(442.0);
    // SetAFrequency alone leaves the table at 440; only BuildNoteTable recomputes NoteFreq.
    EXPECT_DOUBLE_EQ(display.NoteFreq(0, 4), 440.0); // the table changes only when rebuilt
    display.BuildNoteTable();
    EXPECT_DOUBLE_EQ(display.NoteFreq(0, 4), 442.0);
    display.SetManualTarget(12, 3);
    EXPECT_EQ(display.ManualOctave(), 12);
    EXPECT_EQ(display.ManualNote(), 3);
    mode = 1;
    display.SetFrequencies(440.0, 440.0);
    const QImage img = Render(); // octave 12 has a real frequency
    EXPECT_TRUE(At(img, L().label, L().octaveAt, QStringLiteral("12")));
}

// The two estimates share the bottom row: for every value up to 9999.99 Hz
// their pixels keep apart, at 100 % and zoomed to 200 %.
TEST_F(NoteDisplayTest, EstimatesNeverOverprintEachOther) {
    // For each zoom and frequency the bottom band from fineAt down is split into fine-coloured and
    // white ink. The fine colour follows the same strict 2-cent rule as the display. The boxes
    // must not touch, must be at least 2 pixels apart per 100 % (4 at 200 %), and must reach near
    // the left and right edges, so neither text is cut off.
    for (const int zoom : {100, 150, 200}) {
        for (const double hz : {100.0, 440.01, 1661.22, 9999.99}) {
            display.SetFrequencies(hz, hz);
            const CNoteDisplay::Reading r = display.Read();
            const COLORREF fine = std::abs(r.fineCents) < 2 ? kGreen : kRed;
            const QImage img = RenderZoomed(zoom);
            const Layout l = L();
            const QRect band(0, l.fineAt.y() * zoom / 100, img.width(),
                             img.height() - l.fineAt.y() * zoom / 100);
            const QRect fineBox = BlendBox(img, band, fine, kWhite);
            const QRect coarseBox = BlendBox(img, band, kWhite, fine);
            ASSERT_FALSE(fineBox.isEmpty()) << hz << " at " << zoom;
            ASSERT_FALSE(coarseBox.isEmpty()) << hz << " at " << zoom;
            EXPECT_FALSE(fineBox.intersects(coarseBox)) << hz << " at " << zoom;
            EXPECT_GE(coarseBox.left() - fineBox.right(), 2 * zoom / 100) << hz << " at " << zoom;
            // Both whole: the fine text starts at the left edge, the coarse ends at the right.
            EXPECT_LE(fineBox.left(), 3 * zoom / 100) << hz;
            EXPECT_GE(coarseBox.right(), img.width() - 5 * zoom / 100) << hz;
        }
    }
}

// Cents text has a sign and one decimal, and the colour uses the unrounded value. For example,
// 439.5 Hz is 1200·log2(439.5/440) ≈ -1.97 cents: shown as "-2.0 ¢" but still green because
// |-1.97| < 2. Meanwhile 441 Hz is 3.93 cents, so it shows "+3.9 ¢" in red.
TEST_F(NoteDisplayTest, CentsFigureIsSignedWithOneDecimal) {
    struct Case {
        double hz;
        const char* text;
        COLORREF colour;
    };
    // Against A4 = 440 Hz: one cent is 0.2543 Hz.
    for (const Case c : {Case{441.0, "+3.9 \u00a2", kRed}, Case{440.2, "+0.8 \u00a2", kGreen},
                         Case{439.5, "-2.0 \u00a2", kGreen}, Case{440.0, "0.0 \u00a2", kGreen},
                         Case{452.70, "+49.9 \u00a2", kRed}, Case{0.0, "-", kRed}}) {
        display.SetFrequencies(c.hz, c.hz);
        const CNoteDisplay::Reading r = display.Read();
        EXPECT_EQ(CNoteDisplay::CentsText(r), QString::fromUtf8(c.text)) << c.hz;
        const QImage img = Render();
        const Layout l = L();
        EXPECT_TRUE(At(img, l.cents, l.centsAt, QString::fromUtf8(c.text), c.colour, TA_CENTER))
            << c.hz;
    }
    // Its row holds nothing else: no white of the letter (a round G dips below
    // the line, a sharp sign stands beside it) or of the octave.
    for (const double hz : {392.0, 466.16, 261.63}) {
        display.SetFrequencies(hz, hz);
        const QImage img = Render();
        const Layout l = L();
        const QRect row(0, l.centsAt.y(), img.width(), l.fineAt.y() - l.centsAt.y());
        const COLORREF colour = std::abs(display.Read().fineCents) < 2 ? kGreen : kRed;
        EXPECT_TRUE(BlendBox(img, row, kWhite, colour).isEmpty()) << hz;
        EXPECT_FALSE(BlendBox(img, row, colour, kWhite).isEmpty()) << hz;
    }
    // Far from a fixed manual target the figure still fits the box.
    mode = 1;
    // Against a fixed A3 target, 440 Hz gives a five-digit figure, and its red ink must stay clear
    // of both edges of the image.
    display.SetManualTarget(3, 0);
    display.SetFrequencies(440.0, 440.0);
    const CNoteDisplay::Reading r = display.Read();
    EXPECT_EQ(CNoteDisplay::CentsText(r), QString::fromUtf8("+1730.1 \u00a2"));
    const QImage img = Render();
    const QRect band(0, L().centsAt.y(), img.width(), L().fineAt.y() - L().centsAt.y());
    const QRect box = BlendBox(img, band, kRed, kWhite);
    EXPECT_GT(box.left(), 0);
    EXPECT_LT(box.right(), img.width() - 1);
}

// The letter is big enough to read across a room: at 200 % its ink is at
// least 80 pixels tall.
TEST_F(NoteDisplayTest, NoteLetterIsAtLeastEightyPixelsAtDoubleSize) {
    display.SetFrequencies(392.0, 392.0); // G
    const QImage img = RenderZoomed(200);
    const Layout l = L();
    // Layout coordinates are doubled to match the 200 % image; the column spans from the left edge
    // to the top of the cents row.
    const QRect letterColumn(0, 0, 2 * (l.octaveLabelAt.x() - 45), 2 * l.centsAt.y());
    const QRect ink = BlendBox(img, letterColumn, kWhite, kRed);
    EXPECT_GE(ink.height(), 80);
}

// For each case, switching the numbering changes only the octave digit and the target text, and
// the fine cents stay identical. G and C move up by one in scientific numbering while A4 is the
// same in both, consistent with a classic octave that starts at A.
TEST_F(NoteDisplayTest, OctaveNumberingChangesOnlyTheNumbers) {
    struct Case {
        double hz;
        const char* classic;
        const char* scientific;
        const char* classicTarget;
        const char* scientificTarget;
    };
    for (const Case c : {Case{392.0, "3", "4", "G3=392.00 Hz", "G4=392.00 Hz"},
                         Case{261.63, "3", "4", "C3=261.63 Hz", "C4=261.63 Hz"},
                         Case{440.0, "4", "4", "A4=440.00 Hz", "A4=440.00 Hz"}}) {
        display.SetFrequencies(c.hz, c.hz);
        display.SetOctaveNumbering(kOctaveNumberingClassic);
        CNoteDisplay::Reading r = display.Read();
        EXPECT_EQ(r.targetText, QString::fromLatin1(c.classicTarget));
        EXPECT_TRUE(At(Render(), L().label, L().octaveAt, QString::fromLatin1(c.classic)));
        const double cents = r.fineCents;
        display.SetOctaveNumbering(kOctaveNumberingScientific);
        r = display.Read();
        EXPECT_EQ(r.targetText, QString::fromLatin1(c.scientificTarget));
        EXPECT_TRUE(At(Render(), L().label, L().octaveAt, QString::fromLatin1(c.scientific)));
        EXPECT_EQ(r.fineCents, cents);
    }
    display.SetOctaveNumbering(kOctaveNumberingClassic);
}

// In tune means strictly less than 2 cents either way. With A4 at 512 Hz one
// cent is an exact binary fraction, so 2.00 cents can be played exactly.
TEST_F(NoteDisplayTest, TheInTuneLimitIsStrictAtTwoCents) {
    display.SetAFrequency(512.0);
    display.BuildNoteTable();
    // This is the width of one cent in hertz near 512 Hz; each test frequency is 512 plus the
    // wanted number of cents times that width.
    const double cent = 512.0 * 1.000578 - 512.0;
    struct Case {
        double cents;
        COLORREF fine;
    };
    for (const Case c : {Case{2.0, kRed}, Case{-2.0, kRed}, Case{1.99, kGreen}, Case{-1.99, kGreen},
                         Case{0.0, kGreen}}) {
        const double hz = 512.0 + c.cents * cent;
        display.SetFrequencies(hz, hz);
        ASSERT_EQ(display.Read().name, QStringLiteral("A")) << c.cents;
        // The strict limit is only tested if the display computes exactly 2.0 cents, so the
        // boundary cases assert that before the colour is checked.
        if (std::abs(c.cents) == 2.0) {
            ASSERT_EQ(std::abs(display.Read().fineCents), 2.0) << "exactly on the limit";
        }
        // Checking that the opposite colour does not match rules out a figure that TextAt would
        // accept in either colour.
        const COLORREF other = c.fine == kGreen ? kRed : kGreen;
        const QImage img = Render();
        const QString text = QString::asprintf("%.2f Hz", hz);
        EXPECT_TRUE(At(img, L().figures, L().fineAt, text, c.fine, TA_LEFT)) << c.cents;
        EXPECT_FALSE(At(img, L().figures, L().fineAt, text, other, TA_LEFT)) << c.cents;
    }
}

} // namespace
} // namespace orv
