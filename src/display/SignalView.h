#pragma once

#include "platform/Dc.h"

#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace orv {

// One of the two strips under the read-out: the newest block of samples
// ("Wave") or its magnitude spectrum ("Frequency"), on a logarithmic scale.
// It keeps its own copy of the values, taken under the buffer mutex its owner
// hands it (the one the capture thread holds while it refills its buffers).
class CSignalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kValues = 1024;
    static constexpr int kFirst = 12;
    static constexpr int kEnd = 192;

    explicit CSignalView(QWidget* parent = nullptr);

    // User-interface thread, before the first SetData. Until then the strip
    // locks a mutex of its own.
    void SetBufferMutex(std::shared_ptr<std::mutex> mutex);
    // Exactly "Frequency" selects the spectrum scale, anything else the wave scale.
    void SetCaption(const QString& caption);
    [[nodiscard]] const QString& Caption() const { return m_strCaption; }
    // Copies up to 1024 values under the buffer mutex while the tuner flag is
    // set (no flag means off), and repaints in any case.
    void SetData(const double* source, int count);
    // The owner's tuner flag; the capture thread's buffers are read only while it is nonzero.
    void SetTunerFlag(const std::atomic<int>* pTunerOn) { m_pTunerOn = pTunerOn; }
    [[nodiscard]] const std::array<double, kValues>& Data() const { return m_Data; }

    void Render(Dc& target, const Rect& r) const;

    // 3 for the spectrum strip, 1 for the wave strip.
    [[nodiscard]] int ScaleFactor() const;
    // Where value v is drawn in r, and the x of value i.
    static int PointY(const Rect& r, double v, int k);
    static int PointX(const Rect& r, int i) { return r.left + 10 + 2 * (i - kFirst); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<double, kValues> m_Data{};
    QString m_strCaption;
    std::shared_ptr<std::mutex> m_hBufferMutex;
    const std::atomic<int>* m_pTunerOn = nullptr;
};

} // namespace orv
