#include "Settings.h"

#include "SettingsFile.h"
#include "platform/Ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

namespace orv {
namespace {

const QString kSection = QString::fromLatin1(kSettingsSection);

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// A directory counts as writable only when a file can really be created in it:
// permission bits say nothing for root, nor for read-only or virtual file systems.
bool CanCreateFileIn(const QString& dir) {
    if (!QFileInfo(dir).isDir()) {
        return false;
    }
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".orvandel-probe-XXXXXX")));
    return probe.open();
}

// A key added after the nine: only an exact whole number among the allowed ones
// counts; anything else (missing, empty, garbage) keeps the described behaviour.
int ReadChoice(const CSettingsFile& file, const QString& key, int fallback, int low, int high,
               int step = 1) {
    bool ok = false;
    const int value = file.ReadString(kSection, key, QString()).trimmed().toInt(&ok);
    if (!ok || value < low || value > high || (value - low) % step != 0) {
        return fallback;
    }
    return value;
}

} // namespace

void LoadSettings(TunerSettings& s, const QString& path) {
    const CSettingsFile file(path);
    s.m_strAudioSource =
        file.ReadString(kSection, QStringLiteral("AudioSourceStr"), s.m_strAudioSource);
    s.m_nNeedleRange = file.ReadInt(kSection, QStringLiteral("NeedleRange"), s.m_nNeedleRange);
    s.m_nMetroD = file.ReadInt(kSection, QStringLiteral("MetroD"), s.m_nMetroD);
    s.m_nMetroN = file.ReadInt(kSection, QStringLiteral("MetroN"), s.m_nMetroN);
    s.m_nMetroTempo = file.ReadInt(kSection, QStringLiteral("MetroTempo"), s.m_nMetroTempo);
    s.m_nNoiseFilter = file.ReadInt(kSection, QStringLiteral("NoiseFilter"), s.m_nNoiseFilter);
    s.m_strMeasureSound =
        file.ReadString(kSection, QStringLiteral("MeasureSound"), s.m_strMeasureSound);
    s.m_strOtherSound = file.ReadString(kSection, QStringLiteral("OtherSound"), s.m_strOtherSound);
    s.m_dAFrequency = file.ReadDouble(kSection, QStringLiteral("AFrequency"), s.m_dAFrequency);
    const TunerSettings described;
    s.pitchMethod = ReadChoice(file, QStringLiteral("PitchMethod"), described.pitchMethod,
                               kPitchMethodClassic, kPitchMethodPrecise);
    s.zoomPercent = ReadChoice(file, QStringLiteral("Zoom"), described.zoomPercent, 100, 200, 50);
    s.octaveNumbering = ReadChoice(file, QStringLiteral("OctaveNumbering"),
                                   described.octaveNumbering, kOctavesFromA, kOctavesFromC);
    s.toneLevel = ReadChoice(file, QStringLiteral("ToneLevel"), described.toneLevel, 0, 100);

    // An edited or damaged file must not reach the metronome's period or the
    // note table; the needle range is kept, the zoom command copes with any value.
    const TunerSettings firstRun;
    if (!InRange(s.m_nMetroTempo, 1, 350)) {
        s.m_nMetroTempo = firstRun.m_nMetroTempo;
    }
    if (!InRange(s.m_nMetroN, 2, 20)) {
        s.m_nMetroN = firstRun.m_nMetroN;
    }
    if (!InRange(s.m_nMetroD, 2, 8)) {
        s.m_nMetroD = firstRun.m_nMetroD;
    }
    if (!std::isfinite(s.m_dAFrequency) || s.m_dAFrequency <= 0.0) {
        s.m_dAFrequency = firstRun.m_dAFrequency;
    }
}

bool SaveSettings(const TunerSettings& s, const QString& path) {
    const CSettingsFile file(path);
    return file.WriteSection(
        kSection,
        {
            {QStringLiteral("AudioSourceStr"), s.m_strAudioSource},
            {QStringLiteral("NeedleRange"), CSettingsFile::FormatInt(s.m_nNeedleRange)},
            {QStringLiteral("MetroD"), CSettingsFile::FormatInt(s.m_nMetroD)},
            {QStringLiteral("MetroN"), CSettingsFile::FormatInt(s.m_nMetroN)},
            {QStringLiteral("MetroTempo"), CSettingsFile::FormatInt(s.m_nMetroTempo)},
            {QStringLiteral("NoiseFilter"), CSettingsFile::FormatInt(s.m_nNoiseFilter)},
            {QStringLiteral("MeasureSound"), s.m_strMeasureSound},
            {QStringLiteral("OtherSound"), s.m_strOtherSound},
            {QStringLiteral("AFrequency"), CSettingsFile::FormatDouble(s.m_dAFrequency)},
            {QStringLiteral("PitchMethod"), CSettingsFile::FormatInt(s.pitchMethod)},
            {QStringLiteral("Zoom"), CSettingsFile::FormatInt(s.zoomPercent)},
            {QStringLiteral("OctaveNumbering"), CSettingsFile::FormatInt(s.octaveNumbering)},
            {QStringLiteral("ToneLevel"), CSettingsFile::FormatInt(s.toneLevel)},
        });
}

QString SettingsPath(const QString& exeDir) {
    const QString name = QString::fromLatin1(kSettingsFileName);
    QString besideExe = QDir(exeDir).filePath(name);
    if (CanCreateFileIn(exeDir)) {
        return besideExe;
    }
    // Same directory as the application profile, so both live in one file.
    QString configured = QFileInfo(ApplicationProfilePath()).dir().filePath(name);
    QDir().mkpath(QFileInfo(configured).absolutePath());
    if (!QFileInfo::exists(configured) && QFileInfo(besideExe).isFile()) {
        // Settings that came with the installation (or from before it was
        // made read-only) are the starting point.
        if (QFile::copy(besideExe, configured)) {
            // A copy of a read-only file would refuse every later save.
            QFile::setPermissions(configured, QFile::permissions(configured) |
                                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    return configured;
}

} // namespace orv
