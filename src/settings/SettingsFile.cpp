#include "SettingsFile.h"

#include "platform/Ini.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>

namespace orv {
namespace {

// The process locale follows the desktop (a decimal comma in many countries);
// the file always uses the C rules.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

QString CSettingsFile::FormatInt(int value) {
    return QString::number(value);
}

QString CSettingsFile::FormatDouble(double value) {
    // QString's printf formats in the C locale whatever the process locale is.
    return QString::asprintf("%f", value);
}

int CSettingsFile::ParseInt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const long value = strtol_l(bytes.constData(), nullptr, 10, CLocale());
    // Where long is wider than int, a 32-bit conversion would have stopped at
    // the end of the range; wrapping would turn a huge tempo negative.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double CSettingsFile::ParseDouble(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return strtod_l(bytes.constData(), nullptr, CLocale());
}

QString CSettingsFile::ReadString(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    return GetPrivateProfileString(section, key, defaultValue, m_strPath);
}

int CSettingsFile::ReadInt(const QString& section, const QString& key, int defaultValue) const {
    return ParseInt(ReadString(section, key, FormatInt(defaultValue)));
}

double CSettingsFile::ReadDouble(const QString& section, const QString& key,
                                 double defaultValue) const {
    return ParseDouble(ReadString(section, key, FormatDouble(defaultValue)));
}

bool CSettingsFile::WriteString(const QString& section, const QString& key,
                                const QString& value) const {
    return WritePrivateProfileString(section, key, value, m_strPath);
}

bool CSettingsFile::WriteInt(const QString& section, const QString& key, int value) const {
    return WriteString(section, key, FormatInt(value));
}

bool CSettingsFile::WriteDouble(const QString& section, const QString& key, double value) const {
    return WriteString(section, key, FormatDouble(value));
}

bool CSettingsFile::WriteSection(const QString& section, const Entries& entries) const {
    if (entries.isEmpty()) {
        return true;
    }
    QByteArray original;
    const bool exists = QFileInfo::exists(m_strPath);
    if (exists) {
        // A file that is there but cannot be read must not be replaced by one
        // holding only these keys: the other sections would be lost.
        QFile file(m_strPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        original = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return false;
        }
    }

    // The single-key writes are applied to the text in memory, so the file gets
    // exactly the text they would give, and the real file is replaced once.
    QByteArray text = original;
    for (const auto& [key, value] : entries) {
        text = ProfileTextWithEntry(text, section, key, value);
    }

    QSaveFile out(m_strPath);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace orv
