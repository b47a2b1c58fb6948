#pragma once

#include "display/BeatIndicator.h"
#include "display/NeedleMeter.h"
#include "display/NoteDisplay.h"
#include "display/OnOffButton.h"
#include "display/SignalView.h"
#include "display/TextLabel.h"
#include "display/TransparentSlider.h"
#include "mainwnd/UpDownCtrl.h"
#include "metronome/MetronomeThread.h"
#include "metronome/TapTempo.h"
#include "platform/Dc.h"
#include "settings/Settings.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace orv {

class CSoundIn;
class CSoundOut;
class DataExchange;

// The capture and tone objects are deleted in the files that wire them.
struct SoundInDeleter {
    void operator()(CSoundIn* p) const;
};
struct SoundOutDeleter {
    void operator()(CSoundOut* p) const;
};

// The main window: owns every control, the capture and tone objects and the
// metronome for the whole run. Everything here runs on the user-interface
// thread; the words other threads read are atomics.
class CTunerDlg : public QDialog {
    Q_OBJECT
public:
    // settingsPath empty: the settings file beside the executable.
    explicit CTunerDlg(QWidget* parent = nullptr, QString settingsPath = QString());
    ~CTunerDlg() override;
    CTunerDlg(const CTunerDlg&) = delete;
    CTunerDlg& operator=(const CTunerDlg&) = delete;

    // Start-up; false after a fatal error, the window then closes itself.
    bool OnInitDialog();
    // OnInitDialog, then the modal loop until the window closes.
    int DoModal();

    void DoDataExchange(DataExchange& dx);
    bool UpdateData(bool saveAndValidate = true);
    void LoadSettings();
    [[nodiscard]] TunerSettings CurrentSettings() const;
    void SaveSettings();
    void RefreshInputLevel();
    // Orderly shutdown; later calls do nothing.
    void OnClose();

    // Commands and notifications.
    void OnTunerOnOff();
    void OnMetronomeStartStop();
    void OnToneStartStop();
    void OnAutomatic();
    void OnManual();
    void CycleNeedleRange();
    void OnSettings();
    void OnMetronomeSounds();
    void OnOnlineHelp();
    void OnEmailSupport();
    void OnAbout();
    void OnTipOfTheDay();
    void OnHelp();
    void OnSourceChange();
    void OnToneNoteChange();
    void OnLevelScroll(int position);
    void OnNoiseScroll(int position);
    // The Tuner menu's Precise Pitch item; takes effect from the next block.
    void OnPrecisePitch(bool on);
    void OnTempoScroll(int position);
    void OnBeatsDeltaPos(int delta);
    void OnDenominatorDeltaPos(int delta);
    // The menu update pass: item texts that follow the state.
    void UpdateMenuTexts();

    // Practice aids: tap tempo (T, the Tap button), a typed tempo (Ctrl+E, a
    // click on the tempo text), the tone's level, and the visible beat.
    void OnTapTempo();
    void OnEnterTempo();
    // As if the tempo slider were moved there (1..350).
    void SetTempo(int tempo);
    void OnToneLevelScroll(int position);
    // The tone octave list's items: octave i of the note table at index i.
    static constexpr int kToneOctaveLow = 0;
    static constexpr int kToneOctaveHigh = 7;
    static QStringList ToneOctaveItems();
    // The tone's frequency of a note in an octave of the list.
    [[nodiscard]] double ToneFrequency(int note, int octave) const;
    // View: the window at 100, 150 or 200 %; any other value is 100.
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    [[nodiscard]] int ZoomPercent() const { return m_nZoomPercent; }
    static int ZoomStep(int percent);
    // kOctavesFromA or kOctavesFromC: the octave numbers shown, never the
    // frequencies.
    void SetOctaveNumbering(int numbering);
    [[nodiscard]] int OctaveNumbering() const { return m_nOctaveNumbering; }
    // The client area at 100 %, in dialog units.
    static constexpr int kClientWidthDlu = 277;
    static constexpr int kClientHeightDlu = 279;

    // Draws the client surface (background and captions) through an
    // off-screen surface, as a paint of the window does.
    void PaintClient(Dc& target, const Rect& clientRect) const;

    [[nodiscard]] QWidget* Client() const { return m_client; }
    [[nodiscard]] QMenuBar* MenuBar() const { return m_menuBar; }
    [[nodiscard]] QAction* TunerAction() const { return m_actTuner; }
    [[nodiscard]] QAction* MetronomeAction() const { return m_actMetronome; }
    [[nodiscard]] QAction* PrecisePitchAction() const { return m_actPrecise; }
    [[nodiscard]] bool Closed() const { return m_bClosed; }
    [[nodiscard]] const QString& SettingsFilePath() const { return m_strSettingsPath; }
    // True while the sound server is away and the functions it stopped wait for it.
    [[nodiscard]] bool ServerLost() const { return m_bServerLost; }
    // The server watch's work, also run by its timer: list, level, loss and return.
    void OnServerWatch();

