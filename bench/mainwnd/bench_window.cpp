// The whole main window painted at its real size, every control included, as
// a repaint of the uncovered window costs it.
#include "mainwnd/TunerDlg.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_WholeWindow(benchmark::State& state) {
    QTemporaryDir dir;
    orv::CTunerDlg dlg(nullptr, dir.filePath(QStringLiteral("Orvandel.ini")));
    dlg.m_noteDisplay->SetFrequencies(439.8, 440.02);
    QImage image(dlg.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        dlg.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = dlg.width();
    state.counters["height"] = dlg.height();
}
BENCHMARK(BM_WholeWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
