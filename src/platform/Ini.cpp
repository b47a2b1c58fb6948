/*
 * Reads and edits INI text held in memory, with thin file wrappers around it. A read or write
 * first loads the file's bytes with ReadFile, then hands them to ProfileStringFromText or
 * ProfileTextWithEntry. Both split the bytes with SplitLines and recognise headers and keys with
 * SectionOf and KeyOf. A write saves the rebuilt bytes through QSaveFile. The integer helpers use
 * the same path with the application profile.
 */
#include "Ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdlib>

namespace orv {
namespace {

// Each line is decoded on its own: UTF-8 where it is valid, Latin-1 where it is
// not, so one stray byte does not change how the rest of the file reads.
QStringList SplitLines(QByteArray bytes) {
    // CRLF must be replaced first; otherwise each CRLF would become two breaks and leave an empty
    // line between them.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QStringList lines;
    for (const QByteArray& raw : bytes.split('\n')) {
        QString line = QString::fromUtf8(raw);
        // A replacement character that the raw bytes did not spell out themselves means the bytes
        // were not valid UTF-8.
        if (line.contains(QChar::ReplacementCharacter) && !raw.contains("\xEF\xBF\xBD")) {
            line = QString::fromLatin1(raw);
        }
        lines.append(line);
    }
    return lines;
}

// The file's bytes; false when it is there but cannot be read, since a write
// would then replace it by the one key.
bool ReadFile(const QString& path, QByteArray& bytes) {
    bytes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file reads as empty text, so the first write creates it; an existing file that
        // cannot be opened fails.
        return !QFileInfo::exists(path);
    }
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// The name of a section header line, or a null string when the line is not one.
QString SectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) {
        return {};
    }
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // A header without a closing bracket takes the rest of the line: "[Audio" names "Audio".
    const QString name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    // The name is kept non-null so an empty header such as "[]" still counts as a header and ends
    // the section before it.
    return name.isNull() ? QString(QLatin1String("")) : name;
}

bool KeyOf(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    // Blank lines and ';' comment lines are never keys.
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) {
        return false;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return false;
    }
    *key = t.left(eq).trimmed();
    if (value != nullptr) {
        QString v = t.mid(eq + 1).trimmed();
        // One matching outer pair of quotes is removed: "\"a b\"" reads as a b, while a lone quote
        // stays.
        if (v.size() >= 2 && v.front() == v.back() &&
            (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))) {
            v = v.mid(1, v.size() - 2);
        }
        *value = v;
    }
    return true;
}

bool Same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString CutToBuffer(const QString& value) {
    // A 300-character value comes back as its first 259 characters.
    return value.left(kProfileBufferChars - 1);
}

} // namespace

QString ProfileStringFromText(const QByteArray& text, const QString& section, const QString& key,
                              const QString& defaultValue) {
    bool inSection = false;
    for (const QString& line : SplitLines(text)) {
        const QString name = SectionOf(line);
        if (!name.isNull()) {
            // A later block with the same section name switches matching back on, and the first
            // matching key in file order wins.
            inSection = Same(name, section);
            continue;
        }
        QString k;
        QString v;
        if (inSection && KeyOf(line, &k, &v) && Same(k, key)) {
            return CutToBuffer(v);
        }
    }
    return CutToBuffer(defaultValue);
}

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& path) {
    QByteArray text;
    // Only an existing but unreadable file ends here; a missing one yields the default through the
    // empty text.
    if (!ReadFile(path, text)) {
        return CutToBuffer(defaultValue);
    }
    return ProfileStringFromText(text, section, key, defaultValue);
}

QByteArray ProfileTextWithEntry(const QByteArray& text, const QString& section, const QString& key,
                                const QString& value) {
    // A line break in a value would turn the rest into lines of their own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A value that reading would change (outer blanks, an outer pair of quotes)
    // goes into quotes, which reading removes again.
    if (!clean.isEmpty() &&
        (clean.front().isSpace() || clean.back().isSpace() ||
         (clean.size() >= 2 && clean.front() == clean.back() &&
          (clean.front() == QLatin1Char('"') || clean.front() == QLatin1Char('\''))))) {
        // " x" is written as "\" x\"" and reads back as " x".
        clean = QLatin1Char('"') + clean + QLatin1Char('"');
    }
    const QString entry = key + QLatin1Char('=') + clean;

    QStringList lines = text.isEmpty() ? QStringList() : SplitLines(text);
    // A file ending in a line break splits into a trailing empty line, which is dropped so the
    // join does not double it.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }

    qsizetype sectionStart = -1;
    qsizetype lastInSection = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString name = SectionOf(lines[i]);
        if (!name.isNull()) {
            if (sectionStart >= 0) {
                // Only the first block with the section's name is edited; the search stops at the
                // next header.
                break;
            }
            if (Same(name, section)) {
                sectionStart = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionStart < 0) {
            continue;
        }
        QString k;
        if (KeyOf(lines[i], &k, nullptr) && Same(k, key)) {
            // Only the first matching key is replaced; any later duplicates stay as they are.
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            // A new key goes after the section's last non-blank line, including comments, so blank
            // lines separating sections stay below it.
            lastInSection = i;
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            lines.insert(lastInSection + 1, entry);
        } else {
            // A missing section is appended at the end of the file.
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        }
    }

    // The result always uses LF line endings and UTF-8, so lines that were read as Latin-1 are
    // saved as UTF-8.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& path) {
    QByteArray text;
    if (!ReadFile(path, text)) {
        return false;
    }
    const QByteArray bytes = ProfileTextWithEntry(text, section, key, value);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write is cancelled, leaving the old file untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString ApplicationProfilePath() {
    // An unset or empty variable falls back to the home directory.
    QString base = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
    if (base.isEmpty()) {
        base = QDir::homePath() + QLatin1String("/.config");
    }
    return base + QLatin1String("/Orvandel/Orvandel.ini");
}

int GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    const QString text = GetPrivateProfileString(section, key, QString::number(defaultValue),
                                                 ApplicationProfilePath());
    // Only leading digits count: "12abc" gives 12, and text that is not a number gives 0.
    return static_cast<int>(std::strtol(text.toLocal8Bit().constData(), nullptr, 10));
}

bool WriteProfileInt(const QString& section, const QString& key, int value) {
    const QString path = ApplicationProfilePath();
    // The directory is created first, so the first write can create the file inside it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WritePrivateProfileString(section, key, QString::number(value), path);
}

} // namespace orv
