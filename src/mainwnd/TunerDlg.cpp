// The main window: its controls, start-up and orderly shutdown.
#include "mainwnd/TunerDlg.h"

#include "capture/TunerEvents.h"
#include "dialogs/AboutDlg.h"
#include "mainwnd/TunerClient.h"
#include "platform/AudioResult.h"
#include "platform/DataExchange.h"
#include "platform/Desktop.h"
#include "platform/DialogUnits.h"
#include "platform/NamedMutex.h"
#include "settings/Settings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orv {
namespace {

// Template size in dialog units.
constexpr int kTemplateWidth = 277;
constexpr int kTemplateHeight = 279;

const QColor kLabelColour(255, 255, 255);

// Turning auto-fill off lets the client's painted surface show around the text.
void MakeWhite(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, kLabelColour);
    pal.setColor(QPalette::Text, kLabelColour);
    w->setPalette(pal);
    w->setAutoFillBackground(false);
}

// White text beside a mark the styles draw in the text colour on the base
// colour: the mark stays dark on its white circle.
void MakeWhiteRadio(QRadioButton* radio) {
    MakeWhite(radio);
    QPalette pal = radio->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 0));
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    radio->setPalette(pal);
}

// Word wrap is on by default, and callers turn it off for one-word labels.
QLabel* PlainLabel(QWidget* parent, const QString& text, Qt::Alignment align, const QRect& r) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(align);
    label->setWordWrap(true);
    label->setGeometry(r);
    MakeWhite(label);
    return label;
}

// A group box without a caption: an etched frame that lets the panel show
// through, its top line half a text line below the box's top as the system
// draws it.
class GroupFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A grey rectangle with a white copy one pixel lower and to the right gives the etched look.
    // The 2-pixel inset on the right and bottom keeps the shifted copy inside the widget.
    void paintEvent(QPaintEvent* /*e*/) override {
        QPainter p(this);
        const int top = fontMetrics().height() / 2;
        const QRect frame = rect().adjusted(0, top, -2, -2);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(frame);
        p.setPen(kLabelColour);
        p.drawRect(frame.translated(1, 1));
    }
};

void GroupBox(QWidget* parent, const QRect& r) {
    auto* box = new GroupFrame(parent);
    // It ignores the mouse and sits below its siblings, so the controls inside it stay clickable
    // and are drawn above the frame.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setGeometry(r);
    box->lower();
}

// A drop-down list: the template's height includes the open list, the closed
// box is as high as its font wants.
void PlaceCombo(QComboBox* combo, const QRect& r) {
    combo->setGeometry(r.x(), r.y(), r.width(), DluToPxY(14));
}

} // namespace

