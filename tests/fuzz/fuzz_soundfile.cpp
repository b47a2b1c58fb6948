// Any bytes as a sound file handed to the sound player and to the analysis
// tool's reader: both either refuse it or decode it, and what the reader
// decodes goes through the tuner's block processing without harm.
#include "SoundFileReader.h"
#include "analysis/BlockProcessor.h"
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.wav"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const long long frames = orv::DecodeSoundFile(path);
    if (frames == 0 || frames < -1) {
        std::abort();
    }

    orv::SoundFileReader reader;
    std::string error;
    if (!reader.Open(path.toStdString(), error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    static orv::BlockProcessor processor;
    int16_t block[1024];
    // Bounded: the reader may face a file claiming hours of sound.
    for (int blocks = 0; blocks < 64; ++blocks) {
        const int n = reader.Read(block, 1024, error);
        if (n <= 0) {
            break;
        }
        double fine = 0.0;
        double coarse = 0.0;
        if (!processor.Convert(block, n, 10, 100.0)) {
            processor.AnalyseSpectrum();
            processor.AnalysePitch(fine, coarse);
            if (!(fine >= 0.0 && fine <= 4000.0) || !(coarse >= 0.0 && coarse <= 4000.0)) {
                std::abort();
            }
        }
    }
    return 0;
}
