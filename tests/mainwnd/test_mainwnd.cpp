/*
 * Drives the main tuner window through its keys, buttons, menus and dialogs and checks what it
 * shows, what it hands on to capture, the metronome and the desktop, and what it writes to its
 * settings file. Each test opens a window through the MainWindowTest fixture, acts on it with key
 * clicks, button clicks, hand-emitted signals or direct calls, and then reads the window's members
 * back. UrlCatcher takes the place of the desktop's URL handlers, AnswerNextDialog answers a modal
 * dialog that is opened later, MenuText refreshes a menu item's text, and CountPixels measures a
 * grabbed picture. One test swaps the mixer factory for ListOnlyMixer and must clear it again so
 * that later windows use the real mixer.
 */
#include "MainWindowFixture.h"

#include "capture/SoundIn.h"
#include "capture/TunerEvents.h"
#include "dialogs/NoteSelectDlg.h"
#include "platform/AppConfig.h"
#include "platform/Mixer.h"
#include "settings/SettingsDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <array>

using namespace std::chrono_literals;

namespace orv::test {
namespace {

// Stands in for the desktop's browser and mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were handed over; the desktop test reads them by index, so the
    // order of its calls fixes 0, 1 and 2.
    QList<QUrl> m_urls;
public slots:
    // Registered with setUrlHandler by its name as a string, so it has to remain a slot with
    // exactly this name.
    void handle(const QUrl& url) { m_urls << url; }
};

// Bounds are inclusive because QRect's right() and bottom() are left+width-1 and top+height-1:
// QRect(25, 15, 60, 26) visits x 25..84 and y 15..40, which is 1560 pixels.
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& pred) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += pred(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Opens the menu's popup so its update pass runs, then closes it again.
QString MenuText(CTunerDlg& dlg, QAction* item) {
    // Only the direct actions of each top-level menu are searched, so an item that sits in a
    // nested submenu gets no refresh and its text is returned as it is.
    for (QAction* top : dlg.MenuBar()->actions()) {
        if (top->menu() != nullptr && top->menu()->actions().contains(item)) {
            emit top->menu()->aboutToShow();
        }
    }
    return item->text();
}

// Answers the next modal dialog of type T with the given action.
template <typename T> void AnswerNextDialog(const std::function<void(T*)>& answer) {
    // The timer has no parent and deletes itself through deleteLater once it finds the dialog. It
    // polls every 20 ms because it is armed before the call that opens the dialog, and that call
    // blocks in the dialog's own loop.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // qobject_cast yields null for any other modal widget, so a dialog of another type is left
        // alone and polling goes on.
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before answering, so a tick during the answer's own clicks cannot answer the
            // same dialog a second time.
            timer->stop();
            timer->deleteLater();
            answer(dlg);
        }
    });
    timer->start();
}

