/*
 * Shows a tip of the day in a white framed area under a light-bulb heading, with a checkbox for
 * showing tips at startup. The constructor reads the startup flag and the last tip position from
 * the profile's Tip section and steps to the next tip; the destructor stores the position back, so
 * each opening shows the tip after the one last stored. DoDataExchange moves the checkbox and tip
 * text, Next Tip steps and reloads the controls, and Close stores the startup choice.
 * ShowTipAtStartup skips the dialog for an embedding or automation switch or when the startup flag
 * is off.
 */
#include "TipDlg.h"

#include "dialogs/Artwork.h"
#include "platform/DialogUnits.h"
#include "platform/Ini.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace orv {

// Kept word for word as the program has always shown them.
const char* const g_Tips[kTipCount] = {
    "If you have any questions, feature requests or bug reports please email us through the "
    "help menu.",
    "You can visit our webpage to check for the latest version and see our other products. See "
    "the help menu to visit us.",
    "You can zoom in the needle by pressing the 'Z' key on your keyboard.",
    "The Orvandel is even more accurate if you plug you instrument directly into the line-in "
    "port of your sound card. Then just select line-in as your input",
    "You can change the sounds that the metronome makes from the Metronome menu.",
    "There are shortcut keys for just about everything. Look in the help file for them.",
    "You can see the wave and spectrum of the background noise by settings the noise filter to "
    "zero.",
    "You can view these tips at any time by choosing Help>Tips of the Day.",
    "This is the last tip, you can turn them off now if you wish.",
};

namespace {

const QString kSection = QStringLiteral("Tip");
const QString kStartUpKey = QStringLiteral("StartUp");
const QString kTipPosKey = QStringLiteral("TipPos");

} // namespace

CTipDlg::CTipDlg(QWidget* parent) : DialogBase(parent, QStringLiteral("Tip of the Day"), 231, 164) {
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(framePalette);
    frame->setGeometry(DluRect(12, 11, 207, 123));

    // Marks the tip area only; paintEvent draws what is in it.
    m_pTipAreaMarker = new QWidget(this);
    // Lets clicks on the marker reach whatever lies under it.
    m_pTipAreaMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pTipAreaMarker->setGeometry(DluRect(20, 17, 190, 111));

    m_pTipText = new QLabel(this);
    m_pTipText->setWordWrap(true);
    m_pTipText->setTextFormat(Qt::PlainText);
    m_pTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fills the label white so it blends with the white area paintEvent draws.
    m_pTipText->setAutoFillBackground(true);
    QPalette tipPalette = m_pTipText->palette();
    tipPalette.setColor(QPalette::Window, Qt::white);
    tipPalette.setColor(QPalette::WindowText, Qt::black);
    m_pTipText->setPalette(tipPalette);
    m_pTipText->setGeometry(DluRect(28, 63, 177, 60));

    m_pStartup = new QCheckBox(QStringLiteral("&Show Tips on StartUp"), this);
    m_pStartup->setGeometry(DluRect(13, 146, 85, 10));
    m_pNext = new QPushButton(QStringLiteral("&Next Tip"), this);
    m_pNext->setGeometry(DluRect(109, 143, 50, 14));
    m_pNext->setAutoDefault(false);
    m_pClose = new QPushButton(QStringLiteral("&Close"), this);
    m_pClose->setGeometry(DluRect(168, 143, 50, 14));
    m_pClose->setDefault(true);

    connect(m_pNext, &QPushButton::clicked, this, &CTipDlg::OnNextTip);
    connect(m_pClose, &QPushButton::clicked, this, &CTipDlg::accept);

    // The stored StartUp value is inverted: 0 or missing means show, so m_bStartup is 1; OnOK
    // writes 1 when the box is unchecked.
    m_bStartup = GetProfileInt(kSection, kStartUpKey, 0) == 0 ? 1 : 0;
    m_nTipPos = GetProfileInt(kSection, kTipPosKey, 0);
    // Steps from the stored position, so with none stored the first dialog shows g_Tips[1];
    // g_Tips[0] comes after the wrap.
    NextTip();
}

