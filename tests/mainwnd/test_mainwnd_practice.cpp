// The practice aids of the main window: the visible beat against the sound
// on the monitor, tap tempo, a typed tempo, the tempo slider's steps, and
// the tone's low octaves and level on the monitor.
#include "MainWindowFixture.h"

#include "dialogs/ModalDriver.h"

#include "dialogs/TempoDialog.h"
#include "platform/SoundPlayer.h"
#include "tone/MonitorRecorder.h"
#include "tone/SoundOut.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace orv::test {
namespace {

using Clock = std::chrono::steady_clock;

const QString kMeasure = QStringLiteral(ORV_BESIDE_DIR "/met2.wav");
const QString kOther = QStringLiteral(ORV_BESIDE_DIR "/met1.wav");

// Notes the moment each paint of the beat indicator first shows a new lit beat.
class LightLog : public QObject {
public:
    struct Light {
        Clock::time_point at;
        int beat;
    };
    explicit LightLog(BeatIndicator* indicator) : m_indicator(indicator) {
        indicator->installEventFilter(this);
    }
    std::vector<Light> m_lights;
    int m_nPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_indicator && e->type() == QEvent::Paint) {
            ++m_nPaints;
            const int lit = m_indicator->LitBeat();
            if (lit != m_nLast && lit >= 0) {
                m_lights.push_back({Clock::now(), lit});
            }
            m_nLast = lit;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    BeatIndicator* m_indicator;
    int m_nLast = -1;
};

// The longest stretch of x without a gap (32 zeros or more in a row), as
// [begin, end).
std::pair<size_t, size_t> LongestStretch(const std::vector<int16_t>& x) {
    std::pair<size_t, size_t> best{0, 0};
    const auto keep = [&best](size_t begin, size_t end) {
        if (end > begin && end - begin > best.second - best.first) {
            best = {begin, end};
        }
    };
    size_t begin = 0;
    size_t zeros = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= 32) {
            keep(begin, i - zeros);
            begin = i;
        }
        zeros = 0;
    }
    keep(begin, x.size() - zeros);
    return best;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

class PracticeTest : public MainWindowTest {
protected:
    void OpenWithBesideSounds() {
        WriteSettings(QByteArray("[Orvandel]\nAudioSourceStr=Line In 440\nMeasureSound=") +
                      kMeasure.toUtf8() + "\nOtherSound=" + kOther.toUtf8() + "\n");
        Open();
    }

    // Plays the tone of a note and octave of the lists for about two seconds
    // and returns what reached the monitor, from 0.6 s after the tone began
    // (past the button's click) to its end.
    std::vector<int16_t> RecordTone(int note, int octave) {
        CTunerDlg& dlg = *m_dlg;
        dlg.m_comboNote->setCurrentIndex(note);
        emit dlg.m_comboNote->activated(note);
        dlg.m_comboOctave->setCurrentIndex(octave);
        emit dlg.m_comboOctave->activated(octave);
        MonitorRecorder rec;
        EXPECT_TRUE(rec.Start());
        dlg.OnToneStartStop();
        EXPECT_EQ(dlg.m_bToneOn, 1);
        const size_t atStart = rec.SamplesSoFar();
        EXPECT_TRUE(WaitFor([&] { return rec.SamplesSoFar() > atStart + 44100 * 5 / 2; }, 10s));
        dlg.OnToneStartStop();
        const std::vector<int16_t> x = rec.Stop();
        // The tone is the longest stretch without a gap; the clicks of the
        // button sound apart from it, or within its first quarter second.
        const auto [begin, stretchEnd] = LongestStretch(x);
        const size_t length = stretchEnd - begin;
        if (length < 44100 * 2) {
            ADD_FAILURE() << "less than 2 s of tone without a gap";
            return {};
        }
        return {x.begin() + static_cast<std::ptrdiff_t>(begin + 44100 * 6 / 10),
                x.begin() + static_cast<std::ptrdiff_t>(begin + length - 2205)};
    }

    // Answers the next tempo dialog: types `first` and presses Enter, notes
    // the messages that shows, then types `second` and presses Enter.
    void AnswerTempo(const char* first, const char* second, QStringList* messages) {
        m_driver = ModalDriver::When<TempoDialog>([first, second, messages](TempoDialog* dlg) {
            dlg->Edit()->selectAll();
            QTest::keyClicks(dlg->Edit(), QString::fromLatin1(first));
            {
                MessageBoxWatcher boxes;
                QTest::keyClick(dlg->Edit(), Qt::Key_Return);
                *messages = boxes.Texts();
            }
            QTest::keyClicks(dlg->Edit(), QString::fromLatin1(second));
            QTest::keyClick(dlg->Edit(), Qt::Key_Return);
        });
    }

    std::unique_ptr<ModalDriver> m_driver;
};

