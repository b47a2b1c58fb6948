/*
 * Tests loading and saving the tuner settings and choosing where their file lives. LoadSettings
 * changes only members whose key is present in the program's section, falling back to the
 * first-run value when the stored one is out of range; SaveSettings writes thirteen keys in fixed
 * order and keeps everything else in the file. The SettingsStore fixture gives a path in a
 * temporary directory and FirstRun(), the defaults with sound paths in that directory.
 * SettingsPlace also redirects XDG_CONFIG_HOME and HOME so that SettingsPath can be checked
 * without touching the user's real configuration.
 */
#include "SettingsTestSupport.h"
#include "common/ReadOnlyFolder.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using orv::LoadSettings;
using orv::SaveSettings;
using orv::TunerSettings;
using orv::test::ReadBytes;
using orv::test::WriteBytes;

// Compares the thirteen members the saver writes; doubles are compared exactly, which holds for
// values such as 440.0 and 441.5 that survive six-decimal text unchanged.
bool operator==(const TunerSettings& a, const TunerSettings& b) {
    return a.m_strAudioSource == b.m_strAudioSource && a.m_nNeedleRange == b.m_nNeedleRange &&
           a.m_nMetroD == b.m_nMetroD && a.m_nMetroN == b.m_nMetroN &&
           a.m_nMetroTempo == b.m_nMetroTempo && a.m_nNoiseFilter == b.m_nNoiseFilter &&
           a.m_strMeasureSound == b.m_strMeasureSound && a.m_strOtherSound == b.m_strOtherSound &&
           a.m_dAFrequency == b.m_dAFrequency && a.pitchMethod == b.pitchMethod &&
           a.zoomPercent == b.zoomPercent && a.octaveNumbering == b.octaveNumbering &&
           a.toneLevel == b.toneLevel;
}

class SettingsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Orvandel.ini"));

    // Only the two sound paths differ from the type's defaults; the expected file text below shows
    // the rest, such as tempo 120 and A at 440.
    TunerSettings FirstRun() const {
        TunerSettings s;
        s.m_strMeasureSound = dir.filePath(QStringLiteral("met2.wav"));
        s.m_strOtherSound = dir.filePath(QStringLiteral("met1.wav"));
        return s;
    }
};

TEST_F(SettingsStore, FirstRunKeepsEveryValueAndSavesTheNineKeysInOrderThenTheAddedOnes) {
    TunerSettings s = FirstRun();
    // Loading from a path that does not exist changes nothing.
    LoadSettings(s, path);
    EXPECT_TRUE(s == FirstRun());
    EXPECT_FALSE(QFileInfo::exists(path)) << "loading never creates the file";

    ASSERT_TRUE(SaveSettings(s, path));
    // The nine keys come first in their fixed order, then PitchMethod, Zoom, OctaveNumbering and
    // ToneLevel; the double is written with six decimals.
    const QString expected = QStringLiteral("[Orvandel]\n"
                                            "AudioSourceStr=\n"
                                            "NeedleRange=50\n"
                                            "MetroD=4\n"
                                            "MetroN=4\n"
                                            "MetroTempo=120\n"
                                            "NoiseFilter=10\n"
                                            "MeasureSound=%1\n"
                                            "OtherSound=%2\n"
                                            "AFrequency=440.000000\n"
                                            "PitchMethod=0\n"
                                            "Zoom=100\n"
                                            "OctaveNumbering=0\n"
                                            "ToneLevel=50\n")
                                 .arg(s.m_strMeasureSound, s.m_strOtherSound);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(path)), expected);
}

TEST_F(SettingsStore, SavedValuesReadBackUnchanged) {
    TunerSettings s;
    s.m_strAudioSource = QStringLiteral("Monitor of Null Output");
    s.m_nNeedleRange = 10;
    s.m_nMetroD = 8;
    s.m_nMetroN = 20;
    s.m_nMetroTempo = 350;
    s.m_nNoiseFilter = 100;
    s.m_strMeasureSound = QStringLiteral("/home/ana/Klänge/erster Schlag.wav");
    s.m_strOtherSound = QStringLiteral("/snd/other.wav");
    s.m_dAFrequency = 441.5;
    s.pitchMethod = orv::kPitchMethodPrecise;
    s.zoomPercent = 200;
    s.octaveNumbering = orv::kOctavesFromC;
    s.toneLevel = 25;
    ASSERT_TRUE(SaveSettings(s, path));
    // Checks the stored text of the double, which reading back alone would not show.
    EXPECT_TRUE(ReadBytes(path).contains("\nAFrequency=441.500000\n"));

    TunerSettings back;
    LoadSettings(back, path);
    EXPECT_TRUE(back == s);
}

TEST_F(SettingsStore, MissingKeyLeavesThePresentValue) {
    // MetroN under [Other] must not be read; only the program's own section counts.
    ASSERT_TRUE(WriteBytes(path, "[Orvandel]\nMetroTempo=90\n[Other]\nMetroN=7\n"));
    TunerSettings s = FirstRun();
    s.m_nNeedleRange = 25;
    s.m_nMetroN = 6;
    s.m_dAFrequency = 432.0;
    // Everything but the tempo is expected unchanged, including NeedleRange 25 and A 432, which
    // differ from the first-run values.
    TunerSettings expected = s;
    expected.m_nMetroTempo = 90;
    LoadSettings(s, path);
    EXPECT_TRUE(s == expected);
}

// One stored line, a getter for the member it sets, and the value expected after loading; the
// getter returns double so int members share the table.
struct StoredCase {
    const char* line;
    std::function<double(const TunerSettings&)> member;
    double expected;
};

// Members start away from their first-run values, so a replaced value is told
// apart from a kept default.
TEST_F(SettingsStore, ValuesOutsideTheirRangesFallBackToFirstRunValues) {
    auto tempo = [](const TunerSettings& s) { return s.m_nMetroTempo; };
    auto beats = [](const TunerSettings& s) { return s.m_nMetroN; };
    auto denominator = [](const TunerSettings& s) { return s.m_nMetroD; };
    auto a = [](const TunerSettings& s) { return s.m_dAFrequency; };
    auto needle = [](const TunerSettings& s) { return s.m_nNeedleRange; };
    auto noise = [](const TunerSettings& s) { return s.m_nNoiseFilter; };
    auto method = [](const TunerSettings& s) { return s.pitchMethod; };
    auto zoom = [](const TunerSettings& s) { return s.zoomPercent; };
    auto octaves = [](const TunerSettings& s) { return s.octaveNumbering; };
    auto level = [](const TunerSettings& s) { return s.toneLevel; };
    // "96 bpm" keeps 96 as ParseInt reads it, yet "PitchMethod=1x" falls back to 0, so that key
    // refuses trailing text. Tempo keeps 1 and 350 but not 0 or 351; beats keep 2 and 20 but not 1
    // or 21; the denominator keeps 3 and 8 but not 0 or 9; A needs a finite value above 0. Zoom
    // keeps 150 and 200 but not 125 or 250; tone level keeps 0 and 100. NoiseFilter=abc gives 0, a
    // value in range, not the fallback 10.
    const StoredCase cases[] = {
        {"MetroTempo=0", tempo, 120},
        {"MetroTempo=351", tempo, 120},
        {"MetroTempo=abc", tempo, 120},
        {"MetroTempo=-5", tempo, 120},
        {"MetroTempo=99999999999", tempo, 120},
        {"MetroTempo=1", tempo, 1},
        {"MetroTempo=350", tempo, 350},
        {"MetroTempo=96 bpm", tempo, 96},
        {"MetroN=1", beats, 4},
        {"MetroN=21", beats, 4},
        {"MetroN=2", beats, 2},
        {"MetroN=20", beats, 20},
        {"MetroD=0", denominator, 4},
        {"MetroD=9", denominator, 4},
        {"MetroD=x", denominator, 4},
        {"MetroD=3", denominator, 3},
        {"MetroD=8", denominator, 8},
        {"AFrequency=-5", a, 440.0},
        {"AFrequency=0", a, 440.0},
        {"AFrequency=nan", a, 440.0},
        {"AFrequency=inf", a, 440.0},
        {"AFrequency=1e999", a, 440.0},
        {"AFrequency=abc", a, 440.0},
        {"AFrequency=415.3", a, 415.3},
        {"NeedleRange=37", needle, 37},
        {"NoiseFilter=abc", noise, 0},
        {"PitchMethod=1", method, 1},
        {"PitchMethod=2", method, 0},
        {"PitchMethod=1x", method, 0},
        {"PitchMethod=", method, 0},
        {"Zoom=150", zoom, 150},
        {"Zoom=200", zoom, 200},
        {"Zoom=125", zoom, 100},
        {"Zoom=250", zoom, 100},
        {"Zoom=big", zoom, 100},
        {"OctaveNumbering=1", octaves, 1},
        {"OctaveNumbering=-1", octaves, 0},
        {"ToneLevel=0", level, 0},
        {"ToneLevel=100", level, 100},
        {"ToneLevel=101", level, 50},
        {"ToneLevel=loud", level, 50},
    };
    for (const auto& c : cases) {
        // Each case writes a file holding only that line, so every other member keeps its starting
        // value.
        ASSERT_TRUE(WriteBytes(path, QByteArray("[Orvandel]\n") + c.line + "\n"));
        TunerSettings s = FirstRun();
        s.m_nMetroTempo = 200;
        s.m_nMetroN = 6;
        s.m_nMetroD = 2;
        s.m_dAFrequency = 432.0;
        LoadSettings(s, path);
        EXPECT_DOUBLE_EQ(c.member(s), c.expected) << c.line;
    }
}