// No settings file is written first, so every value comes from the defaults, and closing must
// write each key.
TEST_F(MainWindowTest, FirstRunStartsWithDefaultsAndCloseWritesAllKeys) {
    CTunerDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Orvandel"));
    // The template's client area, with the menu bar above it.
    EXPECT_EQ(dlg.Client()->size(), QSize(415, 453));
    // The client area sits directly below the menu bar.
    EXPECT_EQ(dlg.Client()->y(), dlg.MenuBar()->height());
    EXPECT_EQ(dlg.m_nNeedleRange, 50);
    EXPECT_EQ(dlg.m_nNoiseFilter.load(), 10);
    EXPECT_EQ(dlg.m_nMetroTempo, 120);
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=120"));
    EXPECT_EQ(dlg.m_textTimeSig->Text(), QStringLiteral("4 / 4"));
    // The noise slider runs opposite to the filter value, slider = 50 - filter: a filter of 10
    // gives 40. The other tests confirm it with 20 giving 30 and 30 giving 20.
    EXPECT_EQ(dlg.m_sliderNoise->value(), 40);
    EXPECT_EQ(dlg.m_sliderTempo->value(), 120);
    EXPECT_TRUE(dlg.m_radioAuto->isChecked());
    EXPECT_EQ(dlg.m_comboNote->currentText(), QStringLiteral("E"));
    EXPECT_EQ(dlg.m_comboOctave->currentText(), QStringLiteral("4"));
    // A source was chosen and listed, sorted without regard to case.
    EXPECT_FALSE(dlg.m_strAudioSource.isEmpty());
    // The default source is the first name that does not begin with "Mic".
    EXPECT_FALSE(dlg.m_strAudioSource.startsWith(QStringLiteral("Mic")));
    EXPECT_EQ(dlg.m_comboSource->currentText(), dlg.m_strAudioSource);
    // Each adjacent pair is compared, which is enough to prove the whole list is in order.
    for (int i = 1; i < dlg.m_comboSource->count(); ++i) {
        EXPECT_LE(QString::compare(dlg.m_comboSource->itemText(i - 1),
                                   dlg.m_comboSource->itemText(i), Qt::CaseInsensitive),
                  0);
    }
    EXPECT_NE(dlg.m_pSoundIn, nullptr);
    EXPECT_TRUE(dlg.m_pSoundIn->IsRunning());
    EXPECT_TRUE(dlg.m_btnTunerOn->IsOn());
    EXPECT_FALSE(dlg.m_btnTone->IsOn());
    EXPECT_FALSE(dlg.m_btnMetronome->IsOn());

    // Closing runs the save path, and both sound objects are gone afterwards.
    dlg.close();
    EXPECT_TRUE(dlg.Closed());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_pSoundIn, nullptr);
    EXPECT_EQ(dlg.m_pSoundOut, nullptr);
    const QString ini = ReadSettings();
    for (const char* line :
         {"[Orvandel]", "NeedleRange=50", "MetroD=4", "MetroN=4", "MetroTempo=120",
          "NoiseFilter=10", "AFrequency=440.000000", "MeasureSound=", "OtherSound="}) {
        EXPECT_TRUE(ini.contains(QString::fromLatin1(line))) << line << "\n" << ini.toStdString();
    }
    EXPECT_TRUE(ini.contains(QStringLiteral("AudioSourceStr=") + dlg.m_strAudioSource));
    // The default measure sound is a file named met2.wav.
    EXPECT_TRUE(ini.contains(QStringLiteral("met2.wav")));
}

// A sound card whose recording list holds the given names and nothing else;
// remembers which item was last switched on.
class ListOnlyMixer : public IMixer {
public:
    // The test owns selected; it must outlive the mixer, which writes to it.
    ListOnlyMixer(std::vector<std::string> names, std::string* selected)
        : m_names(std::move(names)), m_pSelected(selected) {}
    // Only the recording destination exists, so a request for any other component gets an
    // invalid-line error.
    int GetLineInfoByComponent(MixerComponent component, MixerLine& line) override {
        if (component != MixerComponent::DstWaveIn) {
            return kAudioInvalidLine;
        }
        line = MixerLine{};
        line.nLineId = 1;
        line.component = component;
        return kAudioOk;
    }
    // No source lines, so the recording list can come only from the mux control's item texts.
    int GetSourceLineInfo(std::uint32_t, std::uint32_t, MixerLine&) override {
        return kAudioInvalidLine;
    }
    // A single mux control (id 7) with the uniform and multiple flags, holding one item per name.
    int GetAllControls(std::uint32_t, std::vector<MixerControl>& controls) override {
        MixerControl list;
        list.nControlId = 7;
        list.type = MixerControlType::Mux;
        list.nFlags = kMixerControlUniform | kMixerControlMultiple;
        list.nMultipleItems = static_cast<std::uint32_t>(m_names.size());
        controls = {list};
        return kAudioOk;
    }
    // Lookups by control type fail, so there is no volume or other typed control to reach.
    int GetControlByType(std::uint32_t, MixerControlType, MixerControl&) override {
        return kAudioInvalidControl;
    }
    int GetListText(std::uint32_t, std::uint32_t, std::uint32_t,
                    std::vector<std::string>& names) override {
        names = m_names;
        return kAudioOk;
    }
    // Every item reads back as 0, so nothing starts out selected.
    int GetValues(std::uint32_t, std::uint32_t, std::uint32_t items,
                  std::vector<std::uint32_t>& values) override {
        values.assign(items, 0);
        return kAudioOk;
    }
    int SetValues(std::uint32_t, std::uint32_t, std::uint32_t,
                  const std::vector<std::uint32_t>& values) override {
        // Records the name of each nonzero entry; when several are nonzero, the last one wins.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] != 0) {
                *m_pSelected = m_names[i];
            }
        }
        return kAudioOk;
    }