TEST_F(PracticeTest, TheBeatLightsWhenItsSoundIsHeardAndGoesDarkWhenStopped) {
    OpenWithBesideSounds();
    CTunerDlg& dlg = *m_dlg;
    LightLog log(dlg.m_beatIndicator);
    EXPECT_FALSE(dlg.m_beatIndicator->Running());

    MonitorRecorder rec;
    ASSERT_TRUE(rec.Start());
    SoundPlayerHold hold;
    QTest::qWait(300);
    // A reference sound ties the recording to the steady clock: it is heard
    // the player's latency after `ref`, as the beats are.
    const auto ref = Clock::now();
    PlaySoundAt(kOther, SND_FILENAME | SND_ASYNC, ref);
    QTest::qWait(400);
    const auto start = Clock::now();
    dlg.OnMetronomeStartStop(); // 120, 4/4: beats due 0.5, 1.0, 1.5, 2.0 s after start
    EXPECT_TRUE(dlg.m_beatIndicator->Running());
    EXPECT_EQ(dlg.m_beatIndicator->LitBeat(), -1);
    // Until the fourth beat is heard, 2.25 s after the start.
    while (Clock::now() < start + 2400ms) {
        QTest::qWait(10);
    }
    const auto stop = Clock::now();
    dlg.OnMetronomeStartStop();
    EXPECT_FALSE(dlg.m_beatIndicator->Running());
    QTest::qWait(500);
    const std::vector<int16_t> x = rec.Stop();

    // Nothing lights once the metronome is off, though a beat is still heard.
    const int paintsAfterStop = log.m_nPaints;
    QTest::qWait(200);
    EXPECT_EQ(log.m_nPaints, paintsAfterStop);
    EXPECT_EQ(dlg.m_beatIndicator->LitBeat(), -1);

    const auto onsets = Onsets(x, 2000, 882);
    // The reference is heard 0.55 s into the recording; anything earlier is
    // left over from before the test.
    const auto reference = std::find_if(onsets.begin(), onsets.end(), [](size_t o) {
        return o >= static_cast<size_t>(MonitorRecorder::kRate * 4 / 10);
    });
    ASSERT_NE(reference, onsets.end());
    // Moments in the recording, in steady-clock terms; the button's clicks
    // at the start and the stop sound apart from the beats and are left out.
    std::vector<Clock::time_point> beats;
    for (auto it = reference; it != onsets.end(); ++it) {
        const size_t o = *it;
        const auto heard =
            ref + SoundPlayerLatency() +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(o - *reference) / MonitorRecorder::kRate));
        if (heard > start + 600ms && heard < stop) {
            beats.push_back(heard);
        }
    }
    std::string heardAndLit;
    for (const auto& b : beats) {
        heardAndLit += " heard " + std::to_string(Ms(b - start));
    }
    for (const auto& l : log.m_lights) {
        heardAndLit += " lit " + std::to_string(Ms(l.at - start));
    }
    ASSERT_EQ(beats.size(), 4U) << "ms after the start:" << heardAndLit;
    ASSERT_EQ(log.m_lights.size(), 4U) << "ms after the start:" << heardAndLit;
    // The goal is 15 ms. Under a sanitizer a paint of the strips can hold the
    // window's thread for longer than that when a beat falls due.
    const double tolerance = kSanitized ? 40.0 : 15.0;
    double worst = 0.0;
    for (size_t i = 0; i < beats.size(); ++i) {
        const double offset = Ms(log.m_lights[i].at - beats[i]);
        std::printf("beat %zu: light %+.2f ms against its sound\n", i + 1, offset);
        EXPECT_NEAR(offset, 0.0, tolerance) << "beat " << i + 1;
        EXPECT_EQ(log.m_lights[i].beat, static_cast<int>(i)) << "beat " << i + 1;
        worst = std::max(worst, std::abs(offset));
    }
    RecordProperty("worst_light_offset_ms", QString::number(worst, 'f', 2).toStdString());
}

TEST_F(PracticeTest, TapTempoSetsTheTempoAsTheSliderDoesAndRestartsTheMeasure) {
    Open();
    CTunerDlg& dlg = *m_dlg;
    dlg.OnMetronomeStartStop();
    ASSERT_NE(dlg.m_metronome.TimerID(), 0U);
    ASSERT_TRUE(WaitFor([] { return CMetronomeThread::s_nBeat.load() > 0; }, 2s));
    const unsigned before = dlg.m_metronome.TimerID();
    // Three quick taps: far faster than the top tempo.
    QTest::keyClick(&dlg, Qt::Key_T);
    QTest::keyClick(&dlg, Qt::Key_T);
    EXPECT_EQ(dlg.m_nMetroTempo, 120);
    dlg.m_btnTap->click();
    EXPECT_EQ(dlg.m_nMetroTempo, 350);
    EXPECT_EQ(dlg.m_sliderTempo->value(), 350);
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=350"));
    // Restarted: a new timer, as a move of the slider gives.
    EXPECT_NE(dlg.m_metronome.TimerID(), before);
    dlg.OnMetronomeStartStop();
    EXPECT_EQ(dlg.m_metronome.TimerID(), 0U);
}

