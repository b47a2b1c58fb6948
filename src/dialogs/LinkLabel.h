#pragma once

#include <QLabel>
#include <QTimer>

namespace orv {

// A text that works as a web link: underlined, blue, red with a hand cursor
// while the mouse is over it, and opened in the desktop's browser on a click.
// The text shown is the label's own text; SetLink keeps the link text and sets
// the target.
class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    void SetLink(const QString& text, const QString& url);
    [[nodiscard]] const QString& LinkText() const { return m_strLinkText; }
    [[nodiscard]] const QString& Url() const { return m_strUrl; }
    [[nodiscard]] bool IsHovering() const { return m_bHover != 0; }
    [[nodiscard]] QColor TextColour() const { return m_bHover != 0 ? m_crHover : m_crNormal; }

    // One step of the hover polling: hover follows where the cursor is, so
    // a quick exit that sends the control no mouse event is still seen.
    void OnTimer();

protected:
    void UpdateHover(const QPoint& point);
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyColour();

    int m_bHover = 0;
    QString m_strLinkText;
    QString m_strUrl;
    QColor m_crHover{238, 0, 0};
    QColor m_crNormal{0, 0, 238};
    QPoint m_ptLast{0, 0};
    QTimer m_timer;
};

} // namespace orv
