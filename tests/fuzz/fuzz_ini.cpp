// Any bytes as a settings file: reading never fails, and every value written
// afterwards reads back as written while the rest of the file survives. The
// parser works on the bytes in memory, as the file functions do after their
// read, so no input costs a trip to the disk.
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
constexpr int kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString section = QStringLiteral("Orvandel");
    QString read[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i) {
        read[i] = orv::ProfileStringFromText(input, section, QString::fromLatin1(kKeys[i]),
                                             QStringLiteral("dflt"));
        Check(read[i].size() < orv::kProfileBufferChars);
    }
    const QString other = orv::ProfileStringFromText(
        input, QStringLiteral("Tip"), QStringLiteral("TipPos"), QStringLiteral("none"));

    // Values a save writes: what was read, and a value made from the input's
    // own text, kept to one line and to what a read buffer can hold.
    QString fromInput = QString::fromUtf8(input.left(200));
    fromInput.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QByteArray text = input;
    for (int i = 0; i < kKeyCount; ++i) {
        const QString value = (i % 2 == 0) ? read[i] : fromInput;
        text = orv::ProfileTextWithEntry(text, section, QString::fromLatin1(kKeys[i]), value);
    }
    for (int i = 0; i < kKeyCount; ++i) {
        const QString expected = (i % 2 == 0) ? read[i] : fromInput;
        const QString back = orv::ProfileStringFromText(
            text, section, QString::fromLatin1(kKeys[i]), QStringLiteral("missing"));
        Check(back == expected.left(orv::kProfileBufferChars - 1));
    }
    // A [Tip] header inside a value we wrote cannot appear (one line, key=...),
    // so the other section reads as before.
    Check(other == orv::ProfileStringFromText(text, QStringLiteral("Tip"), QStringLiteral("TipPos"),
                                              QStringLiteral("none")));
    return 0;
}
