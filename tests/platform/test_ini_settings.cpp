#include "platform/Ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The settings store relies on every write replacing the file whole: a reader
// or a crash in the middle never sees a half-written file.
TEST(IniReplacement, WriteReplacesTheFileInsteadOfRewritingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    const QByteArray before = "; kept\n[Tip]\nTipPos=4\n[Orvandel]\nMetroN=3\n";
    ASSERT_TRUE(WriteBytes(path, before));

    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(orv::WritePrivateProfileString("Orvandel", "MetroN", "5", path));
    EXPECT_EQ(reader.readAll(), before) << "the old file was changed in place";
    EXPECT_EQ(ReadBytes(path), "; kept\n[Tip]\nTipPos=4\n[Orvandel]\nMetroN=5\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";
}

TEST(IniReplacement, WriteThatCannotBeginLeavesTheOldFileAndSaysSo) {
    QTemporaryDir dir;
    // No temporary name fits beside a 254-character name, whoever runs the test.
    const QString path = dir.filePath(QString(250, QLatin1Char('n')) + QStringLiteral(".ini"));
    const QByteArray before = "[Orvandel]\nMetroN=3\n";
    ASSERT_TRUE(WriteBytes(path, before));
    EXPECT_FALSE(orv::WritePrivateProfileString("Orvandel", "MetroN", "5", path));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(orv::WritePrivateProfileString("Orvandel", "MetroN", "5",
                                                QStringLiteral("/proc/self/none/Orvandel.ini")));
}

} // namespace