private:
    std::vector<std::string> m_names;
    std::string* m_pSelected;
};

// Case 1 picks "Line In", the first name not beginning with "Mic". Case 2 picks "Line (Mic jack)",
// which contains Mic without beginning with it. Case 3 shows the check is case-sensitive, since
// "mic lowercase" is picked. Case 4 has only Mic names, so nothing is picked.
TEST_F(MainWindowTest, FirstRunPicksTheFirstSourceNotBeginningWithMic) {
    struct Case {
        std::vector<std::string> names;
        QString chosen;
        QStringList shown;
    };
    const Case cases[] = {
        {{"Microphone", "Line In", "Aux"}, "Line In", {"Aux", "Line In", "Microphone"}},
        {{"Mic Boost", "Line (Mic jack)", "CD"},
         "Line (Mic jack)",
         {"CD", "Line (Mic jack)", "Mic Boost"}},
        {{"mic lowercase", "Line In"}, "mic lowercase", {"Line In", "mic lowercase"}},
        {{"Mic 1", "Microphone"}, "", {"Mic 1", "Microphone"}},
    };
    for (const Case& c : cases) {
        // This marker is checked only when a source is expected; in case 4 the mixer is never
        // consulted.
        std::string selected = "(none)";
        // The factory captures c and selected by reference, so it must be cleared before either
        // goes out of scope.
        SetMixerFactoryForTest([&](std::unique_ptr<IMixer>& mixer, unsigned) {
            mixer = std::make_unique<ListOnlyMixer>(c.names, &selected);
            return kAudioOk;
        });
        // Removing the settings file makes every case a first run.
        QFile::remove(m_strSettings);
        CTunerDlg& dlg = Open();
        QStringList shown;
        for (int i = 0; i < dlg.m_comboSource->count(); ++i) {
            shown << dlg.m_comboSource->itemText(i);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dlg.m_strAudioSource, c.chosen);
        EXPECT_EQ(dlg.m_comboSource->currentText(), c.chosen);
        if (!c.chosen.isEmpty()) {
            EXPECT_EQ(QString::fromStdString(selected), c.chosen);
        }
        // The window, and through it the mixer holding the pointer to selected, is destroyed
        // before the next case starts.
        m_dlg->close();
        m_dlg.reset();
        // An empty factory gives every later window the real mixer again.
        SetMixerFactoryForTest({});
    }
}

