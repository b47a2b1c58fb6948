/*
 * Tests the text layer of the settings file: parsing and formatting numbers, and reading and
 * writing keys in named sections. The fixture points a CSettingsFile at an ini path in a fresh
 * temporary directory, so each test starts without the file. The later tests check that writing a
 * whole section gives the same bytes as writing its keys one at a time, that the file is replaced
 * rather than rewritten, and that a write that cannot finish, or cannot read the old file, leaves
 * the old content.
 */
#include "SettingsTestSupport.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using orv::CSettingsFile;
using orv::test::ReadBytes;
using orv::test::WriteBytes;

struct IntCase {
    const char* text;
    int expected;
};

// Parsing skips leading blanks, takes an optional sign and stops at the first non-digit, so "
// -17xyz" gives -17 and "12.9" gives 12. Only base ten is read: "0x10" reads the 0 and stops at x.
// Text without digits gives 0, and values beyond int are clamped to INT_MAX or INT_MIN.
TEST(SettingsFileText, IntegersFollowTheDecimalToLongRules) {
    const IntCase cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"\t 7", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12.9", 12},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSettingsFile::ParseInt(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

struct DoubleCase {
    const char* text;
    double expected;
};

// Trailing text such as a unit is ignored and exponents are read; the separator is a dot, so
// "440,5" stops at the comma and gives 440. "nan" and an exponent beyond double range come through
// as NaN and infinity, leaving range checks to the caller.
TEST(SettingsFileText, DecimalsFollowTheTextToDoubleRules) {
    const DoubleCase cases[] = {
        {"441.5", 441.5}, {"440.000000", 440.0}, {" -2.5Hz", -2.5},
        {"1e3", 1000.0},  {"abc", 0.0},          {"", 0.0},
        {".", 0.0},       {"440,5", 440.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CSettingsFile::ParseDouble(QString::fromLatin1(c.text)), c.expected)
            << c.text;
    }
    EXPECT_TRUE(std::isnan(CSettingsFile::ParseDouble(QStringLiteral("nan"))));
    EXPECT_TRUE(std::isinf(CSettingsFile::ParseDouble(QStringLiteral("1e999"))));
}

// Doubles get six decimals as "%f" gives them: -0.0000004 rounds to zero but keeps its sign as
// "-0.000000", and 1/3 becomes "0.333333".
TEST(SettingsFileText, NumbersAreFormattedAsPrintfDoes) {
    EXPECT_EQ(CSettingsFile::FormatInt(-3), "-3");
    EXPECT_EQ(CSettingsFile::FormatDouble(440.0), "440.000000");
    EXPECT_EQ(CSettingsFile::FormatDouble(441.5), "441.500000");
    EXPECT_EQ(CSettingsFile::FormatDouble(-0.0000004), "-0.000000");
    EXPECT_EQ(CSettingsFile::FormatDouble(1.0 / 3.0), "0.333333");
}

class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    CSettingsFile file{path};
};

TEST_F(SettingsFile, TypedValuesRoundTripAndMissingOnesGiveTheDefault) {
    // The file does not exist yet, so each read gives its default.
    EXPECT_EQ(file.ReadInt("Orvandel", "MetroN", 4), 4);
    EXPECT_DOUBLE_EQ(file.ReadDouble("Orvandel", "AFrequency", 440.0), 440.0);
    EXPECT_EQ(file.ReadString("Orvandel", "OtherSound", "d"), "d");
    // The double default goes through "%f": more than six decimals are lost.
    EXPECT_DOUBLE_EQ(file.ReadDouble("Orvandel", "AFrequency", 440.1234567), 440.123457);

    ASSERT_TRUE(file.WriteInt("Orvandel", "MetroN", -7));
    ASSERT_TRUE(file.WriteDouble("Orvandel", "AFrequency", 441.5));
    ASSERT_TRUE(file.WriteString("Orvandel", "OtherSound", "/snd/a b.wav"));
    // The first write creates the file with its section header, and each new key is appended in
    // the order written; a path with spaces is stored unquoted.
    EXPECT_EQ(ReadBytes(path),
              "[Orvandel]\nMetroN=-7\nAFrequency=441.500000\nOtherSound=/snd/a b.wav\n");
    EXPECT_EQ(file.ReadInt("Orvandel", "MetroN", 4), -7);
    EXPECT_DOUBLE_EQ(file.ReadDouble("Orvandel", "AFrequency", 440.0), 441.5);
    EXPECT_EQ(file.ReadString("Orvandel", "OtherSound", ""), "/snd/a b.wav");
}

