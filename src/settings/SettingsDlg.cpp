#include "SettingsDlg.h"

#include "platform/DataExchange.h"
#include "platform/Desktop.h"
#include "platform/DialogUnits.h"
#include "settings/Settings.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

QLabel* Static(QWidget* parent, const char* text, QRect place) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(place);
    return label;
}

void Group(QWidget* parent, const char* title, QRect place) {
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setGeometry(place);
}

// Height in dialog units of the octave numbering's group, below the template's.
constexpr int kOctaveRows = 36;

QLineEdit* Edit(QWidget* parent, const char* name, QRect place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    return edit;
}

void Refuse(QLineEdit* edit, const QString& message) {
    AppMessageBox(message, MessageIcon::Exclamation, edit->window());
    edit->setFocus();
    edit->selectAll();
}

} // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Orvandel Settings"));
    // Without the named face, a face of Arial's metrics keeps the texts inside
    // their boxes; the substitute the desktop offers is often wider.
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    if (!QFontInfo(font).exactMatch()) {
        font.setFamily(QStringLiteral("Arial"));
    }
    setFont(font);
    // Taller than the template by the octave numbering's group.
    setFixedSize(DluToPxX(208), DluToPxY(186 + kOctaveRows));

    // Created in the template's order, which is also the tab order; group boxes
    // come before the controls they frame so those stay on top of them.
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setGeometry(DluRect(47, 165 + kOctaveRows, 50, 14));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setGeometry(DluRect(109, 165 + kOctaveRows, 50, 14));
    Group(this, "Noise Filter", DluRect(7, 83, 194, 75));
    m_sliderNoise = new QSlider(Qt::Horizontal, this);
    m_sliderNoise->setObjectName(QStringLiteral("sliderNoise"));
    m_sliderNoise->setGeometry(DluRect(14, 137, 180, 15));
    // The labels run 0 % to 50 %, as the main window's slider does.
    m_sliderNoise->setRange(0, 50);
    m_sliderNoise->setTickPosition(QSlider::NoTicks);
    m_sliderNoise->setPageStep(10);
    Static(this, "0%", DluRect(17, 123, 15, 11));
    Static(this, "50%", DluRect(177, 123, 15, 11));
    Static(this, "10%", DluRect(49, 123, 15, 11));
    Static(this, "20%", DluRect(81, 123, 15, 11));
    Static(this, "30%", DluRect(113, 123, 15, 11));
    Static(this, "40%", DluRect(145, 123, 15, 11));
    Static(this,
           "The noise filter disregards samples that are below the specified percentage of the "
           "maximum volume.",
           DluRect(20, 97, 171, 20))
        ->setWordWrap(true);
    Group(this, "Calibration", DluRect(7, 7, 194, 34));
    m_editCalibration = Edit(this, "editCalibration", DluRect(72, 22, 35, 13));
    Static(this, "Cents", DluRect(115, 24, 20, 10));
    Group(this, "A Note Frequency", DluRect(7, 43, 194, 37));
    m_editAFrequency = Edit(this, "editAFrequency", DluRect(71, 57, 35, 13));
    Static(this, "Hz", DluRect(115, 59, 20, 10));
    Group(this, "Octave numbers", DluRect(7, 160, 194, kOctaveRows));
    m_radioFromA = new QRadioButton(QStringLiteral("From A (classic)"), this);
    m_radioFromA->setGeometry(DluRect(14, 171, 180, 10));
    m_radioFromC = new QRadioButton(QStringLiteral("From C (scientific, middle C = C4)"), this);
    m_radioFromC->setGeometry(DluRect(14, 182, 180, 10));

    connect(m_btnOk, &QPushButton::clicked, this, &CSettingsDlg::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSettingsDlg::reject);
}

void CSettingsDlg::DoDataExchange(DataExchange& dx) {
    // Edited values go to the members only once all of them are accepted.
    int noiseFilter = m_nNoiseFilter;
    double cents = m_dCalibrationCents;
    double aFrequency = m_dAFrequency;
    int numbering = m_nOctaveNumbering == kOctavesFromC ? kOctavesFromC : kOctavesFromA;
    dx.Slider(m_sliderNoise, noiseFilter);
    // A stored value above the scale shows at its end and stays unless the
    // slider is moved.
    if (dx.Saving() && noiseFilter == std::clamp(m_nNoiseFilter, 0, m_sliderNoise->maximum())) {
        noiseFilter = m_nNoiseFilter;
    }
    dx.Text(m_editCalibration, cents);
    dx.Text(m_editAFrequency, aFrequency);
    dx.Radio({m_radioFromA, m_radioFromC}, numbering);
    if (!dx.Saving()) {
        return;
    }
    if (dx.Failed()) {
        m_bExchangeFailed = true;
        return;
    }
    // "inf" and "nan" read as numbers but would turn every cents value into
    // nonsense; an A of 0 or below leaves no note to name.
    if (!std::isfinite(cents)) {
        Refuse(m_editCalibration, QStringLiteral("Please enter a number."));
        m_bExchangeFailed = true;
        return;
    }
    if (!std::isfinite(aFrequency) || aFrequency <= 0.0) {
        Refuse(m_editAFrequency, QStringLiteral("Please enter an A frequency above 0 Hz."));
        m_bExchangeFailed = true;
        return;
    }
    m_nNoiseFilter = noiseFilter;
    m_dCalibrationCents = cents;
    m_dAFrequency = aFrequency;
    m_nOctaveNumbering = numbering == kOctavesFromC ? kOctavesFromC : kOctavesFromA;
}

bool CSettingsDlg::UpdateData(bool save) {
    DataExchange dx(save);
    m_bExchangeFailed = false;
    DoDataExchange(dx);
    return !m_bExchangeFailed;
}

int CSettingsDlg::DoModal() {
    UpdateData(false);
    return exec();
}

void CSettingsDlg::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}

bool RunSettingsDialog(QWidget* parent, int& noiseFilter, double& calibrationCents,
                       double& aFrequency, int& octaveNumbering) {
    CSettingsDlg dlg(parent);
    dlg.m_nNoiseFilter = noiseFilter;
    dlg.m_dCalibrationCents = calibrationCents;
    dlg.m_dAFrequency = aFrequency;
    dlg.m_nOctaveNumbering = octaveNumbering;
    if (dlg.DoModal() != QDialog::Accepted) {
        return false;
    }
    noiseFilter = dlg.m_nNoiseFilter;
    calibrationCents = dlg.m_dCalibrationCents;
    aFrequency = dlg.m_dAFrequency;
    octaveNumbering = dlg.m_nOctaveNumbering;
    return true;
}

} // namespace orv
