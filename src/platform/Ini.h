#pragma once

#include <QString>

namespace orv {

// Private-profile (INI) files with the rules programs written for them expect:
// section and key names match without regard to case, a read fills a buffer of
// 260 characters (so values come back cut to 259), a write keeps every other
// section, key and comment line, and the first write creates the file.
inline constexpr int kProfileBufferChars = 260;

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& path);

// The same rules on a file's bytes held in memory; the file functions read and
// write through these.
QString ProfileStringFromText(const QByteArray& text, const QString& section, const QString& key,
                              const QString& defaultValue);
// The bytes of the file after the write; an empty text is a file that does not
// exist yet.
QByteArray ProfileTextWithEntry(const QByteArray& text, const QString& section, const QString& key,
                                const QString& value);

// The file is replaced whole and atomically (written beside it, then renamed
// over it), so a failed save leaves the old file as it was. False when the file
// cannot be written.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path);

// The application profile: $XDG_CONFIG_HOME/Orvandel/Orvandel.ini
// (~/.config/Orvandel/Orvandel.ini when the variable is unset).
QString ApplicationProfilePath();
int GetProfileInt(const QString& section, const QString& key, int defaultValue);
bool WriteProfileInt(const QString& section, const QString& key, int value);

} // namespace orv
