/*
 * Builds two auto-repeating arrow buttons and turns their clicks, and the Up and Down keys while
 * this widget has the focus, into deltaPos(-1) and deltaPos(+1). The arrows sit inside a one-pixel
 * border, where the focus frame is painted.
 */
#include "mainwnd/UpDownCtrl.h"

#include "display/Panel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace orv {

UpDownCtrl::UpDownCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // Auto-repeat keeps sending steps while an arrow is held. Because the buttons never take the
    // focus, the keys still reach this widget.
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
}

void UpDownCtrl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) {
        emit deltaPos(-1);
    } else if (e->key() == Qt::Key_Down) {
        emit deltaPos(1);
    } else {
        // Any other key gets the base class's handling.
        QWidget::keyPressEvent(e);
    }
}

// The arrows leave a one-pixel edge for the focus frame.
void UpDownCtrl::resizeEvent(QResizeEvent* /*e*/) {
    const int half = height() / 2;
    m_up->setGeometry(1, 1, width() - 2, half - 1);
    // The lower arrow takes whatever the upper one leaves, so an odd height loses no row: a height
    // of 21 gives half 10, the up arrow rows 1 to 9, the down arrow rows 10 to 19, and row 20 for
    // the frame.
    m_down->setGeometry(1, half, width() - 2, height() - half - 1);
}

void UpDownCtrl::paintEvent(QPaintEvent* /*e*/) {
    if (hasFocus()) {
        QPainter p(this);
        p.setPen(QColor::fromRgb(ToQRgb(kFocusColour)));
        // Shrinking by one keeps the frame's right and bottom lines inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace orv
