/*
 * Builds the metronome-sounds dialog and keeps its two wave paths in m_strMeasure and m_strOther,
 * which DoDataExchange moves to and from the two edits. Each Change button opens a file picker,
 * writes the chosen path into its member, then calls UpdateData(false), which rewrites both edits
 * from the members and so replaces any text typed into either edit since the dialog opened.
 * RunMetronomeSounds copies the caller's paths in before DoModal and copies them back only on
 * Accepted.
 */
#include "MetronomeSoundsDlg.h"

#include "platform/DialogUnits.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orv {

CMetronomeSoundsDlg::CMetronomeSoundsDlg(QWidget* parent)
    : DialogBase(parent, QStringLiteral("Metronome Sounds"), 294, 90) {
    auto* measureLabel = new QLabel(QStringLiteral("Measure Sound"), this);
    measureLabel->setGeometry(DluRect(9, 25, 52, 9));
    auto* otherLabel = new QLabel(QStringLiteral("Other Sound"), this);
    otherLabel->setGeometry(DluRect(9, 40, 52, 9));

    m_pMeasure = new QLineEdit(this);
    m_pMeasure->setGeometry(DluRect(64, 24, 174, 12));
    m_pOther = new QLineEdit(this);
    m_pOther->setGeometry(DluRect(64, 38, 174, 12));

    m_pChangeMeasure = new QPushButton(QStringLiteral("Change"), this);
    m_pChangeMeasure->setGeometry(DluRect(246, 24, 41, 12));
    // Not auto-default, so focusing a Change button does not take over Enter; Enter stays with OK,
    // the default button.
    m_pChangeMeasure->setAutoDefault(false);
    m_pChangeOther = new QPushButton(QStringLiteral("Change"), this);
    m_pChangeOther->setGeometry(DluRect(246, 38, 41, 12));
    m_pChangeOther->setAutoDefault(false);

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setGeometry(DluRect(90, 69, 50, 14));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setGeometry(DluRect(152, 69, 50, 14));
    m_pCancel->setAutoDefault(false);

    connect(m_pChangeMeasure, &QPushButton::clicked, this, &CMetronomeSoundsDlg::OnChangeMeasure);
    connect(m_pChangeOther, &QPushButton::clicked, this, &CMetronomeSoundsDlg::OnChangeOther);
    // OK and Cancel go through DialogBase's accept and reject, so OK reads the edits back before
    // closing.
    connect(m_pOk, &QPushButton::clicked, this, &CMetronomeSoundsDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CMetronomeSoundsDlg::reject);
}

void CMetronomeSoundsDlg::DoDataExchange(DataExchange& dx) {
    dx.Text(m_pMeasure, m_strMeasure);
    dx.Text(m_pOther, m_strOther);
}

void CMetronomeSoundsDlg::OnChangeMeasure() {
    // Only the member changes here; UpdateData(false) then shows it in the edit.
    if (ChooseWaveFile(m_strMeasure)) {
        UpdateData(false);
    }
}

void CMetronomeSoundsDlg::OnChangeOther() {
    if (ChooseWaveFile(m_strOther)) {
        UpdateData(false);
    }
}

bool CMetronomeSoundsDlg::ChooseWaveFile(QString& path) {
    QFileDialog fileDlg(this);
    fileDlg.setAcceptMode(QFileDialog::AcceptOpen);
    fileDlg.setFileMode(QFileDialog::ExistingFile);
    fileDlg.setOption(QFileDialog::DontUseNativeDialog);
    fileDlg.setNameFilter(QStringLiteral("Wav Files (*.wav)"));
    fileDlg.setDefaultSuffix(QStringLiteral("wav"));
    // Start where the stored sound is, not where a path typed since points.
    if (!path.isEmpty()) {
        const QFileInfo stored(path);
        // A stored folder opens in itself, a stored file in its folder: "/snd/tick.wav" opens
        // "/snd". A relative path is resolved against the current directory.
        fileDlg.setDirectory(stored.isDir() ? stored.absoluteFilePath() : stored.absolutePath());
    }
    if (fileDlg.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = fileDlg.selectedFiles();
    // Accepted with nothing selected is treated like a cancel, so path is left untouched.
    if (chosen.isEmpty()) {
        return false;
    }
    // Stored as a full path so it does not depend on the current directory later.
    path = QFileInfo(chosen.first()).absoluteFilePath();
    return true;
}

bool RunMetronomeSounds(QWidget* parent, QString& measureSound, QString& otherSound) {
    CMetronomeSoundsDlg dlg(parent);
    dlg.m_strMeasure = measureSound;
    dlg.m_strOther = otherSound;
    // On Cancel the caller's strings are not touched, even if the edits or members changed.
    if (dlg.DoModal() != QDialog::Accepted) {
        return false;
    }
    measureSound = dlg.m_strMeasure;
    otherSound = dlg.m_strOther;
    return true;
}

} // namespace orv