TEST_F(SettingsFile, SectionWriteGivesWhatSingleWritesGiveInOneReplacement) {
    // before holds a comment, another section, a blank line, a comment inside the target section,
    // a key to replace (B) and one to keep (X). The twin gets the same entries through three
    // single WriteString calls, and the two files must end byte for byte equal.
    const QByteArray before = "; notes\n[Tip]\nStartUp=0\n\n[Orvandel]\n; mine\nB=old\nX=keep\n";
    ASSERT_TRUE(WriteBytes(path, before));
    const CSettingsFile::Entries entries = {{"A", "1"}, {"B", "2"}, {"C", "3"}};

    const QString twin = dir.filePath(QStringLiteral("twin.ini"));
    ASSERT_TRUE(WriteBytes(twin, before));
    for (const auto& [key, value] : entries) {
        ASSERT_TRUE(CSettingsFile(twin).WriteString("Orvandel", key, value));
    }

    // A reader that opened the old file keeps reading all of it: the file is
    // replaced, never rewritten in place.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.WriteSection("Orvandel", entries));
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_EQ(ReadBytes(path), ReadBytes(twin));
    EXPECT_EQ(file.ReadString("Tip", "StartUp", ""), "0");
    EXPECT_EQ(file.ReadString("Orvandel", "X", ""), "keep");
    // The directory holds just the two ini files, so the temporary file used for the replacement
    // is gone after success.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left behind";
}

TEST_F(SettingsFile, SectionWriteThatCannotFinishLeavesTheOldFile) {
    // A name so long that no temporary name can be made beside it: the write
    // fails before anything is renamed, even for root.
    const QString longPath = dir.filePath(QString(250, QLatin1Char('s')) + QStringLiteral(".ini"));
    const QByteArray before = "[Orvandel]\nMetroTempo=90\n[Tip]\nTipPos=2\n";
    ASSERT_TRUE(WriteBytes(longPath, before));
    EXPECT_FALSE(CSettingsFile(longPath).WriteSection("Orvandel", {{"MetroTempo", "100"}}));
    EXPECT_EQ(ReadBytes(longPath), before);

    // Files cannot be created under /proc, so the write fails there too.
    EXPECT_FALSE(CSettingsFile(QStringLiteral("/proc/orvandel-none/Orvandel.ini"))
                     .WriteSection("Orvandel", {{"MetroTempo", "100"}}));
}

// The file is made write-only, so a write that must first read it gets nothing and has to fail
// rather than leave a file holding only MetroN=5. Root ignores permission bits, hence
// AsOrdinaryUser, which also hands the directory and file to that user so that making the
// temporary file is not what fails.
TEST_F(SettingsFile, UnreadableFileIsNotReplacedByOneHoldingOnlyTheNewKeys) {
    const QByteArray before = "[Tip]\nStartUp=0\n[Orvandel]\nMetroN=3\n";
    ASSERT_TRUE(WriteBytes(path, before));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    {
        orv::test::AsOrdinaryUser user({dir.path(), path});
        if (!user.Active()) {
            GTEST_SKIP() << "cannot act as an ordinary user here";
        }
        // Confirms the switch took effect; if the file could still be read, this test would not
        // cover the unreadable case.
        EXPECT_FALSE(QFile(path).open(QIODevice::ReadOnly)) << "the file can still be read";
        EXPECT_FALSE(file.WriteSection("Orvandel", {{"MetroN", "5"}}));
    }
    // Read permission is restored after the ordinary user is released at the end of the block, so
    // ReadBytes can confirm the content is unchanged.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace
