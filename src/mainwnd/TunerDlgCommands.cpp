// The main window's menu, shortcuts and the commands that are not audio.
#include "mainwnd/HelpPage.h"
#include "mainwnd/TunerDlg.h"

#include "platform/AppConfig.h"
#include "platform/Desktop.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/MetronomeSoundsDlg.h"
#include "dialogs/NoteSelectDlg.h"
#include "dialogs/TipDlg.h"
#include "settings/SettingsDlg.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace orv {

void CTunerDlg::CreateMenu() {
    m_menuBar = new QMenuBar(this);
    // The bar is kept inside the dialog rather than handed to a platform-wide menu bar.
    m_menuBar->setNativeMenuBar(false);

    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    // Exit goes through QWidget::close, so closeEvent runs. The accept and reject slots are empty
    // and would not end the window.
    connect(file->addAction(QStringLiteral("&Exit")), &QAction::triggered, this, &QWidget::close);

    QMenu* tuner = m_menuBar->addMenu(QStringLiteral("&Tuner"));
    // The text after the tab is only the shortcut label. UpdateMenuTexts rewrites the item to On
    // or Off as the tuner state changes.
    m_actTuner = tuner->addAction(QStringLiteral("&On\tCtrl+O"));
    m_actTuner->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_actTuner, &QAction::triggered, this, &CTunerDlg::OnTunerOnOff);
    tuner->addSeparator();
    QAction* zoom = tuner->addAction(QStringLiteral("&Zoom Needle"));
    connect(zoom, &QAction::triggered, this, &CTunerDlg::CycleNeedleRange);
    m_actPrecise = tuner->addAction(QStringLiteral("&Precise Pitch\tCtrl+P"));
    m_actPrecise->setCheckable(true);
    m_actPrecise->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // This uses toggled rather than triggered, so the handler receives the new checked state.
    // ApplyPitchMethod blocks this signal when it sets the check itself, which keeps the two from
    // calling each other.
    connect(m_actPrecise, &QAction::toggled, this, &CTunerDlg::OnPrecisePitch);
    // Z and Ctrl+Z work without showing in the item, whose text names neither.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Z)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                &CTunerDlg::CycleNeedleRange);
    }
    connect(tuner->addAction(QStringLiteral("&Settings")), &QAction::triggered, this,
            &CTunerDlg::OnSettings);

    QMenu* metronome = m_menuBar->addMenu(QStringLiteral("&Metronome"));
    m_actMetronome = metronome->addAction(QStringLiteral("&Start\tCtrl+S"));
    m_actMetronome->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_actMetronome, &QAction::triggered, this, &CTunerDlg::OnMetronomeStartStop);
    metronome->addSeparator();
    connect(metronome->addAction(QStringLiteral("S&ound Settings")), &QAction::triggered, this,
            &CTunerDlg::OnMetronomeSounds);

    QMenu* help = m_menuBar->addMenu(QStringLiteral("&Help"));
    QAction* helpItem = help->addAction(QStringLiteral("&Help\tF1"));
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpItem, &QAction::triggered, this, &CTunerDlg::OnHelp);
    help->addSeparator();
    connect(help->addAction(QStringLiteral("&Email Support!")), &QAction::triggered, this,
            &CTunerDlg::OnEmailSupport);
    connect(help->addAction(QStringLiteral("&Online Help")), &QAction::triggered, this,
            &CTunerDlg::OnOnlineHelp);
    connect(help->addAction(QStringLiteral("&Tip Of The Day")), &QAction::triggered, this,
            &CTunerDlg::OnTipOfTheDay);
    help->addSeparator();
    // There is no window system menu to extend here; the About box lives in Help.
    connect(help->addAction(QStringLiteral("&About")), &QAction::triggered, this,
            &CTunerDlg::OnAbout);

    // Shortcuts work while the menus are closed, as the accelerator table does.
    for (QMenu* menu : {file, tuner, metronome, help}) {
        for (QAction* a : menu->actions()) {
            addAction(a);
        }
        // Item texts are refreshed each time a menu opens, so they match the tuner and metronome
        // state at that moment.
        connect(menu, &QMenu::aboutToShow, this, &CTunerDlg::UpdateMenuTexts);
    }

    CreateViewMenu();

    // Ctrl+T has no menu item.
    auto* tone = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(tone, &QShortcut::activated, this, &CTunerDlg::OnToneStartStop);
}

void CTunerDlg::UpdateMenuTexts() {
    m_actTuner->setText(m_bTunerOn != 0 ? QStringLiteral("&Off\tCtrl+O")
                                        : QStringLiteral("&On\tCtrl+O"));
    // A nonzero timer id counts as running, so the item offers Stop.
    m_actMetronome->setText(m_metronome.TimerID() != 0 ? QStringLiteral("&Stop \tCtrl+S")
                                                       : QStringLiteral("&Start \tCtrl+S"));
}

void CTunerDlg::OnPrecisePitch(bool on) {
    // The pitch method is an atomic, and the capture thread reads it without a lock.
    m_nPitchMethod = on ? kPitchMethodPrecise : kPitchMethodClassic;
    ApplyPitchMethod();
}