CTipDlg::~CTipDlg() {
    // Written on every close, Cancel included, so the next dialog continues from here.
    WriteProfileInt(kSection, kTipPosKey, m_nTipPos);
}

QRect CTipDlg::TipArea() const {
    return m_pTipAreaMarker->geometry();
}

void CTipDlg::DoDataExchange(DataExchange& dx) {
    dx.Check(m_pStartup, m_bStartup);
    if (dx.Saving()) {
        m_strTip = m_pTipText->text();
    } else {
        m_pTipText->setText(m_strTip);
    }
}

void CTipDlg::OnOK() {
    // A failed exchange leaves the dialog open and the profile unchanged.
    if (!UpdateData(true)) {
        return;
    }
    // The base's accept would come back here through OnOK.
    QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
    // Written only after Close; the close box and Escape go through OnCancel and keep the stored
    // value.
    WriteProfileInt(kSection, kStartUpKey, m_bStartup == 0 ? 1 : 0);
}

void CTipDlg::NextTip() {
    // Compared before adding so that a stored INT_MAX cannot overflow.
    if (m_nTipPos < 0 || m_nTipPos >= kTipCount - 1) {
        m_nTipPos = 0;
    } else {
        ++m_nTipPos;
    }
    m_strTip = QString::fromLatin1(g_Tips[m_nTipPos]);
}

void CTipDlg::OnNextTip() {
    NextTip();
    // Loads the new tip into the label; this also sets the checkbox back to m_bStartup, which
    // changes only on Close.
    UpdateData(false);
}

void CTipDlg::paintEvent(QPaintEvent* event) {
    // The base paints first so the tip area is drawn over it; child widgets such as the tip label
    // paint above this.
    DialogBase::paintEvent(event);
    const QRect area = TipArea();
    QPainter painter(this);
    painter.fillRect(area, Qt::white);

    // Loaded from the Qt resource on each paint.
    const QImage bulb(QStringLiteral(":/res/bulb.png"));
    // Without the picture the heading keeps its place.
    const int bulbWidth = bulb.isNull() ? kBulbWidth : bulb.width();
    const int bulbHeight = bulb.isNull() ? kBulbHeight : bulb.height();
    if (!bulb.isNull()) {
        painter.drawImage(area.topLeft(), bulb);
    }

    // The plain device font, not the dialog's: bold and larger, as a heading.
    QFont heading = font();
    heading.setBold(true);
    // A pixel size, so the heading height does not follow the dialog's point size.
    heading.setPixelSize(16);
    painter.setFont(heading);
    painter.setPen(Qt::black);
    // The heading sits right of the bulb and is centred against its height: with no picture that
    // is 40 pixels in and 53 pixels tall.
    const QRect headingRect(area.left() + bulbWidth, area.top(), area.width() - bulbWidth,
                            bulbHeight);
    painter.drawText(headingRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Did you know..."));
}

void ShowTipAtStartup(const QStringList& arguments) {
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" or "/" is not a switch; "/Embedding" and "-automation" both match, as the
        // comparison ignores case.
        if (arg.size() > 1 &&
            (arg.front() == QLatin1Char('-') || arg.front() == QLatin1Char('/'))) {
            const QString flag = arg.mid(1);
            if (flag.compare(QLatin1String("embedding"), Qt::CaseInsensitive) == 0 ||
                flag.compare(QLatin1String("automation"), Qt::CaseInsensitive) == 0) {
                return;
            }
        }
    }
    // Built even when it is not shown, so every start steps to the next tip and stores that
    // position.
    CTipDlg dlg;
    if (dlg.m_bStartup != 0) {
        dlg.DoModal();
    }
}

void ShowTipDialog(QWidget* parent) {
    // Shown whatever the startup flag says.
    CTipDlg dlg(parent);
    dlg.DoModal();
}

} // namespace orv