TEST_F(MainWindowTest, StoredValuesComeBackAndArePassedOn) {
    WriteSettings("[Orvandel]\nAudioSourceStr=line in 3\nNeedleRange=25\nMetroD=8\nMetroN=3\n"
                  "MetroTempo=200\nNoiseFilter=20\nMeasureSound=/x/m.wav\nOtherSound=/x/o.wav\n"
                  "AFrequency=441.500000\n");
    CTunerDlg& dlg = Open();
    // A stored beginning of a name selects the listed name (without regard to case).
    EXPECT_EQ(dlg.m_comboSource->currentText(), QStringLiteral("Line In 392"));
    EXPECT_EQ(dlg.m_nNeedleRange, 25);
    // The label shows MetroN over MetroD: 3 and 8 give "3 / 8".
    EXPECT_EQ(dlg.m_textTimeSig->Text(), QStringLiteral("3 / 8"));
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=200"));
    // A stored NoiseFilter of 20 places the slider at 50 - 20 = 30.
    EXPECT_EQ(dlg.m_sliderNoise->value(), 30);
    EXPECT_DOUBLE_EQ(dlg.m_noteDisplay->AFrequency(), 441.5);
    QString measure;
    QString other;
    dlg.m_metroShared.Sounds(measure, other);
    EXPECT_EQ(measure, QStringLiteral("/x/m.wav"));
    EXPECT_EQ(other, QStringLiteral("/x/o.wav"));
    // The next exchange out of the controls completes the name.
    dlg.m_comboNote->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to run the exchange.
    emit dlg.m_comboNote->activated(0);
    EXPECT_EQ(dlg.m_strAudioSource, QStringLiteral("Line In 392"));
    dlg.close();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("AFrequency=441.500000")));
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("AudioSourceStr=Line In 392")));
}

// The 440 Hz line has to read as A4 within 2 cents before anything on screen is checked.
TEST_F(MainWindowTest, ShowsA4OnThe440HzSource) {
    OpenOn440();
    CTunerDlg& dlg = *m_dlg;
    ASSERT_TRUE(WaitFor(
        [&] {
            const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
            return r.name == QStringLiteral("A") && r.octave == 4 && std::abs(r.fineCents) < 2;
        },
        3s));
    // Repainting and draining events first ensures the grabbed picture holds the latest reading.
    dlg.repaint();
    QApplication::processEvents();
    const QImage image = dlg.Client()->grab().toImage();
    // Panel colour and white caption pixels where "Tuner" is painted.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(10, 50, 100));
    EXPECT_GT(CountPixels(image, QRect(25, 15, 60, 26),
                          [](QColor c) { return c.red() > 200 && c.green() > 200; }),
              20);
    // Plain labels are white on the panel, with no background of their own.
    for (QWidget* label :
         {static_cast<QWidget*>(dlg.m_radioAuto), static_cast<QWidget*>(dlg.m_radioManual)}) {
        const QRect r = label->geometry();
        EXPECT_GT(CountPixels(image, r, [](QColor c) { return c.lightness() > 200; }), 10);
        // More than a third of each label's pixels in the panel colour shows the label paints no
        // background of its own.
        EXPECT_GT(CountPixels(image, r, [](QColor c) { return c == QColor(10, 50, 100); }),
                  r.width() * r.height() / 3)
            << image.pixelColor(r.topLeft()).name().toStdString() << " "
            << image.pixelColor(r.bottomRight()).name().toStdString();
    }
    // The fine frequency under the note is drawn green (in tune).
    const QRect note = dlg.m_noteDisplay->geometry();
    const QRect fine(note.left(), note.bottom() - 14, note.width() / 2, 14);
    EXPECT_GT(CountPixels(image, fine, [](QColor c) { return c.green() > 200 && c.red() < 80; }),
              10);
    // The needle meter was handed the deviations by that paint.
    EXPECT_LT(std::abs(dlg.m_needle->FineCents()), 2.0);
}