void CTunerDlg::ApplyPitchMethod() {
    const bool precise = m_nPitchMethod.load() == kPitchMethodPrecise;
    // This step is skipped while the menu item does not exist yet; the lowest searched octave
    // below is still set.
    if (m_actPrecise != nullptr) {
        const QSignalBlocker block(m_actPrecise);
        m_actPrecise->setChecked(precise);
    }
    // The precise estimate reads down to A0, so its notes are searched from octave 0.
    m_noteDisplay->SetLowestOctave(precise ? 0 : NoteModel::kDefaultLowestOctave);
}

void CTunerDlg::OnAutomatic() {
    m_nMode = 0;
    UpdateData(false);
}

void CTunerDlg::OnManual() {
    // The dialog starts from the note display's current manual target. RunNoteSelect edits note
    // and octave in place, and they are applied only when it returns true.
    int note = m_noteDisplay->ManualNote();
    int octave = m_noteDisplay->ManualOctave();
    if (RunNoteSelect(this, note, octave, m_nOctaveNumbering)) {
        m_nMode = 1;
        UpdateData(false);
        // SetManualTarget takes the octave first and then the note.
        m_noteDisplay->SetManualTarget(octave, note);
    } else {
        // Cancel goes back to automatic and keeps the target for next time.
        m_nMode = 0;
        UpdateData(false);
    }
    m_noteDisplay->setFocus();
    m_noteDisplay->repaint();
}

void CTunerDlg::CycleNeedleRange() {
    // The range cycles 50 → 25 → 10 → 50. Any other value, such as 30, goes to 50.
    switch (m_nNeedleRange) {
    case 50:
        m_nNeedleRange = 25;
        break;
    case 25:
        m_nNeedleRange = 10;
        break;
    default:
        m_nNeedleRange = 50;
        break;
    }
    // Painting the note display also moves the needles.
    m_noteDisplay->repaint();
    m_needle->repaint();
}

void CTunerDlg::OnSettings() {
    int noise = m_nNoiseFilter.load();
    double aFrequency = m_noteDisplay->AFrequency();
    int octaves = m_nOctaveNumbering;
    // The dialog edits local copies, and the calibration member directly. Nothing else is applied
    // on cancel.
    if (!RunSettingsDialog(this, noise, m_dCalibrationCents, aFrequency, octaves)) {
        return;
    }
    SetOctaveNumbering(octaves);
    m_nNoiseFilter = noise;
    m_noteDisplay->SetAFrequency(aFrequency);
    // The note table is rebuilt after the new A frequency is set, so every note follows it.
    m_noteDisplay->BuildNoteTable();
    // The main slider only shows 0..50; the value itself is kept as chosen.
    const QSignalBlocker block(m_sliderNoise);
    // The slider is inverted to match OnNoiseScroll (filter = 50 - position). A filter of 10 puts
    // the thumb at 40, and a filter of 70 clamps to 50 and puts the thumb at 0.
    m_sliderNoise->setValue(50 - std::clamp(noise, 0, 50));
}

void CTunerDlg::OnMetronomeSounds() {
    CMetronomeSoundsDlg dlg(this);
    // The dialog is filled with the current sounds before it opens, and its fields are written
    // back only on Accepted.
    m_metroShared.Sounds(dlg.m_strMeasure, dlg.m_strOther);
    if (dlg.DoModal() == QDialog::Accepted) {
        m_metroShared.SetSounds(dlg.m_strMeasure, dlg.m_strOther);
    }
}

void CTunerDlg::OnOnlineHelp() {
    // ShellOpen returning false means no handler opened the page. The message then points to the
    // web site address instead.
    if (!ShellOpen(QString::fromLatin1(config::kSupportPage))) {
        AppMessageBox(
            QStringLiteral("Failed to open the Orvandel page.\n\n Please try the Web site "
                           "directly ") +
                QString::fromLatin1(config::kWebSite),
            MessageIcon::Exclamation, this);
    }
}

void CTunerDlg::OnEmailSupport() {
    const QString address = QString::fromLatin1(config::kSupportEmail);
    // A mailto link with a prefilled subject and body opens the user's mail program. If that
    // fails, the address is shown so it can be typed by hand.
    if (!ShellOpen(QStringLiteral("mailto:") + address +
                   QStringLiteral("?subject=Orvandel Support&body=Please feel free to write any "
                                  "questions, bug reports or feature requests here!"))) {
        AppMessageBox(QStringLiteral("Failed to open mail program, please email ") + address,
                      MessageIcon::Exclamation, this);
    }
}

void CTunerDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CTunerDlg::OnTipOfTheDay() {
    ShowTipDialog(this);
}

void CTunerDlg::OnHelp() {
    // isSignalConnected tells whether any receiver listens to helpRequested. Without one, the help
    // page beside the executable is opened here instead.
    if (isSignalConnected(QMetaMethod::fromSignal(&CTunerDlg::helpRequested))) {
        emit helpRequested();
    } else {
        // An empty m_strExeDir falls back to ExeDir().
        OpenHelpPage(HelpPageBeside(m_strExeDir.isEmpty() ? ExeDir() : m_strExeDir), this);
    }
}

} // namespace orv
