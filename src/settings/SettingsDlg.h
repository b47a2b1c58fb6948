#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace orv {

class DataExchange;

// The tuner's settings: calibration, A-note frequency, noise filter and the
// octave numbering. The caller fills the members, runs DoModal and reads them back after OK.
class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSettingsDlg(QWidget* parent = nullptr);

    // Shows the members in the controls and runs the dialog; QDialog::Accepted
    // after OK with the members updated.
    int DoModal();
    // Controls -> members when save is true (false when an entry is refused).
    bool UpdateData(bool save);

    int m_nNoiseFilter = 0;
    double m_dCalibrationCents = 0.0;
    double m_dAFrequency = 0.0;
    int m_nOctaveNumbering = 0; // kOctavesFromA or kOctavesFromC

    [[nodiscard]] QSlider* NoiseSlider() const { return m_sliderNoise; }
    [[nodiscard]] QLineEdit* CalibrationEdit() const { return m_editCalibration; }
    [[nodiscard]] QLineEdit* AFrequencyEdit() const { return m_editAFrequency; }
    [[nodiscard]] QRadioButton* OctavesFromAButton() const { return m_radioFromA; }
    [[nodiscard]] QRadioButton* OctavesFromCButton() const { return m_radioFromC; }
    [[nodiscard]] QPushButton* OkButton() const { return m_btnOk; }
    [[nodiscard]] QPushButton* CancelButton() const { return m_btnCancel; }

public slots:
    void accept() override;

private:
    void DoDataExchange(DataExchange& dx);

    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QSlider* m_sliderNoise = nullptr;
    QLineEdit* m_editCalibration = nullptr;
    QLineEdit* m_editAFrequency = nullptr;
    QRadioButton* m_radioFromA = nullptr;
    QRadioButton* m_radioFromC = nullptr;
    bool m_bExchangeFailed = false;
};

// The main window's Settings command: shows the dialog with the values and,
// after OK, stores the edited ones in them and returns true. Cancel,
// Escape or the close box leave them untouched.
bool RunSettingsDialog(QWidget* parent, int& noiseFilter, double& calibrationCents,
                       double& aFrequency, int& octaveNumbering);

} // namespace orv