TEST_F(MainWindowTest, CtrlOStopsAndRestartsCaptureAndTheMenuFollows) {
    OpenOn440();
    CTunerDlg& dlg = *m_dlg;
    // The wave strip's copy of the newest block: it moves on while capture runs.
    std::array<double, CSignalView::kValues> last{};
    // Each call compares the strip with the previous copy and then stores the new one, so it
    // reports change since the last call; the first call compares against all zeros.
    const auto waveMoves = [&] {
        const bool moved = dlg.m_waveView->Data() != last;
        last = dlg.m_waveView->Data();
        return moved;
    };
    ASSERT_TRUE(WaitFor(waveMoves, 3s));
    EXPECT_EQ(MenuText(dlg, dlg.TunerAction()), QStringLiteral("&Off\tCtrl+O"));

    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_bTunerOn.load(), 0);
    EXPECT_FALSE(dlg.m_btnTunerOn->IsOn());
    EXPECT_FALSE(dlg.m_pSoundIn->IsRunning());
    EXPECT_EQ(MenuText(dlg, dlg.TunerAction()), QStringLiteral("&On\tCtrl+O"));
    // A pitch that arrives while off changes nothing.
    const CNoteDisplay::Reading before = dlg.m_noteDisplay->Read();
    // At A=440, 880 Hz is A5, so an unchanged octave shows the pitch event was dropped while off.
    QCoreApplication::postEvent(&dlg, new TunerPitchEvent(880.0, 880.0));
    QTest::qWait(300);
    EXPECT_EQ(dlg.m_noteDisplay->Read().octave, before.octave);
    // The strips keep their last picture.
    waveMoves();
    QTest::qWait(400);
    EXPECT_FALSE(waveMoves());

    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_bTunerOn.load(), 1);
    EXPECT_TRUE(dlg.m_btnTunerOn->IsOn());
    EXPECT_EQ(MenuText(dlg, dlg.TunerAction()), QStringLiteral("&Off\tCtrl+O"));
    // Capture restarts, so the strip has to move again within 3 s.
    EXPECT_TRUE(WaitFor(waveMoves, 3s));
}

TEST_F(MainWindowTest, ZoomCyclesTheNeedleRange) {
    CTunerDlg& dlg = Open();
    struct Step {
        int from;
        int to;
    };
    // Zoom cycles 50, 25, 10 and back to 50; any other range, such as 37, goes to 50. The range is
    // reset before each of the three routes so they are tested alike.
    for (const Step s : {Step{50, 25}, Step{25, 10}, Step{10, 50}, Step{37, 50}}) {
        dlg.m_nNeedleRange = s.from;
        QTest::keyClick(&dlg, Qt::Key_Z);
        EXPECT_EQ(dlg.m_nNeedleRange, s.to) << "Z from " << s.from;
        dlg.m_nNeedleRange = s.from;
        QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(dlg.m_nNeedleRange, s.to) << "Ctrl+Z from " << s.from;
        dlg.m_nNeedleRange = s.from;
        QTest::mouseClick(dlg.m_needle, Qt::LeftButton);
        EXPECT_EQ(dlg.m_nNeedleRange, s.to) << "click from " << s.from;
    }
    // The meter reads the new range at once.
    EXPECT_EQ(dlg.m_needle->Range(), 50);
}

TEST_F(MainWindowTest, SlidersSetNoiseFilterAndRecordingLevel) {
    OpenOn440();
    CTunerDlg& dlg = *m_dlg;
    // Home is the top of a vertical trackbar (its minimum), End the bottom.
    dlg.m_sliderNoise->setFocus();
    QTest::keyClick(dlg.m_sliderNoise, Qt::Key_Home);
    // Home moves the slider to its minimum, 0, which is filter 50 under slider = 50 - filter.
    EXPECT_EQ(dlg.m_nNoiseFilter.load(), 50);
    QTest::keyClick(dlg.m_sliderNoise, Qt::Key_End);
    EXPECT_EQ(dlg.m_nNoiseFilter.load(), 0);

    dlg.m_sliderLevel->setFocus();
    QTest::keyClick(dlg.m_sliderLevel, Qt::Key_End);
    // The level slider is inverted as well: End gives level 0 and Home gives 100.
    EXPECT_NEAR(dlg.m_pSoundIn->GetInputLevel(dlg.m_strAudioSource), 0.0, 0.5);
    QTest::keyClick(dlg.m_sliderLevel, Qt::Key_Home);
    EXPECT_NEAR(dlg.m_pSoundIn->GetInputLevel(dlg.m_strAudioSource), 100.0, 0.5);
    // Reading the level back places the slider without writing it again.
    dlg.RefreshInputLevel();
    // A level of 100 maps back to slider 100 - 100 = 0.
    EXPECT_EQ(dlg.m_sliderLevel->value(), 0);
    // A level with a fraction: 100 - 37.6 is 62.4, which sits at 62 (not 100 - 37).
    dlg.m_pSoundIn->SetInputLevel(dlg.m_strAudioSource, 37.6);
    const double level = dlg.m_pSoundIn->GetInputLevel(dlg.m_strAudioSource);
    ASSERT_GT(level, 37.0);
    ASSERT_LT(level, 38.0);
    dlg.RefreshInputLevel();
    EXPECT_EQ(dlg.m_sliderLevel->value(), 62);
    // The server keeps the level for the tests after this one.
    dlg.m_pSoundIn->SetInputLevel(dlg.m_strAudioSource, 100.0);

    // The tempo slider restarts the label.
    dlg.m_sliderTempo->setValue(350);
    EXPECT_EQ(dlg.m_nMetroTempo, 350);
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=350"));
}