// A 301-character path comes back as its first 259 characters.
TEST_F(SettingsStore, ValuesLongerThan259CharactersAreCut) {
    const QString longPath = QStringLiteral("/") + QString(300, QLatin1Char('p'));
    TunerSettings s = FirstRun();
    s.m_strMeasureSound = longPath;
    ASSERT_TRUE(SaveSettings(s, path));
    TunerSettings back = FirstRun();
    LoadSettings(back, path);
    EXPECT_EQ(back.m_strMeasureSound, longPath.left(259));
}

// Keys already in the section are updated where they stand, unknown keys and comments stay, and
// the missing ones are appended in the usual order; MetroTempo, loaded as 90, stays in its place
// and is not repeated among them.
TEST_F(SettingsStore, SaveKeepsOtherSectionsKeysAndComments) {
    ASSERT_TRUE(WriteBytes(path, "; written by hand\n[Tip]\nStartUp=0\nTipPos=3\n\n"
                                 "[Orvandel]\n; my tempo\nMetroTempo=90\nCustom=x\n"));
    TunerSettings s = FirstRun();
    LoadSettings(s, path);
    ASSERT_TRUE(SaveSettings(s, path));
    const QString expected = QStringLiteral("; written by hand\n[Tip]\nStartUp=0\nTipPos=3\n\n"
                                            "[Orvandel]\n; my tempo\nMetroTempo=90\nCustom=x\n"
                                            "AudioSourceStr=\nNeedleRange=50\nMetroD=4\nMetroN=4\n"
                                            "NoiseFilter=10\nMeasureSound=%1\nOtherSound=%2\n"
                                            "AFrequency=440.000000\nPitchMethod=0\nZoom=100\n"
                                            "OctaveNumbering=0\nToneLevel=50\n")
                                 .arg(s.m_strMeasureSound, s.m_strOtherSound);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(path)), expected);
}

TEST_F(SettingsStore, FailedSaveReportsItAndLeavesTheOldFileIntact) {
    const QByteArray before = "[Orvandel]\nMetroTempo=90\n[Tip]\nStartUp=1\n";
    TunerSettings s = FirstRun();
    s.m_nMetroTempo = 60;

    // No temporary name fits beside this one, so the replacement cannot start.
    const QString longName = dir.filePath(QString(250, QLatin1Char('o')) + QStringLiteral(".ini"));
    ASSERT_TRUE(WriteBytes(longName, before));
    EXPECT_FALSE(SaveSettings(s, longName));
    EXPECT_EQ(ReadBytes(longName), before);

    // Neither a path under /proc nor one in a missing subdirectory can be written, and the save
    // reports false for both.
    EXPECT_FALSE(SaveSettings(s, QStringLiteral("/proc/self/no-such-dir/Orvandel.ini")));
    EXPECT_FALSE(SaveSettings(s, dir.filePath(QStringLiteral("missing/Orvandel.ini"))));

    const QString sub = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString roPath = sub + QStringLiteral("/Orvandel.ini");
    ASSERT_TRUE(WriteBytes(roPath, before));
    // Replacing the file needs a new file beside it, so a read-only folder makes the save fail
    // even though the file's own permissions were not changed.
    orv::test::ReadOnlyFolder readOnly(sub);
    if (!readOnly.Active()) {
        GTEST_SKIP() << "the folder cannot be made read-only here";
    }
    EXPECT_FALSE(SaveSettings(s, roPath));
    EXPECT_EQ(ReadBytes(roPath), before);
}

