#include "NoteSelectDlg.h"

#include "analysis/NoteModel.h"
#include "platform/DialogUnits.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace orv {

namespace {

struct NoteButtonPlace {
    const char* text;
    int x, y, cx, cy;
};

// Template order, which is also note-index order.
constexpr std::array<NoteButtonPlace, 12> kNoteButtons{{
    {"A", 27, 36, 30, 8},
    {"A#/Bb", 27, 44, 36, 8},
    {"B", 27, 52, 30, 8},
    {"C", 27, 60, 30, 8},
    {"C#/Db", 73, 36, 36, 8},
    {"D", 73, 44, 35, 8},
    {"D#/Eb", 73, 52, 30, 8},
    {"E", 73, 60, 30, 8},
    {"F", 123, 36, 36, 8},
    {"F#/Gb", 123, 44, 35, 8},
    {"G", 123, 52, 30, 8},
    {"G#/Ab", 123, 60, 30, 8},
}};

// Group titles sit on the frame line, as the templates were drawn.
const char* const kGroupBoxStyle =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    " left: 6px; padding: 0 2px; }";

constexpr int kLowestOctave = 2;
constexpr int kHighestOctave = 12;

} // namespace

CNoteSelectDlg::CNoteSelectDlg(QWidget* parent)
    : DialogBase(parent, QStringLiteral("Select the note and octave"), 187, 167) {
    auto* noteBox = new QGroupBox(QStringLiteral("Note"), this);
    noteBox->setStyleSheet(QString::fromLatin1(kGroupBoxStyle));
    noteBox->setGeometry(DluRect(7, 7, 173, 72));
    auto* notePrompt = new QLabel(QStringLiteral("Please select the note to tune to."), this);
    notePrompt->setGeometry(DluRect(28, 20, 136, 10));

    m_pNoteGroup = new QButtonGroup(this);
    for (size_t i = 0; i < kNoteButtons.size(); ++i) {
        const NoteButtonPlace& p = kNoteButtons[i];
        auto* button = new QRadioButton(QString::fromLatin1(p.text), this);
        // The columns leave room for a face wider than the template's.
        QRect place = DluRect(p.x, p.y, p.cx, p.cy);
        place.setWidth(std::max(place.width(), button->sizeHint().width()));
        button->setGeometry(place);
        m_pNoteGroup->addButton(button, static_cast<int>(i));
        m_pNotes[i] = button;
    }

    auto* octaveBox = new QGroupBox(QStringLiteral("Octave"), this);
    octaveBox->setStyleSheet(QString::fromLatin1(kGroupBoxStyle));
    octaveBox->setGeometry(DluRect(7, 84, 173, 52));
    auto* octavePrompt = new QLabel(QStringLiteral("Please select the octave to tune to, select "
                                                   "\"Any\" for Orvandel to pick the closest."),
                                    this);
    octavePrompt->setWordWrap(true);
    // A wider substitute face can need a third line; better taller than cut.
    QRect promptRect = DluRect(24, 94, 135, 16);
    promptRect.setHeight(
        std::max(promptRect.height(), octavePrompt->heightForWidth(promptRect.width())));
    octavePrompt->setGeometry(promptRect);

    m_pOctave = new QComboBox(this);
    m_pOctave->addItem(QStringLiteral("Any"));
    for (int octave = kLowestOctave; octave <= kHighestOctave; ++octave) {
        m_pOctave->addItem(QString::number(octave), octave);
    }
    // A drop-down's template height includes its open list; the closed box
    // takes the height the style gives it.
    const QRect octaveRect = DluRect(73, 117, 41, 84);
    m_pOctave->setGeometry(octaveRect.x(), octaveRect.y(), octaveRect.width(),
                           m_pOctave->sizeHint().height());

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setGeometry(DluRect(45, 146, 50, 14));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setGeometry(DluRect(101, 146, 50, 14));
    m_pCancel->setAutoDefault(false);
    connect(m_pNoteGroup, &QButtonGroup::idToggled, this, [this](int /*id*/, bool checked) {
        if (checked) {
            RelabelOctaves();
        }
    });
    connect(m_pOk, &QPushButton::clicked, this, &CNoteSelectDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CNoteSelectDlg::reject);
}

void CNoteSelectDlg::DoDataExchange(DataExchange& dx) {
    dx.CBString(m_pOctave, m_strOctave);
    dx.Radio({m_pNotes[0], m_pNotes[1], m_pNotes[2], m_pNotes[3], m_pNotes[4], m_pNotes[5],
              m_pNotes[6], m_pNotes[7], m_pNotes[8], m_pNotes[9], m_pNotes[10], m_pNotes[11]},
             m_nNote);
}

void CNoteSelectDlg::SetOctaveNumbering(int numbering) {
    m_nOctaveNumbering = numbering;
    RelabelOctaves();
}

void CNoteSelectDlg::RelabelOctaves() {
    const int note = std::max(m_pNoteGroup->checkedId(), 0);
    for (int i = 0; i < m_pOctave->count(); ++i) {
        const QVariant classic = m_pOctave->itemData(i);
        if (classic.isValid()) {
            m_pOctave->setItemText(
                i, QString::number(DisplayOctave(note, classic.toInt(), m_nOctaveNumbering)));
        }
    }
}

int CNoteSelectDlg::ChosenOctave() const {
    const QVariant classic = m_pOctave->currentData();
    return classic.isValid() ? classic.toInt() : -1;
}

bool RunNoteSelect(QWidget* parent, int& manualNote, int& manualOctave, int octaveNumbering) {
    CNoteSelectDlg dlg(parent);
    // A target from elsewhere that names no note would leave every button
    // unchecked and OK would hand back note -1.
    dlg.m_nNote = manualNote >= 0 && manualNote < 12 ? manualNote : 0;
    const int shown = DisplayOctave(dlg.m_nNote, manualOctave, octaveNumbering);
    dlg.m_strOctave = manualOctave > 0 ? QString::asprintf("%d", shown) : QStringLiteral("Any");
    // The labels follow the preselected note before the exchange looks them up.
    dlg.NoteButton(dlg.m_nNote)->setChecked(true);
    dlg.SetOctaveNumbering(octaveNumbering);
    if (dlg.DoModal() != QDialog::Accepted) {
        return false;
    }
    manualNote = dlg.m_nNote >= 0 ? dlg.m_nNote : 0;
    // "Any", or an octave that matched no item, measures against any octave
    // rather than an octave the note table does not have.
    const int octave = dlg.ChosenOctave();
    manualOctave = octave >= kLowestOctave && octave <= kHighestOctave ? octave : -1;
    return true;
}

} // namespace orv