TEST_F(MainWindowTest, DesktopCommandsReachTheDesktopAndFailuresAreShown) {
    CTunerDlg& dlg = Open();
    UrlCatcher catcher;
    for (const char* scheme : {"https", "mailto", "file"}) {
        // QDesktopServices calls the named slot for each registered scheme. F1 sends the local
        // help file, online help sends the support page, and email support sends a mailto address.
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "handle");
    }
    QTest::keyClick(&dlg, Qt::Key_F1);
    dlg.OnOnlineHelp();
    dlg.OnEmailSupport();
    ASSERT_EQ(catcher.m_urls.size(), 3);
    EXPECT_TRUE(catcher.m_urls[0].isLocalFile());
    EXPECT_TRUE(catcher.m_urls[0].toLocalFile().endsWith(QStringLiteral("/Orvandel.html")));
    EXPECT_EQ(catcher.m_urls[1].toString(), QString::fromLatin1(config::kSupportPage));
    EXPECT_EQ(catcher.m_urls[2].scheme(), QStringLiteral("mailto"));
    // For a mailto URL the address is the path, and the subject travels in the query.
    EXPECT_EQ(catcher.m_urls[2].path(), QString::fromLatin1(config::kSupportEmail));
    EXPECT_TRUE(catcher.m_urls[2]
                    .query(QUrl::FullyDecoded)
                    .contains(QStringLiteral("subject=Orvandel Support")));

    // A handler that cannot take the address is a desktop that failed.
    for (const char* scheme : {"https", "mailto"}) {
        // Registering a slot name the catcher does not have makes opening the URL fail, which is
        // what the two commands must report.
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "missing");
    }
    {
        MessageBoxWatcher boxes;
        dlg.OnOnlineHelp();
        dlg.OnEmailSupport();
        // Waits up to 2 s until both texts have been recorded.
        ASSERT_TRUE(WaitFor([&] { return boxes.Texts().size() == 2; }, 2s));
        EXPECT_EQ(boxes.Texts()[0],
                  QStringLiteral("Failed to open the Orvandel page.\n\n Please try the Web site "
                                 "directly ") +
                      QString::fromLatin1(config::kWebSite));
        EXPECT_EQ(boxes.Texts()[1], QStringLiteral("Failed to open mail program, please email ") +
                                        QString::fromLatin1(config::kSupportEmail));
    }
    // Unregistering gives later tests the real desktop handlers again.
    for (const char* scheme : {"https", "mailto", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

TEST_F(MainWindowTest, MetronomeButtonMenuAndTimeSignature) {
    CTunerDlg& dlg = Open();
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier);
    // A nonzero timer ID means the metronome is running.
    EXPECT_NE(dlg.m_metronome.TimerID(), 0U);
    EXPECT_TRUE(dlg.m_btnMetronome->IsOn());
    EXPECT_EQ(MenuText(dlg, dlg.MetronomeAction()), QStringLiteral("&Stop \tCtrl+S"));
    // Changes while it runs restart it.
    dlg.m_spinDenominator->UpButton()->click();
    EXPECT_NE(dlg.m_metronome.TimerID(), 0U);
    dlg.m_btnMetronome->click();
    EXPECT_EQ(dlg.m_metronome.TimerID(), 0U);
    EXPECT_FALSE(dlg.m_btnMetronome->IsOn());
    EXPECT_EQ(MenuText(dlg, dlg.MetronomeAction()), QStringLiteral("&Start \tCtrl+S"));

    // Beats per measure stay in 2..20, the denominator in 2, 4, 8.
    dlg.m_nMetroD = 4;
    // 25 clicks are more than enough to reach the 2..20 bounds from any start.
    for (int i = 0; i < 25; ++i) {
        dlg.m_spinBeats->UpButton()->click();
    }
    EXPECT_EQ(dlg.m_metroShared.m_nMetroN.load(), 20);
    for (int i = 0; i < 25; ++i) {
        dlg.m_spinBeats->DownButton()->click();
    }
    EXPECT_EQ(dlg.m_metroShared.m_nMetroN.load(), 2);
    dlg.m_spinBeats->setFocus();
    QTest::keyClick(dlg.m_spinBeats, Qt::Key_Up);
    EXPECT_EQ(dlg.m_metroShared.m_nMetroN.load(), 3);
    // From 4, three up clicks give 8, 8 and 8: the top of the 2, 4, 8 range holds. The three down
    // clicks then give 4, 2 and 2.
    for (int i = 0; i < 3; ++i) {
        dlg.m_spinDenominator->UpButton()->click();
    }
    EXPECT_EQ(dlg.m_nMetroD, 8);
    EXPECT_EQ(dlg.m_textTimeSig->Text(), QStringLiteral("3 / 8"));
    for (int i = 0; i < 3; ++i) {
        dlg.m_spinDenominator->DownButton()->click();
    }
    EXPECT_EQ(dlg.m_nMetroD, 2);
    // A stored 3 doubles to 6.
    dlg.m_nMetroD = 3;
    // The up button doubles the value rather than snapping to the list: 3 becomes 6.
    dlg.m_spinDenominator->UpButton()->click();
    EXPECT_EQ(dlg.m_nMetroD, 6);
    EXPECT_EQ(dlg.m_textTimeSig->Text(), QStringLiteral("3 / 6"));
}

TEST_F(MainWindowTest, EnterAndEscapeKeepTheWindowOpen) {
    CTunerDlg& dlg = Open();
    // None of these keys may close the window or stop capture.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dlg, key);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.Closed());
    }
    EXPECT_NE(dlg.m_pSoundIn, nullptr);
}

