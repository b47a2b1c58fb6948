#include "LinkLabel.h"

#include "platform/Desktop.h"

#include <QCursor>
#include <QMouseEvent>

namespace orv {

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Only the underline is set here; face and size still follow the dialog.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    ApplyColour();

    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &CLinkLabel::OnTimer);
    m_timer.start();
}

void CLinkLabel::SetLink(const QString& text, const QString& url) {
    m_strLinkText = text;
    m_strUrl = url;
}

void CLinkLabel::OnTimer() {
    const QPoint point = mapFromGlobal(QCursor::pos());
    if (point != m_ptLast) {
        UpdateHover(point);
    }
    m_ptLast = point;
}

void CLinkLabel::UpdateHover(const QPoint& point) {
    const bool inside = rect().contains(point);
    if (inside && m_bHover == 0) {
        m_bHover = 1;
        setCursor(Qt::PointingHandCursor);
    } else if (!inside && m_bHover != 0) {
        m_bHover = 0;
        unsetCursor();
    } else {
        return;
    }
    ApplyColour();
}

void CLinkLabel::ApplyColour() {
    // Only the text colour is set, so the dialog's background shows behind.
    QPalette colours;
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    update();
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    // An empty target would hand the desktop nothing to open.
    if (event->button() == Qt::LeftButton && !m_strUrl.isEmpty()) {
        ShellOpen(m_strUrl);
    }
    QLabel::mousePressEvent(event);
}

} // namespace orv
