#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Failures show strings as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace orv::test {

// Acts on the next modal dialog of type T as a user would, from inside the
// modal loop that shows it. A dialog that never shows, or one the action
// leaves open (say behind a message box nobody answers), fails the test after
// a while, and whatever is modal then is closed so the test cannot hang.
class ModalDriver {
public:
    template <class T> static std::unique_ptr<ModalDriver> When(std::function<void(T*)> action) {
        return std::unique_ptr<ModalDriver>(
            new ModalDriver([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                            [action](QWidget* w) { action(qobject_cast<T*>(w)); }));
    }

    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    [[nodiscard]] bool Fired() const { return m_bFired; }

private:
    static constexpr qint64 kPatienceMs = 10000;

    ModalDriver(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action)
        : m_matches(std::move(matches)), m_action(std::move(action)) {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_bFired) {
            // Still polled while the action runs, so a stuck action is seen.
            const QWidget* target = m_target.data();
            if (target == nullptr || !target->isVisible()) {
                m_timer.stop();
            } else if (m_clock.elapsed() > kPatienceMs) {
                GiveUp("the dialog was still open long after the test acted on it", modal);
            }
            return;
        }
        if (modal != nullptr && modal->isVisible() && m_matches(modal)) {
            m_bFired = true;
            m_target = modal;
            m_clock.restart();
            m_action(modal);
            return;
        }
        if (m_clock.elapsed() > kPatienceMs) {
            GiveUp("the expected dialog did not show", modal);
            m_timer.stop();
        }
    }

    void GiveUp(const char* why, QWidget* modal) {
        if (!m_bGaveUp) {
            ADD_FAILURE() << why;
            m_bGaveUp = true;
        }
        if (modal != nullptr) {
            modal->close();
        }
    }

    std::function<bool(QWidget*)> m_matches;
    std::function<void(QWidget*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_target;
    bool m_bFired = false;
    bool m_bGaveUp = false;
};

} // namespace orv::test
