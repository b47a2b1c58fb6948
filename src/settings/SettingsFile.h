#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace orv {

// Typed values of one private-profile file. Reads fall back to the default when
// the file or the key is missing; numbers are written and read the same way in
// every locale ("%d", "%f" with a decimal point).
class CSettingsFile {
public:
    using Entries = QList<std::pair<QString, QString>>;

    explicit CSettingsFile(QString path) : m_strPath(std::move(path)) {}

    [[nodiscard]] const QString& Path() const { return m_strPath; }

    [[nodiscard]] QString ReadString(const QString& section, const QString& key,
                                     const QString& defaultValue) const;
    [[nodiscard]] int ReadInt(const QString& section, const QString& key, int defaultValue) const;
    [[nodiscard]] double ReadDouble(const QString& section, const QString& key,
                                    double defaultValue) const;

    bool WriteString(const QString& section, const QString& key, const QString& value) const;
    bool WriteInt(const QString& section, const QString& key, int value) const;
    bool WriteDouble(const QString& section, const QString& key, double value) const;

    // Writes every entry, in order, as the single writes would, but replaces the
    // file only once: a save that fails or is interrupted leaves the old file as
    // it was. False (and nothing changed) when the file cannot be read or written.
    bool WriteSection(const QString& section, const Entries& entries) const;

    // The text conversions behind the typed reads and writes.
    static QString FormatInt(int value);
    static QString FormatDouble(double value);
    // Leading blanks, a sign, digits up to the first other character; 0 without
    // digits; beyond the range of int the nearest end of it.
    static int ParseInt(const QString& text);
    // The longest number at the start (after blanks); 0.0 when there is none.
    static double ParseDouble(const QString& text);

private:
    QString m_strPath;
};

} // namespace orv