TEST_F(MainWindowTest, ManualModeThroughTheNoteDialog) {
    CTunerDlg& dlg = Open();
    AnswerNextDialog<CNoteSelectDlg>([](CNoteSelectDlg* d) {
        d->NoteButton(7)->click(); // E
        d->OctaveList()->setCurrentIndex(d->OctaveList()->findText(QStringLiteral("2")));
        d->OkButton()->click();
    });
    dlg.m_radioManual->click();
    // Mode 1 is manual and 0 is automatic.
    EXPECT_EQ(dlg.m_nMode, 1);
    EXPECT_TRUE(dlg.m_radioManual->isChecked());
    EXPECT_EQ(dlg.m_noteDisplay->ManualNote(), 7);
    EXPECT_EQ(dlg.m_noteDisplay->ManualOctave(), 2);

    // Cancel goes back to automatic and keeps the target; the dialog opened on it.
    int shownNote = -1;
    QString shownOctave;
    AnswerNextDialog<CNoteSelectDlg>([&](CNoteSelectDlg* d) {
        shownNote = d->NoteButton(7)->isChecked() ? 7 : -1;
        shownOctave = d->OctaveList()->currentText();
        d->CancelButton()->click();
    });
    dlg.m_radioManual->click();
    EXPECT_EQ(shownNote, 7);
    EXPECT_EQ(shownOctave, QStringLiteral("2"));
    // Cancel returns to automatic but keeps the earlier target, E in octave 2.
    EXPECT_EQ(dlg.m_nMode, 0);
    EXPECT_TRUE(dlg.m_radioAuto->isChecked());
    EXPECT_EQ(dlg.m_noteDisplay->ManualNote(), 7);
    EXPECT_EQ(dlg.m_noteDisplay->ManualOctave(), 2);
}

