#pragma once

#include <QWidget>

class QToolButton;

namespace orv {

// A pair of arrows that reports a change of position and keeps none itself,
// like an up-down control with its default range: the up arrow (or the Up key
// while it has the focus) reports -1, the down arrow +1. The receiver decides
// what a step means.
class UpDownCtrl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownCtrl(QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* UpButton() const { return m_up; }
    [[nodiscard]] QToolButton* DownButton() const { return m_down; }

signals:
    void deltaPos(int delta);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace orv
