// Any bytes as a settings file: reading never fails, and every value written
// afterwards reads back as written while the rest of the file survives.
#include "platform/Ini.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kKeys[] = {"AudioSourceStr", "NeedleRange", "MetroD",
                             "MetroN",         "MetroTempo",  "NoiseFilter",
                             "MeasureSound",   "OtherSound",  "AFrequency"};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    const QString section = QStringLiteral("Orvandel");
    QString read[9];
    for (int i = 0; i < 9; ++i) {
        read[i] = orv::GetPrivateProfileString(section, QString::fromLatin1(kKeys[i]),
                                               QStringLiteral("dflt"), path);
        Check(read[i].size() < orv::kProfileBufferChars);
    }
    const QString other = orv::GetPrivateProfileString(
        QStringLiteral("Tip"), QStringLiteral("TipPos"), QStringLiteral("none"), path);

    // Values a save writes: what was read, and a value made from the input's
    // own text, kept to one line and to what a read buffer can hold.
    QString fromInput = QString::fromUtf8(bytes.left(200));
    fromInput.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    for (int i = 0; i < 9; ++i) {
        const QString value = (i % 2 == 0) ? read[i] : fromInput;
        Check(orv::WritePrivateProfileString(section, QString::fromLatin1(kKeys[i]), value, path));
    }
    for (int i = 0; i < 9; ++i) {
        const QString expected = (i % 2 == 0) ? read[i] : fromInput;
        const QString back = orv::GetPrivateProfileString(section, QString::fromLatin1(kKeys[i]),
                                                          QStringLiteral("missing"), path);
        Check(back == expected.left(orv::kProfileBufferChars - 1));
    }
    const QString otherAfter = orv::GetPrivateProfileString(
        QStringLiteral("Tip"), QStringLiteral("TipPos"), QStringLiteral("none"), path);
    // A [Tip] header inside a value we wrote cannot appear (one line, key=...),
    // so the other section reads as before.
    Check(other == otherAfter);
    return 0;
}