TEST_F(MainWindowTest, SettingsDialogAppliesOnOkOnly) {
    CTunerDlg& dlg = Open();
    AnswerNextDialog<CSettingsDlg>([](CSettingsDlg* d) {
        d->AFrequencyEdit()->setText(QStringLiteral("442"));
        d->CalibrationEdit()->setText(QStringLiteral("1.5"));
        d->NoiseSlider()->setValue(30);
        d->OctavesFromCButton()->click();
        d->OkButton()->click();
    });
    dlg.OnSettings();
    EXPECT_DOUBLE_EQ(dlg.m_noteDisplay->AFrequency(), 442.0);
    // NoteFreq(0, 4) equals the A frequency exactly, so it follows the new 442.
    EXPECT_NEAR(dlg.m_noteDisplay->NoteFreq(0, 4), 442.0, 1e-9);
    EXPECT_DOUBLE_EQ(dlg.m_dCalibrationCents, 1.5);
    EXPECT_EQ(dlg.m_nNoiseFilter.load(), 30);
    // A filter of 30 puts the slider at 50 - 30 = 20.
    EXPECT_EQ(dlg.m_sliderNoise->value(), 20);
    EXPECT_EQ(dlg.OctaveNumbering(), kOctavesFromC);
    // The window keeps kOctavesFromC, while the note display is handed kOctaveNumberingScientific.
    EXPECT_EQ(dlg.m_noteDisplay->OctaveNumbering(), kOctaveNumberingScientific);

    AnswerNextDialog<CSettingsDlg>([](CSettingsDlg* d) {
        d->AFrequencyEdit()->setText(QStringLiteral("300"));
        d->CancelButton()->click();
    });
    // Cancel discards the 300 typed in the dialog.
    dlg.OnSettings();
    EXPECT_DOUBLE_EQ(dlg.m_noteDisplay->AFrequency(), 442.0);
    dlg.close();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("AFrequency=442.000000")));
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("NoiseFilter=30")));
    // The octave numbering choice is saved as 1.
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("OctaveNumbering=1")));
}

TEST_F(MainWindowTest, ChangingTheSourceRetunesTheTuner) {
    OpenOn440();
    CTunerDlg& dlg = *m_dlg;
    const int index = dlg.m_comboSource->findText(QStringLiteral("Line In 392"));
    ASSERT_GE(index, 0);
    dlg.m_comboSource->setCurrentIndex(index);
    emit dlg.m_comboSource->activated(index);
    EXPECT_EQ(dlg.m_strAudioSource, QStringLiteral("Line In 392"));
    // The reading must move from A4 to G3 on the 392 Hz line, so up to 4 s are allowed.
    EXPECT_TRUE(WaitFor(
        [&] {
            const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
            return r.name == QStringLiteral("G") && r.octave == 3;
        },
        4s))
        << dlg.m_noteDisplay->Read().name.toStdString() << dlg.m_noteDisplay->Read().octave;
    // Switches the source back to the 440 Hz line by the same route.
    const int back = dlg.m_comboSource->findText(QStringLiteral("Line In 440"));
    dlg.m_comboSource->setCurrentIndex(back);
    emit dlg.m_comboSource->activated(back);
}

} // namespace
} // namespace orv::test

#include "test_mainwnd.moc"
