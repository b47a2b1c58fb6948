/*
 * Tests the INI profile functions against a file in a fresh temporary folder per test. Reads must
 * fall back to the default for a missing file, section or key, and must find names whatever their
 * case. Writes must create the file, keep unrelated lines and comments, add new keys and sections,
 * cut long values to 259 characters and keep each value on one line. A write that cannot replace
 * the file must return false and leave the old content. The last two tests cover the per-user
 * profile under XDG_CONFIG_HOME and a folder standing where the file should be.
 */
#include "common/ReadOnlyFolder.h"
#include "platform/Ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file compares like an empty
// one.
QString ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

// ASSERT_TRUE in a void helper only returns from the helper on failure; the calling test carries
// on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Ini : public ::testing::Test {
protected:
    // dir is declared before path so it is constructed first, because path's initializer calls
    // dir.filePath.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
};

// Three cases give the default: no file yet, the section without the key, and a section that is
// not in the file.
TEST_F(Ini, MissingFileOrKeyGivesTheDefault) {
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "Key", "dflt", path), "dflt");
    WriteAll(path, "[Orvandel]\nOther=1\n");
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "Key", "dflt", path), "dflt");
    EXPECT_EQ(orv::GetPrivateProfileString("Elsewhere", "Other", "d", path), "d");
}

// The expected bytes show the written form: a header line, then key=value with no spaces, each
// line ending in a newline.
TEST_F(Ini, FirstWriteCreatesTheFile) {
    ASSERT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(orv::WritePrivateProfileString("Orvandel", "MetroN", "4", path));
    EXPECT_EQ(ReadAll(path), "[Orvandel]\nMetroN=4\n");
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "MetroN", "", path), "4");
}

// The spaces around "metron" and "7" are trimmed on read, and the rewrite uses the caller's key
// spelling "METRON" while the header keeps "[oRVANDEL]".
TEST_F(Ini, SectionsAndKeysMatchWithoutRegardToCase) {
    WriteAll(path, "[oRVANDEL]\n  metron = 7 \n");
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "MetroN", "", path), "7");
    ASSERT_TRUE(orv::WritePrivateProfileString("ORVANDEL", "METRON", "9", path));
    EXPECT_EQ(ReadAll(path), "[oRVANDEL]\nMETRON=9\n");
}

// B is changed where it stands, C goes after the last key of its section before the blank line,
// and the new section is appended after [Z] with no blank line between them.
TEST_F(Ini, WriteKeepsOtherSectionsKeysAndComments) {
    WriteAll(path, "; my notes\n[Tip]\nStartUp=1\n\n[Orvandel]\n; keep me\nA=1\nB=2\n\n[Z]\nq=3\n");
    ASSERT_TRUE(orv::WritePrivateProfileString("Orvandel", "B", "20", path));
    ASSERT_TRUE(orv::WritePrivateProfileString("Orvandel", "C", "30", path));
    ASSERT_TRUE(orv::WritePrivateProfileString("New", "k", "v", path));
    EXPECT_EQ(ReadAll(path),
              "; my notes\n[Tip]\nStartUp=1\n\n[Orvandel]\n; keep me\nA=1\nB=20\nC=30\n\n[Z]\nq=3\n"
              "[New]\nk=v\n");
}

// Both the stored 400-character value and a 400-character default come back as 259 characters.
TEST_F(Ini, LongValuesAreCutTo259Characters) {
    const QString longValue(400, QLatin1Char('x'));
    ASSERT_TRUE(orv::WritePrivateProfileString("S", "K", longValue, path));
    EXPECT_EQ(orv::GetPrivateProfileString("S", "K", "", path).size(), 259);
    EXPECT_EQ(orv::GetPrivateProfileString("S", "Missing", longValue, path).size(), 259);
}

// The file starts with 5000 arbitrary bytes, then an unclosed header, an empty key, a line without
// '=' and a key with no '='. None may match the key or stop a later write from succeeding.
TEST_F(Ini, GarbageFileYieldsDefaultsAndSurvivesAWrite) {
    QByteArray junk;
    for (int i = 0; i < 5000; ++i) {
        junk.append(static_cast<char>((i * 7919) % 256));
    }
    junk.append("\n[[[\n=\n==x\n[Orvandel\nMetroN\n");
    WriteAll(path, junk);
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "MetroTempo", "120", path), "120");
    ASSERT_TRUE(orv::WritePrivateProfileString("Orvandel", "MetroTempo", "99", path));
    EXPECT_EQ(orv::GetPrivateProfileString("Orvandel", "MetroTempo", "120", path), "99");
}

// The newline becomes a space, so "B=evil" stays inside K's value instead of becoming a key of its
// own.
TEST_F(Ini, ValuesWithLineBreaksStayOnOneLine) {
    ASSERT_TRUE(orv::WritePrivateProfileString("S", "K", "a\nB=evil", path));
    EXPECT_EQ(orv::GetPrivateProfileString("S", "B", "none", path), "none");
    EXPECT_EQ(orv::GetPrivateProfileString("S", "K", "", path), "a B=evil");
}

TEST_F(Ini, UnwritableDirectoryFailsAndLeavesTheOldFile) {
    WriteAll(path, "[S]\nK=old\n");
    bool wrote = false;
    {
        // The block ends readOnly's lifetime before the file is read back below; when Active() is
        // false the test is skipped rather than failed.
        orv::test::ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.Active()) {
            GTEST_SKIP() << "the folder cannot be made read-only here";
        }
        wrote = orv::WritePrivateProfileString("S", "K", "new", path);
    }
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadAll(path), "[S]\nK=old\n");
}

// The profile path is built from the variable as home + "/Orvandel/Orvandel.ini", and a negative
// integer must round-trip.
TEST(ApplicationProfile, LivesUnderXdgConfigHome) {
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    EXPECT_EQ(orv::ApplicationProfilePath(), home.path() + "/Orvandel/Orvandel.ini");
    EXPECT_EQ(orv::GetProfileInt("Tip", "TipPos", 3), 3);
    ASSERT_TRUE(orv::WriteProfileInt("Tip", "TipPos", -5));
    EXPECT_EQ(orv::GetProfileInt("Tip", "TipPos", 3), -5);
    qputenv("XDG_CONFIG_HOME", old);
}

} // namespace

namespace {

TEST(IniUnreadable, AFileThatCannotBeReadIsNotReplaced) {
    QTemporaryDir dir;
    // A folder where the file should be: there, but not readable as a file.
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(orv::WritePrivateProfileString("S", "K", "v", path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Reading the directory as if it were the file also gives the default.
    EXPECT_EQ(orv::GetPrivateProfileString("S", "K", "d", path), "d");
}

} // namespace
