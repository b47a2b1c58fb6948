#include "mainwnd/UpDownCtrl.h"

#include <QKeyEvent>
#include <QToolButton>

namespace orv {

CUpDownCtrl::CUpDownCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit deltaPos(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit deltaPos(1); });
}

void CUpDownCtrl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) {
        emit deltaPos(-1);
    } else if (e->key() == Qt::Key_Down) {
        emit deltaPos(1);
    } else {
        QWidget::keyPressEvent(e);
    }
}

void CUpDownCtrl::resizeEvent(QResizeEvent* /*e*/) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace orv
