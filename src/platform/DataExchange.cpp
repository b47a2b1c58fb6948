/*
 * Copies values both ways between Qt controls and a dialog's members. The flag given at
 * construction sets the direction for every call on the object: loading writes members into
 * controls, and saving reads controls back into members. Only the number field validates, and it
 * reports just the first bad entry of a save.
 */
#include "DataExchange.h"

#include "Desktop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cstdio>
#include <cstdlib>

namespace orv {

QString FormatDouble15(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return QString::fromLatin1(text);
}

void DataExchange::CBString(QComboBox* combo, QString& value) {
    if (m_bSaveAndValidate) {
        // With no item selected the member becomes empty, whatever text an editable box shows.
        value = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        return;
    }
    // Every item begins with the empty text; it selects none of them.
    for (int i = 0; i < combo->count() && !value.isEmpty(); ++i) {
        // The first match wins, so loading "a" into the items "Alpha" and "apple" selects "Alpha".
        if (combo->itemText(i).startsWith(value, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

void DataExchange::CBIndex(QComboBox* combo, int& index) {
    if (m_bSaveAndValidate) {
        index = combo->currentIndex();
    } else {
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }
}

void DataExchange::Radio(std::initializer_list<QAbstractButton*> group, int& index) {
    int i = 0;
    if (m_bSaveAndValidate) {
        index = -1;
        for (QAbstractButton* b : group) {
            if (b->isChecked()) {
                index = i;
                break;
            }
            ++i;
        }
        return;
    }
    for (QAbstractButton* b : group) {
        b->setChecked(i == index);
        ++i;
    }
}

void DataExchange::Check(QAbstractButton* box, int& value) {
    if (m_bSaveAndValidate) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void DataExchange::Slider(QSlider* slider, int& position) {
    if (m_bSaveAndValidate) {
        position = slider->value();
    } else {
        slider->setValue(position);
    }
}

void DataExchange::Text(QLineEdit* edit, QString& value) {
    if (m_bSaveAndValidate) {
        value = edit->text();
    } else {
        edit->setText(value);
    }
}

void DataExchange::Text(QLineEdit* edit, double& value) {
    if (!m_bSaveAndValidate) {
        edit->setText(FormatDouble15(value));
        return;
    }
    // After one number has failed, later number fields in the same save are skipped, so only one
    // message box appears and focus stays on the first bad box.
    if (m_bFailed) {
        return;
    }
    // Surrounding spaces are trimmed first, and strtod must then consume all that is left, so "
    // 3.5 " gives 3.5 while "12abc" or an empty box fails and leaves the member unchanged.
    const QByteArray text = edit->text().trimmed().toLocal8Bit();
    char* end = nullptr;
    const double parsed = std::strtod(text.constData(), &end);
    if (text.isEmpty() || end == text.constData() || *end != '\0') {
        m_bFailed = true;
        AppMessageBox(QStringLiteral("Please enter a number."), MessageIcon::Exclamation,
                      edit->window());
        edit->setFocus();
        edit->selectAll();
        return;
    }
    value = parsed;
}

} // namespace orv
