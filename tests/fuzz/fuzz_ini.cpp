// Any bytes as a settings file: reading never fails, and a value written
// afterwards reads back as written while the rest of the file survives. The
// parser works on the bytes in memory, as the file functions do after their
// read, so no input costs a trip to the disk. Each input writes two of the
// keys and watches a third, chosen from its own bytes so that the fuzzer
// steers the choice too: every pass over the text costs, and a save touches
// one key at a time anyway.
#include "platform/Ini.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kKeys[] = {"AudioSourceStr", "NeedleRange", "MetroD",       "MetroN",
                             "MetroTempo",     "NoiseFilter", "MeasureSound", "OtherSound",
                             "AFrequency",     "PitchMethod", "Zoom",         "OctaveNumbering",
                             "ToneLevel"};
constexpr unsigned kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// FNV-1a over the size and the first and last bytes.
uint32_t Choice(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261U ^ static_cast<uint32_t>(size);
    const auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619U; };
    for (size_t i = 0; i < size && i < 8; ++i) {
        mix(data[i]);
    }
    for (size_t i = size > 8 ? size - 8 : size; i < size; ++i) {
        mix(data[i]);
    }
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString section = QStringLiteral("Orvandel");
    // Two keys written and a third left alone, all different.
    const uint32_t h = Choice(data, size);
    const unsigned a = h % kKeyCount;
    const unsigned b = (a + 1 + (h >> 8) % (kKeyCount - 1)) % kKeyCount;
    unsigned c = (h >> 16) % kKeyCount;
    while (c == a || c == b) {
        c = (c + 1) % kKeyCount;
    }
    const QString keyA = QString::fromLatin1(kKeys[a]);
    const QString keyB = QString::fromLatin1(kKeys[b]);
    const QString keyC = QString::fromLatin1(kKeys[c]);
    const auto read = [&section](const QByteArray& text, const QString& key) {
        const QString value =
            orv::ProfileStringFromText(text, section, key, QStringLiteral("dflt"));
        Check(value.size() < orv::kProfileBufferChars);
        return value;
    };
    const auto readTip = [](const QByteArray& text) {
        return orv::ProfileStringFromText(text, QStringLiteral("Tip"), QStringLiteral("TipPos"),
                                          QStringLiteral("none"));
    };
    const QString readA = read(input, keyA);
    const QString readC = read(input, keyC);
    const QString tip = readTip(input);

    // Values a save writes: what was read, and a value made from the input's
    // own text, kept to one line and to what a read buffer can hold.
    QString fromInput = QString::fromUtf8(input.left(200));
    fromInput.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QByteArray text = orv::ProfileTextWithEntry(input, section, keyA, readA);
    text = orv::ProfileTextWithEntry(text, section, keyB, fromInput);

    Check(read(text, keyA) == readA);
    Check(read(text, keyB) == fromInput.left(orv::kProfileBufferChars - 1));
    // A key of the section not written, and the other section, read as before:
    // a [Tip] header inside a value we wrote cannot appear (one line, key=...).
    Check(read(text, keyC) == readC);
    Check(readTip(text) == tip);
    return 0;
}
