#pragma once

#include <QImage>
#include <QSlider>

namespace orv {

// A slider without a background of its own: under its groove and handle it
// shows the parent's pixels, snapshotted once at the first paint. Where the
// slider's own background has exactly the panel colour, the parent's pixel
// is AND-ed with the panel colour; elsewhere it shows unchanged.
class CTransparentSlider : public QSlider {
    Q_OBJECT
public:
    explicit CTransparentSlider(QWidget* parent = nullptr);
    explicit CTransparentSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // How many snapshots of the parent were taken (one in the slider's life).
    [[nodiscard]] int SnapshotCount() const { return m_nSnapshots; }
    [[nodiscard]] const QImage& Snapshot() const { return m_background; }

    // The background drawn before the groove and handle: control is what the
    // slider shows without it, parent the parent's pixels under it (same size).
    static QImage Compose(const QImage& control, const QImage& parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeSnapshot();

    QImage m_background;
    int m_nSnapshots = 0;
};

} // namespace orv
