// Paint cost of each display control at its size in the main window.
#include "display/BeatIndicator.h"
#include "display/NeedleMeter.h"
#include "display/NoteDisplay.h"
#include "display/OnOffButton.h"
#include "display/SignalView.h"
#include "display/TextLabel.h"
#include "display/TransparentSlider.h"
#include "platform/DialogUnits.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace orv {
namespace {

// Paints through the widget's own paint event into a raster surface, as the
// screen's backing store receives it.
void PaintWidget(benchmark::State& state, QWidget& widget, QSize size) {
    // The target image is made once, outside the loop, so only the painting is timed.
    widget.resize(size);
    QImage target(size, QImage::Format_RGB32);
    for (auto _ : state) {
        // An empty QRegion paints the whole widget; empty flags draw neither the window background
        // nor child widgets.
        widget.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_NoteDisplay(benchmark::State& state) {
    CNoteDisplay display;
    CNeedleMeter needle;
    display.SetNeedle(&needle);
    display.SetFrequencies(441.3, 440.7);
    PaintWidget(state, display, DluRect(0, 0, 70, 58).size());
}
BENCHMARK(BM_NoteDisplay);

void BM_NeedleMeter(benchmark::State& state) {
    CNeedleMeter needle;
    needle.SetDeviation(3.0, 1.0);
    PaintWidget(state, needle, DluRect(0, 0, 129, 58).size());
}
BENCHMARK(BM_NeedleMeter);

// One beat: the next dot lit and the one paint that shows it, with a measure
// of 4 and of 20 beats.
void BM_BeatIndicatorBeat(benchmark::State& state) {
    BeatIndicator indicator;
    // Each iteration lights the next beat and wraps modulo the measure: with 4 beats it cycles 0,
    // 1, 2, 3, 0.
    const int beats = static_cast<int>(state.range(0));
    indicator.Start(beats);
    const QSize size = DluRect(0, 0, 98, 10).size();
    indicator.resize(size);
    QImage target(size, QImage::Format_RGB32);
    int beat = 0;
    for (auto _ : state) {
        indicator.SetBeat(beat, beats);
        beat = (beat + 1) % beats;
        indicator.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BeatIndicatorBeat)->Arg(4)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_SignalView(benchmark::State& state) {
    CSignalView view;
    std::atomic<int> on{1};
    view.SetTunerFlag(&on);
    // Argument 1 paints with the caption "Frequency", argument 0 with "Wave".
    view.SetCaption(state.range(0) != 0 ? QStringLiteral("Frequency") : QStringLiteral("Wave"));
    std::vector<double> block(1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        // A sine with a period of 2 pi / 0.3, about 20.9 samples.
        block[i] = 3000.0 * std::sin(0.3 * double(i));
    }
    view.SetData(block.data(), 1024);
    PaintWidget(state, view, DluRect(0, 0, 228, 35).size());
}
BENCHMARK(BM_SignalView)->Arg(0)->Arg(1);

// Times SetData alone, with a constant block and no painting.
void BM_SignalViewSetData(benchmark::State& state) {
    CSignalView view;
    std::atomic<int> on{1};
    view.SetTunerFlag(&on);
    std::vector<double> block(1024, 1.0);
    for (auto _ : state) {
        view.SetData(block.data(), 1024);
    }
}
BENCHMARK(BM_SignalViewSetData);

void BM_OnOffButton(benchmark::State& state) {
    COnOffButton button;
    PaintWidget(state, button, DluRect(0, 0, 34, 14).size());
}
BENCHMARK(BM_OnOffButton);

// What one 50 ms hover poll does while the cursor stays off the button: read
// the cursor, map it and compare it with the last position.
void BM_HoverPoll(benchmark::State& state) {
    COnOffButton button;
    button.resize(DluRect(0, 0, 34, 14).size());
    QPoint last;
    int x = 500;
    for (auto _ : state) {
        // Moving the cursor is inside the loop, so its cost counts in the result.
        QCursor::setPos(x, 500);
        // Alternates x between 500 and 501, so the position differs from the last one on every
        // poll.
        x ^= 1;
        const QPoint p = button.mapFromGlobal(QCursor::pos());
        // The containment test runs only when the mapped position has changed.
        benchmark::DoNotOptimize(p != last && button.rect().contains(p));
        last = p;
    }
}
BENCHMARK(BM_HoverPoll);

void BM_TextLabel(benchmark::State& state) {
    CTextLabel label;
    label.SetText(QStringLiteral("Tempo=120"));
    PaintWidget(state, label, DluRect(0, 0, 40, 10).size());
}
BENCHMARK(BM_TextLabel);

void BM_TransparentSlider(benchmark::State& state) {
    QWidget parent;
    parent.resize(200, 200);
    CTransparentSlider slider(Qt::Vertical, &parent);
    slider.setGeometry(DluRect(10, 10, 15, 80));
    PaintWidget(state, slider, slider.size());
}
BENCHMARK(BM_TransparentSlider);

} // namespace
} // namespace orv

int main(int argc, char** argv) {
    // Chooses the offscreen platform unless the caller set one, so the benchmarks run without a
    // display; it must be set before QApplication is built.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Widgets need a QApplication to exist before any of them is created.
    QApplication app(argc, argv);
    // Removes the benchmark library's own flags from argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