// Points XDG_CONFIG_HOME (and HOME) into the test's directory and puts them back.
class SettingsPlace : public SettingsStore {
protected:
    // Records whether each variable was set, and its value, so TearDown can tell an unset variable
    // from an empty one and restore either. HOME points at a "home" folder that is not created
    // here.
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            saved.push_back({name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt});
        }
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

    // Not created by SetUp; the tests check when SettingsPath makes it.
    QString config = dir.filePath(QStringLiteral("config"));
    QString configFile = config + QStringLiteral("/Orvandel/Orvandel.ini");
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

// The executable directory is used with or without a trailing slash, and the config directory is
// not created when it is.
TEST_F(SettingsPlace, WritableExecutableDirectoryHoldsTheFile) {
    const QString exe = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(exe));
    EXPECT_EQ(orv::SettingsPath(exe + QLatin1Char('/')), exe + QStringLiteral("/Orvandel.ini"));
    EXPECT_EQ(orv::SettingsPath(exe), exe + QStringLiteral("/Orvandel.ini"));
    EXPECT_EQ(QDir(exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0)
        << "the write probe leaves nothing behind";
    EXPECT_FALSE(QFileInfo::exists(config));
}

// Three unwritable kinds: a directory that does not exist, one under /proc, and one made
// read-only. Each falls back to the file under XDG_CONFIG_HOME, whose folder SettingsPath creates
// so that the save right after succeeds.
TEST_F(SettingsPlace, UnwritableExecutableDirectoryFallsBackToTheConfigDirectory) {
    const QString ro = dir.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkpath(ro));
    orv::test::ReadOnlyFolder readOnly(ro);
    if (!readOnly.Active()) {
        GTEST_SKIP() << "the folder cannot be made read-only here";
    }
    const std::vector<QString> unwritable = {dir.filePath(QStringLiteral("gone/")),
                                             QStringLiteral("/proc/self/"), ro + QLatin1Char('/')};
    for (const QString& exe : unwritable) {
        const QString chosen = orv::SettingsPath(exe);
        EXPECT_EQ(chosen, configFile) << exe.toStdString();
        EXPECT_TRUE(QFileInfo(config + QStringLiteral("/Orvandel")).isDir());
        TunerSettings s = FirstRun();
        EXPECT_TRUE(SaveSettings(s, chosen)) << exe.toStdString();
    }

    // With XDG_CONFIG_HOME unset, the fallback is .config under HOME, as the XDG base directory
    // rules give it.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(orv::SettingsPath(QStringLiteral("/proc/self/")),
              dir.filePath(QStringLiteral("home/.config/Orvandel/Orvandel.ini")));
}

// The shipped file is owner-read-only inside a read-only folder; SettingsPath seeds the config
// file with its content, and that copy must accept a save while the shipped file stays as it was.
TEST_F(SettingsPlace, FileBesideAnUnwritableProgramSeedsTheConfigFile) {
    const QString ro = dir.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkpath(ro));
    const QByteArray shipped = "[Orvandel]\nMetroTempo=72\n";
    ASSERT_TRUE(WriteBytes(ro + QStringLiteral("/Orvandel.ini"), shipped));
    ASSERT_TRUE(
        QFile::setPermissions(ro + QStringLiteral("/Orvandel.ini"), QFileDevice::ReadOwner));
    orv::test::ReadOnlyFolder readOnly(ro);
    if (!readOnly.Active()) {
        GTEST_SKIP() << "the folder cannot be made read-only here";
    }

    const QString chosen = orv::SettingsPath(ro);
    ASSERT_EQ(chosen, configFile);
    TunerSettings s = FirstRun();
    LoadSettings(s, chosen);
    EXPECT_EQ(s.m_nMetroTempo, 72);
    s.m_nMetroTempo = 80;
    EXPECT_TRUE(SaveSettings(s, chosen)) << "the copy must be writable";
    EXPECT_EQ(ReadBytes(ro + QStringLiteral("/Orvandel.ini")), shipped);

    // An existing config file is never overwritten by the shipped one.
    EXPECT_EQ(orv::SettingsPath(ro), configFile);
    // Reading 80 shows the second SettingsPath kept the saved copy rather than bringing back the
    // shipped 72.
    TunerSettings again = FirstRun();
    LoadSettings(again, configFile);
    EXPECT_EQ(again.m_nMetroTempo, 80);
}

} // namespace
