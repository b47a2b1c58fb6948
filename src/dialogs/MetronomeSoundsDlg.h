#pragma once

#include "dialogs/DialogBase.h"

class QLineEdit;
class QPushButton;

namespace orv {

// Shows and changes the two wave files the metronome plays: one on the first
// beat of a measure, one on the others.
class CMetronomeSoundsDlg : public DialogBase {
    Q_OBJECT
public:
    explicit CMetronomeSoundsDlg(QWidget* parent = nullptr);

    QString m_strMeasure;
    QString m_strOther;

    [[nodiscard]] QLineEdit* MeasureEdit() const { return m_pMeasure; }
    [[nodiscard]] QLineEdit* OtherEdit() const { return m_pOther; }
    [[nodiscard]] QPushButton* ChangeMeasureButton() const { return m_pChangeMeasure; }
    [[nodiscard]] QPushButton* ChangeOtherButton() const { return m_pChangeOther; }
    [[nodiscard]] QPushButton* OkButton() const { return m_pOk; }
    [[nodiscard]] QPushButton* CancelButton() const { return m_pCancel; }

protected:
    void DoDataExchange(DataExchange& dx) override;
    void OnChangeMeasure();
    void OnChangeOther();

private:
    // Runs the open-file dialog for a wave file; true with the chosen full
    // path in path, false (path untouched) when the user cancels.
    bool ChooseWaveFile(QString& path);

    QLineEdit* m_pMeasure = nullptr;
    QLineEdit* m_pOther = nullptr;
    QPushButton* m_pChangeMeasure = nullptr;
    QPushButton* m_pChangeOther = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

// The main window's side of "Sound Settings": shows both paths and, on OK,
// returns true with the paths taken over; on Cancel returns false and leaves
// both as they were.
bool RunMetronomeSounds(QWidget* parent, QString& measureSound, QString& otherSound);

} // namespace orv
