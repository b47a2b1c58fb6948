#pragma once

#include "platform/Dc.h"

#include <QString>
#include <QWidget>

namespace orv {

// One centred white line of text on the panel colour.
class CTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit CTextLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    [[nodiscard]] const QString& Text() const { return m_strText; }

    void Render(Dc& target, const Rect& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};

} // namespace orv
