#pragma once

#include <QString>

namespace orv {

inline constexpr char kSettingsFileName[] = "Orvandel.ini";
inline constexpr char kSettingsSection[] = "Orvandel";

inline constexpr int kPitchMethodClassic = 0;
inline constexpr int kPitchMethodPrecise = 1;
inline constexpr int kOctavesFromA = 0;
inline constexpr int kOctavesFromC = 1;

// The values kept between runs. The initial values are those of a first run;
// the two sound paths are set by the main window (beside the executable)
// before the load.
struct TunerSettings {
    QString m_strAudioSource;
    int m_nNeedleRange = 50;
    int m_nMetroD = 4;
    int m_nMetroN = 4;
    int m_nMetroTempo = 120;
    int m_nNoiseFilter = 10;
    QString m_strMeasureSound;
    QString m_strOtherSound;
    double m_dAFrequency = 440.0;

    // Keys kept after the nine described ones. A missing key, or one whose text
    // is not one of the allowed values, keeps the described behaviour.
    int pitchMethod = kPitchMethodClassic;
    int zoomPercent = 100;
    int octaveNumbering = kOctavesFromA;
    int toneLevel = 50;
};

// Reads the nine described keys of section "Orvandel" and the ones added after them, each with the
// member's present value as its default, so a missing file or key changes nothing. Values the
// metronome or the note model would divide by or build on - a tempo outside
// 1..350, beats per measure outside 2..20, a denominator outside 2..8, an A
// frequency that is not a positive number - are replaced by first-run values.
void LoadSettings(TunerSettings& settings, const QString& path);

// Writes all keys, the nine described ones first and in their order, in one replacement of the
// file; other sections and keys stay. False when the file could not be written (the old file is
// then intact).
bool SaveSettings(const TunerSettings& settings, const QString& path);

// Where the settings file lives: "Orvandel.ini" in exeDir when that directory
// can be written; otherwise (an installed program) the same name in
// $XDG_CONFIG_HOME/Orvandel/ (~/.config/Orvandel/ when unset), which is created,
// and which starts as a copy of the file beside the executable if there is one.
QString SettingsPath(const QString& exeDir);

} // namespace orv