    // Members with the names the rest of the system uses.
    int m_nNeedleRange = 50;
    double m_dCalibrationCents = 0.0;
    std::atomic<int> m_nNoiseFilter{10};                  // read by the capture thread
    std::atomic<int> m_nPitchMethod{kPitchMethodClassic}; // read by the capture thread
    MetronomeShared m_metroShared;                        // N and the sounds, read on every beat
    int m_nMetroD = 4;
    int m_nMetroTempo = 120;
    std::atomic<int> m_bTunerOn{1}; // read by the strips when they copy a block

    CTransparentSlider* m_sliderNoise = nullptr;
    COnOffButton* m_btnTone = nullptr;
    QComboBox* m_comboSource = nullptr;
    QRadioButton* m_radioAuto = nullptr;
    QRadioButton* m_radioManual = nullptr;
    COnOffButton* m_btnTunerOn = nullptr;
    CTextLabel* m_textTimeSig = nullptr;
    CTextLabel* m_textTempo = nullptr;
    COnOffButton* m_btnMetronome = nullptr;
    CTransparentSlider* m_sliderTempo = nullptr;
    CTransparentSlider* m_sliderLevel = nullptr;
    CNeedleMeter* m_needle = nullptr;
    CNoteDisplay* m_noteDisplay = nullptr;
    CSignalView* m_waveView = nullptr;
    CSignalView* m_spectrumView = nullptr;
    QComboBox* m_comboNote = nullptr;
    QComboBox* m_comboOctave = nullptr;
    UpDownCtrl* m_spinBeats = nullptr;
    UpDownCtrl* m_spinDenominator = nullptr;
    BeatIndicator* m_beatIndicator = nullptr;
    QPushButton* m_btnTap = nullptr;
    CTransparentSlider* m_sliderToneLevel = nullptr;

    int m_nMode = 0; // 0 automatic, 1 manual; read by the note display
    QString m_strAudioSource;
    int m_nNoteIndex = 7;
    int m_nOctaveIndex = 4; // octave 4
    int m_nToneLevel = 50;  // percent; 50 is half of full scale
    int m_bToneOn = 0;
    QString m_strExeDir;
    std::unique_ptr<CSoundIn, SoundInDeleter> m_pSoundIn;
    std::unique_ptr<CSoundOut, SoundOutDeleter> m_pSoundOut;
    CMetronomeThread m_metronome;

signals:
    // F1 and Help>Help; the application opens its help page. With nobody
    // listening the window opens the page beside the executable itself.
    void helpRequested();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

public slots:
    // Enter and Escape must not end the window without the shutdown steps.
    void accept() override {}
    void reject() override {}

private:
    void CreateControls();
    void CreateMenu();
    void CreateShortcuts();
    void CreateViewMenu();
    // The tone's octave list in the chosen numbering, for the chosen note.
    void RelabelToneOctaves();
    void SetTempoText();
    void SetTimeSigText();
    void RestartMetronomeIfRunning();
    void CreatePracticeControls();
    void ShowToneLevel();
    // The beat indicator follows the metronome's running state.
    void ShowMetronomeBeats();
    // Start-up steps of the capture object: create it, list and select the
    // sources; false after "Memory Error".
    bool CreateCapture();
    void CreateTone();
    // 0 when capture started.
    int StartCapture();

    // Living with the sound server (TunerDlgServer.cpp).
    void StartServerWatch();
    void OnServerLost();
    void OnServerBack();
    void ResumeStopped();
    [[nodiscard]] bool HasResumePending() const;
    // A command while the server is away: toggles the wish to resume; true
    // when it did.
    bool ToggleWhileServerLost(bool& resume, COnOffButton* button);
    void FillSourceList(const QStringList& sources);
    void ShowChosenSource();
    void RefreshSourceList();
    void FollowInputLevel();

    QTimer* m_serverWatch = nullptr;
    unsigned m_nMixerGeneration = 0;
    unsigned m_nResumeTicks = 0;
    bool m_bServerSeen = false;
    bool m_bServerLost = false;
    bool m_bResumeTuner = false;
    bool m_bResumeTone = false;
    bool m_bResumeMetronome = false;
    double m_dShownLevel = -1.0;

    QString m_strSettingsPath;
    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    QAction* m_actTuner = nullptr;
    QAction* m_actMetronome = nullptr;
    QAction* m_actPrecise = nullptr;
    // Shows m_nPitchMethod in the menu and the note search.
    void ApplyPitchMethod();
    QActionGroup* m_zoomActions = nullptr;
    int m_nZoomPercent = 100;
    int m_nOctaveNumbering = kOctavesFromA;
    bool m_bLoaded = false;
    bool m_bClosed = false;
    TapTempo m_tapTempo;
};

} // namespace orv
