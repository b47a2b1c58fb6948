// The main window's View menu and the settings that only change how things
// read: the window zoom and the octave numbering.
#include "mainwnd/TunerDlg.h"

#include "analysis/NoteModel.h"
#include "platform/DialogUnits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>

#include <algorithm>
#include <array>

namespace orv {
namespace {

constexpr std::array<int, 3> kZoomSteps{100, 150, 200};
// The window font's pixel size at 100 %.
constexpr int kFontPixels = 11;
// Where a child of the client sits at 100 %.
constexpr char kBaseGeometry[] = "orvBaseGeometry";
// The classic octave an item of the tone's octave list stands for.
constexpr int kClassicOctaveRole = Qt::UserRole + 1;

// The style's own marks (radio circles, slider handles) at the window's
// zoom; the rest is the style the application runs with.
class ZoomStyle : public QProxyStyle {
public:
    explicit ZoomStyle(int percent)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_nPercent(percent) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int px = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_RadioButtonLabelSpacing:
        case PM_SliderLength:
        case PM_SliderThickness:
        case PM_SliderControlThickness:
            return ZoomPx(px, m_nPercent);
        default:
            return px;
        }
    }

private:
    int m_nPercent;
};

} // namespace

int CTunerDlg::ZoomStep(int percent) {
    return std::find(kZoomSteps.begin(), kZoomSteps.end(), percent) != kZoomSteps.end() ? percent
                                                                                        : 100;
}

void CTunerDlg::CreateViewMenu() {
    auto* view = new QMenu(QStringLiteral("&View"), m_menuBar);
    // Before Help, the last menu.
    const QList<QAction*> menus = m_menuBar->actions();
    m_menuBar->insertMenu(menus.isEmpty() ? nullptr : menus.last(), view);
    auto* group = new QActionGroup(view);
    for (const int percent : kZoomSteps) {
        QAction* a = view->addAction(QStringLiteral("&%1 %").arg(percent));
        a->setCheckable(true);
        a->setData(percent);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, percent] { SetZoom(percent); });
    }
    view->addSeparator();
    QAction* in = view->addAction(QStringLiteral("Zoom &In"));
    in->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(in, &QAction::triggered, this, &CTunerDlg::ZoomIn);
    QAction* out = view->addAction(QStringLiteral("Zoom &Out"));
    out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(out, &QAction::triggered, this, &CTunerDlg::ZoomOut);
    for (QAction* a : view->actions()) {
        addAction(a);
    }
    m_zoomActions = group;
}

void CTunerDlg::ZoomIn() {
    const auto* next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_nZoomPercent);
    SetZoom(next != kZoomSteps.end() ? *next : kZoomSteps.back());
}

void CTunerDlg::ZoomOut() {
    const auto* at = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_nZoomPercent);
    SetZoom(at != kZoomSteps.begin() ? *(at - 1) : kZoomSteps.front());
}

void CTunerDlg::SetZoom(int percent) {
    percent = ZoomStep(percent);
    m_nZoomPercent = percent;
    setProperty(kZoomProperty, percent);
    if (m_zoomActions != nullptr) {
        for (QAction* a : m_zoomActions->actions()) {
            a->setChecked(a->data().toInt() == percent);
        }
    }
    QFont f = font();
    f.setPixelSize(ZoomPx(kFontPixels, percent));
    setFont(f);
    // Every control keeps its 100 % place and is put at that place zoomed, so
    // the layout code never needs to know the zoom.
    for (QWidget* child : m_client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVariant base = child->property(kBaseGeometry);
        if (!base.isValid()) {
            base = child->geometry();
            child->setProperty(kBaseGeometry, base);
        }
        child->setGeometry(ZoomRect(base.toRect(), percent));
    }
    // A fresh style per zoom, in place of the one before.
    const QList<QProxyStyle*> old = findChildren<QProxyStyle*>(Qt::FindDirectChildrenOnly);
    auto* style = new ZoomStyle(percent);
    style->setParent(this);
    for (QRadioButton* radio : m_client->findChildren<QRadioButton*>()) {
        radio->setStyle(style);
    }
    for (QSlider* slider : m_client->findChildren<QSlider*>()) {
        slider->setStyle(style);
    }
    qDeleteAll(old);
    m_client->setFixedSize(ZoomPx(DluToPxX(kClientWidthDlu), percent),
                           ZoomPx(DluToPxY(kClientHeightDlu), percent));
    if (layout() != nullptr) {
        layout()->activate();
    }
    adjustSize();
    m_client->update();
}

void CTunerDlg::SetOctaveNumbering(int numbering) {
    m_nOctaveNumbering = numbering == kOctavesFromC ? kOctavesFromC : kOctavesFromA;
    m_noteDisplay->SetOctaveNumbering(
        m_nOctaveNumbering == kOctavesFromC ? kOctaveNumberingScientific : kOctaveNumberingClassic);
    RelabelToneOctaves();
}

void CTunerDlg::RelabelToneOctaves() {
    const int numbering =
        m_nOctaveNumbering == kOctavesFromC ? kOctaveNumberingScientific : kOctaveNumberingClassic;
    const int note = m_comboNote->currentIndex();
    for (int i = 0; i < m_comboOctave->count(); ++i) {
        QVariant classic = m_comboOctave->itemData(i, kClassicOctaveRole);
        if (!classic.isValid()) {
            // The list is made with classic numbers; they stay the items' meaning.
            classic = m_comboOctave->itemText(i).toInt();
            m_comboOctave->setItemData(i, classic, kClassicOctaveRole);
        }
        m_comboOctave->setItemText(
            i, QString::number(DisplayOctave(note, classic.toInt(), numbering)));
    }
}

} // namespace orv