TEST_F(PracticeTest, AClickOnTheTempoTextOrCtrlETakesATypedTempo) {
    Open();
    CTunerDlg& dlg = *m_dlg;
    QStringList messages;
    AnswerTempo("abc", "96", &messages);
    QTest::mouseClick(dlg.m_textTempo, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a number.\n"
                                                   "Please enter a tempo from 1 to 350.")});
    EXPECT_EQ(dlg.m_nMetroTempo, 96);
    EXPECT_EQ(dlg.m_sliderTempo->value(), 96);
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=96"));

    messages.clear();
    AnswerTempo("351", "350", &messages);
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(&dlg, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a tempo from 1 to 350.")});
    EXPECT_EQ(dlg.m_nMetroTempo, 350);
}

TEST_F(PracticeTest, TempoSliderStepsByOneAndTenWithKeysAndByOneAWheelNotch) {
    Open();
    CTunerDlg& dlg = *m_dlg;
    QSlider* slider = dlg.m_sliderTempo;
    slider->setFocus();
    struct Step {
        Qt::Key key;
        int tempo;
    };
    for (const Step s : {Step{Qt::Key_Up, 121}, Step{Qt::Key_PageUp, 131}, Step{Qt::Key_Down, 130},
                         Step{Qt::Key_PageDown, 120}}) {
        QTest::keyClick(slider, s.key);
        EXPECT_EQ(dlg.m_nMetroTempo, s.tempo) << s.key;
    }
    const auto wheel = [slider](int delta) {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent e(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &e);
    };
    wheel(120);
    EXPECT_EQ(dlg.m_nMetroTempo, 121);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(dlg.m_nMetroTempo, 119);
    // A fine wheel's parts of a notch add up to one step.
    wheel(60);
    EXPECT_EQ(dlg.m_nMetroTempo, 119);
    wheel(60);
    EXPECT_EQ(dlg.m_nMetroTempo, 120);
    EXPECT_EQ(dlg.m_textTempo->Text(), QStringLiteral("Tempo=120"));
}

TEST_F(PracticeTest, ToneOctavesRunFromZeroToSevenWithFourAndHalfScaleTheDefaults) {
    Open();
    CTunerDlg& dlg = *m_dlg;
    QStringList items;
    for (int i = 0; i < dlg.m_comboOctave->count(); ++i) {
        items << dlg.m_comboOctave->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(dlg.m_comboOctave->currentText(), QStringLiteral("4"));
    EXPECT_EQ(dlg.m_comboNote->currentText(), QStringLiteral("E"));
    EXPECT_EQ(dlg.m_sliderToneLevel->value(), 50);
    EXPECT_EQ(dlg.m_pSoundOut->Level(), 50);
    EXPECT_DOUBLE_EQ(CSoundOut::Amplitude(50), 16384.0);
    // Until a list changes, the tone is the generator's own 659.24 Hz.
    EXPECT_DOUBLE_EQ(dlg.m_pSoundOut->m_dFrequency.load(), 659.24);
    // The ends of the list: A0 and G#7.
    EXPECT_DOUBLE_EQ(dlg.ToneFrequency(0, 0), 27.5);
    EXPECT_NEAR(dlg.ToneFrequency(11, 7), 6644.88, 0.01);
    EXPECT_NEAR(dlg.ToneFrequency(7, 4), 659.26, 0.01);

    // The level is kept between runs.
    dlg.m_sliderToneLevel->setValue(25);
    EXPECT_EQ(dlg.m_pSoundOut->Level(), 25);
    dlg.close();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("ToneLevel=25")));
    m_dlg.reset();
    CTunerDlg& again = Open();
    EXPECT_EQ(again.m_sliderToneLevel->value(), 25);
    EXPECT_EQ(again.m_pSoundOut->Level(), 25);
}

TEST_F(PracticeTest, E1AtAQuarterOfFullScaleAndA0AtHalfScaleOnTheMonitor) {
    Open();
    CTunerDlg& dlg = *m_dlg;
    struct Case {
        int note, octave, level;
        double hz, peakDb;
    };
    for (const Case c : {Case{7, 1, 25, 82.41, 20.0 * std::log10(0.25)},
                         Case{0, 0, 50, 27.5, 20.0 * std::log10(0.5)}}) {
        SCOPED_TRACE(c.hz);
        dlg.m_sliderToneLevel->setValue(c.level);
        const std::vector<int16_t> x = RecordTone(c.note, c.octave);
        ASSERT_FALSE(x.empty());
        const double hz = ZeroCrossingFrequency(x, 0, x.size());
        const double peakDb = 20.0 * std::log10(PeakAbs(x, 0, x.size()) / 32768.0);
        std::printf("tone %.2f Hz: measured %.4f Hz, peak %.2f dBFS (expected %.2f)\n", c.hz, hz,
                    peakDb, c.peakDb);
        EXPECT_NEAR(hz, c.hz, 0.05);
        EXPECT_NEAR(peakDb, c.peakDb, 1.0);
    }
}

} // namespace
} // namespace orv::test
