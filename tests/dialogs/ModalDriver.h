#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orv::test {

// Acts on the next modal dialog of type T as a user would, from inside the
// modal loop that shows it. A dialog that never shows fails the test after a
// while, and whatever is modal then is closed so the test cannot hang.
class ModalDriver {
public:
    template <class T> static std::unique_ptr<ModalDriver> When(std::function<void(T*)> action) {
        return std::unique_ptr<ModalDriver>(new ModalDriver([action](QWidget* w) {
            auto* dlg = qobject_cast<T*>(w);
            if (dlg == nullptr) {
                return false;
            }
            action(dlg);
            return true;
        }));
    }

    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    [[nodiscard]] bool Fired() const { return m_bFired; }

private:
    explicit ModalDriver(std::function<bool(QWidget*)> action) : m_action(std::move(action)) {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            m_timer.stop();
            if (m_action(modal)) {
                m_bFired = true;
                return;
            }
            m_timer.start();
        }
        if (m_clock.elapsed() > 10000) {
            m_timer.stop();
            ADD_FAILURE() << "the expected dialog did not show";
            if (modal != nullptr) {
                modal->close();
            }
        }
    }

    std::function<bool(QWidget*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_bFired = false;
};

} // namespace orv::test