CTunerDlg::CTunerDlg(QWidget* parent, QString settingsPath)
    : QDialog(parent), m_strSettingsPath(std::move(settingsPath)) {
    setWindowTitle(QStringLiteral("Orvandel"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    // The template's 8-point face; a face with its narrow metrics where it is
    // not installed, so the template's texts fit their controls.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setPixelSize(11);
    setFont(font);

    // The client must exist before CreateControls, because every control is parented to it.
    m_client = CreateTunerClient(this);
    m_client->setFixedSize(DluToPxX(kTemplateWidth), DluToPxY(kTemplateHeight));
    CreateControls();
    // CreateMenu must run before the layout below, which takes m_menuBar from it.
    CreateMenu();

    // The menu bar sits above the client area so the controls keep the
    // template's client coordinates.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_client);
    // The dialog takes exactly the menu bar plus the client size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CTunerDlg::~CTunerDlg() {
    // Workers go before the widgets they post to and the words they read.
    m_metronome.Stop();
    m_pSoundOut.reset();
    m_pSoundIn.reset();
}

void CTunerDlg::CreateControls() {
    QWidget* c = m_client;
    GroupBox(c, DluRect(7, 2, 263, 185));
    GroupBox(c, DluRect(7, 186, 263, 27));
    GroupBox(c, DluRect(7, 215, 263, 58));

    m_radioAuto = new QRadioButton(QStringLiteral("Automatic"), c);
    // Two extra pixels above and below give the radio mark room beyond the 8-unit template height.
    m_radioAuto->setGeometry(DluRect(116, 15, 46, 8).adjusted(0, -2, 0, 2));
    MakeWhiteRadio(m_radioAuto);
    m_radioManual = new QRadioButton(QStringLiteral("Manual"), c);
    m_radioManual->setGeometry(DluRect(168, 15, 42, 8).adjusted(0, -2, 0, 2));
    MakeWhiteRadio(m_radioManual);

    m_btnTunerOn = new COnOffButton(c);
    m_btnTunerOn->setText(QStringLiteral("On"));
    m_btnTunerOn->setGeometry(DluRect(225, 13, 34, 14));

    m_comboSource = new QComboBox(c);
    PlaceCombo(m_comboSource, DluRect(13, 27, 59, 117));

    m_sliderLevel = new CTransparentSlider(Qt::Vertical, c);
    m_sliderLevel->setGeometry(DluRect(32, 45, 16, 49));

    m_needle = new CNeedleMeter(c);
    m_needle->setGeometry(DluRect(66, 41, 129, 58));
    m_noteDisplay = new CNoteDisplay(c);
    m_noteDisplay->setGeometry(DluRect(197, 41, 70, 58));
    m_spectrumView = new CSignalView(c);
    m_spectrumView->setGeometry(DluRect(16, 102, 228, 35));
    m_waveView = new CSignalView(c);
    m_waveView->setGeometry(DluRect(15, 145, 228, 35));
    // The strips copy the capture thread's buffers under the mutex it refills them under.
    const auto bufferMutex = OpenNamedMutex(kBufferMutexName);
    m_spectrumView->SetBufferMutex(bufferMutex);
    m_waveView->SetBufferMutex(bufferMutex);

    PlainLabel(c, QStringLiteral("Note"), Qt::AlignRight | Qt::AlignTop, DluRect(85, 194, 30, 12))
        ->setWordWrap(false);
    m_comboNote = new QComboBox(c);
    PlaceCombo(m_comboNote, DluRect(119, 194, 30, 139));
    // The item order fixes what m_nNoteIndex means: 0 is A, 3 is C.
    m_comboNote->addItems({"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"});
    PlainLabel(c, QStringLiteral("Octave"), Qt::AlignRight | Qt::AlignTop,
               DluRect(153, 194, 30, 12))
        ->setWordWrap(false);
    m_comboOctave = new QComboBox(c);
    PlaceCombo(m_comboOctave, DluRect(187, 194, 30, 139));
    m_comboOctave->addItems(ToneOctaveItems());
    m_btnTone = new COnOffButton(c);
    m_btnTone->setText(QStringLiteral("Start"));
    m_btnTone->setGeometry(DluRect(225, 194, 34, 14));

    m_btnMetronome = new COnOffButton(c);
    m_btnMetronome->setText(QStringLiteral("Start"));
    m_btnMetronome->setGeometry(DluRect(225, 222, 34, 14));
    m_spinBeats = new UpDownCtrl(c);
    m_spinBeats->setGeometry(DluRect(38, 247, 11, 18));
    m_textTimeSig = new CTextLabel(c);
    m_textTimeSig->setGeometry(DluRect(50, 250, 36, 13));
    m_spinDenominator = new UpDownCtrl(c);
    m_spinDenominator->setGeometry(DluRect(86, 247, 11, 18));
    m_textTempo = new CTextLabel(c);
    m_textTempo->setGeometry(DluRect(120, 252, 73, 16));
    m_sliderTempo = new CTransparentSlider(Qt::Horizontal, c);
    m_sliderTempo->setGeometry(DluRect(190, 250, 76, 16));
    m_sliderNoise = new CTransparentSlider(Qt::Vertical, c);
    m_sliderNoise->setGeometry(DluRect(246, 120, 18, 61));
    PlainLabel(c, QStringLiteral("Noise Filter"), Qt::AlignHCenter | Qt::AlignTop,
               DluRect(242, 105, 21, 17));

    // Vertical trackbars have their minimum at the top.
    for (QSlider* s :
         {static_cast<QSlider*>(m_sliderLevel), static_cast<QSlider*>(m_sliderNoise)}) {
        s->setInvertedAppearance(true);
        s->setInvertedControls(true);
    }
    for (QSlider* s : {static_cast<QSlider*>(m_sliderLevel), static_cast<QSlider*>(m_sliderNoise),
                       static_cast<QSlider*>(m_sliderTempo)}) {
        s->setTickPosition(QSlider::NoTicks);
    }

    m_noteDisplay->SetModeSource(&m_nMode);
    m_noteDisplay->SetCalibrationSource(&m_dCalibrationCents);
    m_needle->SetRangeSource(&m_nNeedleRange);
    m_spectrumView->SetTunerFlag(&m_bTunerOn);
    m_waveView->SetTunerFlag(&m_bTunerOn);

    connect(m_btnTunerOn, &QAbstractButton::clicked, this, &CTunerDlg::OnTunerOnOff);
    connect(m_btnTone, &QAbstractButton::clicked, this, &CTunerDlg::OnToneStartStop);
    connect(m_btnMetronome, &QAbstractButton::clicked, this, &CTunerDlg::OnMetronomeStartStop);
    connect(m_radioAuto, &QAbstractButton::clicked, this, &CTunerDlg::OnAutomatic);
    connect(m_radioManual, &QAbstractButton::clicked, this, &CTunerDlg::OnManual);
    connect(m_needle, &CNeedleMeter::clicked, this, &CTunerDlg::CycleNeedleRange);
    // activated fires only on a user's choice, not on setCurrentIndex, so UpdateData(false)
    // triggers no handler.
    connect(m_comboSource, &QComboBox::activated, this, &CTunerDlg::OnSourceChange);
    connect(m_comboNote, &QComboBox::activated, this, &CTunerDlg::OnToneNoteChange);
    connect(m_comboOctave, &QComboBox::activated, this, &CTunerDlg::OnToneNoteChange);
    // valueChanged also fires on setRange and setValue, which is why OnInitDialog blocks these
    // signals while it sets the sliders up.
    connect(m_sliderLevel, &QSlider::valueChanged, this, &CTunerDlg::OnLevelScroll);
    connect(m_sliderNoise, &QSlider::valueChanged, this, &CTunerDlg::OnNoiseScroll);
    connect(m_sliderTempo, &QSlider::valueChanged, this, &CTunerDlg::OnTempoScroll);
    connect(m_spinBeats, &UpDownCtrl::deltaPos, this, &CTunerDlg::OnBeatsDeltaPos);
    connect(m_spinDenominator, &UpDownCtrl::deltaPos, this, &CTunerDlg::OnDenominatorDeltaPos);
    CreatePracticeControls();
}

void CTunerDlg::DoDataExchange(DataExchange& dx) {
    dx.Radio({m_radioAuto, m_radioManual}, m_nMode);
    // Every name begins with an empty text; no chosen source shows no selection.
    if (!dx.Saving() && m_strAudioSource.isEmpty()) {
        m_comboSource->setCurrentIndex(-1);
    } else {
        dx.CBString(m_comboSource, m_strAudioSource);
    }
    dx.CBIndex(m_comboNote, m_nNoteIndex);
    dx.CBIndex(m_comboOctave, m_nOctaveIndex);
}

// Returns false when any field of the exchange failed.
bool CTunerDlg::UpdateData(bool saveAndValidate) {
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CTunerDlg::OnInitDialog() {
    // Shows the members' starting values; the second call, after LoadSettings, shows the loaded
    // ones.
    UpdateData(false);
    m_strExeDir = ExeDir();
    // A path given at construction wins; an empty one means the settings file beside the
    // executable.
    if (m_strSettingsPath.isEmpty()) {
        m_strSettingsPath = SettingsPath(m_strExeDir);
    }
    // The sounds beside the executable are only defaults, since LoadSettings starts from the
    // present values and may replace them.
    m_metroShared.SetSounds(m_strExeDir + QStringLiteral("met2.wav"),
                            m_strExeDir + QStringLiteral("met1.wav"));
    LoadSettings();
    UpdateData(false);
    m_noteDisplay->SetNeedle(m_needle);
    m_spectrumView->SetCaption(QStringLiteral("Frequency"));
    m_waveView->SetCaption(QStringLiteral("Wave"));

    // The close is queued, so it runs once exec's event loop starts; the dialog opens, shows the
    // message and then closes.
    const auto fail = [this](const QString& text, const QString& detail = QString()) {
        AppMessageBox(text, MessageIcon::Exclamation, this, detail);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    };

    // On this failure nothing below runs: no tone, no slider ranges, no capture and no metronome.
    if (!CreateCapture()) {
        return fail(QStringLiteral("Memory Error"));
    }
    CreateTone();

    {
        // Blocks the scroll handlers while the range is set, because setRange may clamp the value
        // and emit valueChanged.
        const QSignalBlocker block(m_sliderLevel);
        m_sliderLevel->setRange(0, 100);
    }
    RefreshInputLevel();
    {
        const QSignalBlocker block(m_sliderTempo);
        m_sliderTempo->setRange(1, 350);
        m_sliderTempo->setValue(m_nMetroTempo);
    }
    {
        const QSignalBlocker block(m_sliderNoise);
        m_sliderNoise->setRange(0, 50);
        // The slider shows 50 minus the filter, so a filter of 10 puts the slider at 40.
        m_sliderNoise->setValue(50 - m_nNoiseFilter.load());
    }
    SetTempoText();
    SetTimeSigText();

    // A nonzero result means failure, and the detail text comes from the audio layer's last error.
    if (StartCapture() != 0) {
        return fail(QStringLiteral("Couldn't connect to sound source"),
                    QString::fromStdString(LastAudioError()));
    }
    m_metronome.CreateThread();
    // The button shows whether the metronome's timer runs, without a click sound.
    m_btnMetronome->SetState(m_metronome.TimerID() != 0 ? 1 : 0, 0);
    m_btnTone->SetState(0, 0);
    StartServerWatch();
    return true;
}

int CTunerDlg::DoModal() {
    // The result is ignored, so exec always starts; a failed start-up ends through the queued
    // close.
    OnInitDialog();
    return exec();
}

// Reads the atomics once each, so the snapshot mixes values read at slightly different moments.
TunerSettings CTunerDlg::CurrentSettings() const {
    TunerSettings v;
    v.m_strAudioSource = m_strAudioSource;
    v.m_nNeedleRange = m_nNeedleRange;
    v.m_nMetroD = m_nMetroD;
    v.m_nMetroN = m_metroShared.m_nMetroN.load();
    v.m_nMetroTempo = m_nMetroTempo;
    v.m_nNoiseFilter = m_nNoiseFilter.load();
    m_metroShared.Sounds(v.m_strMeasureSound, v.m_strOtherSound);
    v.m_dAFrequency = m_noteDisplay->AFrequency();
    v.pitchMethod = m_nPitchMethod.load();
    v.toneLevel = m_nToneLevel;
    v.zoomPercent = m_nZoomPercent;
    v.octaveNumbering = m_nOctaveNumbering;
    return v;
}

void CTunerDlg::LoadSettings() {
    // Every key's default is the member's present value.
    TunerSettings v = CurrentSettings();

    // Keys missing from the file keep the values taken from CurrentSettings.
    orv::LoadSettings(v, m_strSettingsPath);

    m_strAudioSource = v.m_strAudioSource;
    m_nNeedleRange = v.m_nNeedleRange;
    m_nMetroD = v.m_nMetroD;
    m_metroShared.m_nMetroN = v.m_nMetroN;
    m_nMetroTempo = v.m_nMetroTempo;
    m_nNoiseFilter = v.m_nNoiseFilter;
    m_metroShared.SetSounds(v.m_strMeasureSound, v.m_strOtherSound);
    m_noteDisplay->SetAFrequency(v.m_dAFrequency);
    // The note table is rebuilt after the A frequency changes.
    m_noteDisplay->BuildNoteTable();
    m_nPitchMethod = v.pitchMethod;
    ApplyPitchMethod();
    m_nToneLevel = v.toneLevel;
    ShowToneLevel();
    SetOctaveNumbering(v.octaveNumbering);
    SetZoom(v.zoomPercent);
    // Set only after a complete load; SaveSettings checks it, so a dialog whose OnInitDialog never
    // ran never writes the file.
    m_bLoaded = true;
}

void CTunerDlg::SaveSettings() {
    // Never overwrite the file with values that were not loaded from it.
    if (!m_bLoaded) {
        return;
    }
    orv::SaveSettings(CurrentSettings(), m_strSettingsPath);
}

void CTunerDlg::OnClose() {
    // Runs once, even if more than one close event arrives.
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    if (m_serverWatch != nullptr) {
        m_serverWatch->stop();
    }
    // Clearing the flag first makes SetData stop reading the capture buffers and makes pitch
    // events be ignored before the sound objects go.
    m_bTunerOn = 0;
    m_metronome.Stop();
    ShowMetronomeBeats();
    m_pSoundOut.reset();
    m_pSoundIn.reset();
    // Saves last, once every worker has stopped changing the values.
    SaveSettings();
}

void CTunerDlg::closeEvent(QCloseEvent* e) {
    OnClose();
    // Ends exec with Rejected, so DoModal returns that code.
    QDialog::done(QDialog::Rejected);
    e->accept();
}

void CTunerDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    // Swallowing these keys keeps QDialog from rejecting on Escape and from pressing a default
    // button on Enter.
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool CTunerDlg::event(QEvent* e) {
    if (e->type() == WM_TUNER_PITCH) {
        // A late message after the tuner went off shows nothing.
        if (m_bTunerOn != 0) {
            const auto* pitch = static_cast<TunerPitchEvent*>(e);
            m_noteDisplay->SetFrequencies(pitch->m_dCoarseHz, pitch->m_dFineHz);
        }
        return true;
    }
    if (e->type() == WM_TUNER_SPECTRUM || e->type() == WM_TUNER_WAVE) {
        const auto* block = static_cast<TunerDataEvent*>(e);
        CSignalView* view = e->type() == WM_TUNER_SPECTRUM ? m_spectrumView : m_waveView;
        // SetData repaints even while the tuner is off; it only skips the copy then.
        view->SetData(block->m_pData, block->m_nCount);
        return true;
    }
    return QDialog::event(e);
}

} // namespace orv
