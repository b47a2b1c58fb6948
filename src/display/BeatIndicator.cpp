#include "BeatIndicator.h"

#include "OffscreenDC.h"
#include "Panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>

#include <algorithm>
#include <optional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace orv {

namespace {
// A timer may fire this much early without the beat waiting for another round.
constexpr auto kEarlyEnough = std::chrono::microseconds(500);

const QEvent::Type kBeatsArrived = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt's event queue locks are invisible to ThreadSanitizer; these marks give it
// the hand-over of the wake-up event from the announcing thread.
void MarkPosted(QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#else
    (void)event;
#endif
}

void MarkReceived(QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#else
    (void)event;
#endif
}
} // namespace

BeatIndicator::BeatIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BeatIndicator::OnTimer);
}

void BeatIndicator::Start(int beats) {
    m_nGeneration.fetch_add(1);
    m_pending.clear();
    m_timer.stop();
    beats = std::clamp(beats, 1, kMaxBeats);
    if (!m_bRunning || m_nLit != -1 || m_nBeats != beats) {
        m_bRunning = true;
        m_nLit = -1;
        m_nBeats = beats;
        update();
    }
}

void BeatIndicator::Stop() {
    m_nGeneration.fetch_add(1);
    m_pending.clear();
    m_timer.stop();
    if (m_bRunning) {
        m_bRunning = false;
        m_nLit = -1;
        update();
    }
}

void BeatIndicator::SetBeat(int position, int beats) {
    if (Light(position, beats)) {
        update();
    }
}

bool BeatIndicator::Light(int position, int beats) {
    beats = std::clamp(beats, 1, kMaxBeats);
    position = std::clamp(position, 0, beats - 1);
    if (m_bRunning && m_nLit == position && m_nBeats == beats) {
        return false;
    }
    m_bRunning = true;
    m_nLit = position;
    m_nBeats = beats;
    return true;
}

void BeatIndicator::ScheduleBeat(int position, int beats, Clock::time_point heard) {
    {
        std::lock_guard lock(m_inboxMutex);
        m_inbox.push_back(Announced{m_nGeneration.load(), Due{position, beats, heard}});
    }
    auto* wake = new QEvent(kBeatsArrived);
    MarkPosted(wake);
    QCoreApplication::postEvent(this, wake);
}

bool BeatIndicator::event(QEvent* e) {
    MarkReceived(e);
    if (e->type() == kBeatsArrived) {
        TakeAnnounced();
        return true;
    }
    return QWidget::event(e);
}

void BeatIndicator::TakeAnnounced() {
    std::vector<Announced> taken;
    {
        std::lock_guard lock(m_inboxMutex);
        taken.swap(m_inbox);
    }
    for (const Announced& a : taken) {
        // Announced before the last Start or Stop: that run is over.
        if (a.generation != m_nGeneration.load() || !m_bRunning) {
            continue;
        }
        auto at = std::upper_bound(m_pending.begin(), m_pending.end(), a.due.heard,
                                   [](Clock::time_point t, const Due& d) { return t < d.heard; });
        m_pending.insert(at, a.due);
    }
    Arm();
}

void BeatIndicator::OnTimer() {
    const auto now = Clock::now();
    std::optional<Due> latest;
    // Beats overdue together (a busy window) show the latest of them.
    while (!m_pending.empty() && m_pending.front().heard <= now + kEarlyEnough) {
        latest = m_pending.front();
        m_pending.pop_front();
    }
    // Painted at once: a paint left to the next pass of the event loop
    // would show the beat late by whatever else that pass does.
    if (latest && Light(latest->position, latest->beats)) {
        repaint();
    }
    Arm();
}

void BeatIndicator::Arm() {
    if (m_pending.empty()) {
        m_timer.stop();
        return;
    }
    const auto wait = m_pending.front().heard - Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    m_timer.start(static_cast<int>(std::max<long long>(0, ms)));
}

Rect BeatIndicator::DotRect(const Rect& r, int index, int beats) {
    beats = std::max(beats, 1);
    // Cells share the width; a dot is as wide as its cell allows and no
    // higher than the control.
    const int cell = r.Width() / beats;
    const int size = std::max(2, std::min(cell - 2, r.Height() - 2));
    const int used = cell * beats;
    const int left = r.left + (r.Width() - used) / 2 + index * cell + (cell - size) / 2;
    const int top = r.top + (r.Height() - size) / 2;
    return {left, top, left + size, top + size};
}

void BeatIndicator::Render(Dc& target, const Rect& r) const {
    target.SetBkColor(kPanelColour);
    COffscreenDC dc(&target, &r);
    if (!m_bRunning) {
        return;
    }
    const int saved = dc.SaveDC();
    for (int i = 0; i < m_nBeats; ++i) {
        const bool measure = i == 0;
        COLORREF colour = 0;
        if (i == m_nLit) {
            colour = measure ? kMeasureLit : kOtherLit;
        } else {
            colour = measure ? kMeasureDim : kOtherDim;
        }
        const Rect dot = DotRect(r, i, m_nBeats);
        dc.SelectObject(Pen(PS_SOLID, 1, colour));
        dc.SelectObject(Brush(colour));
        dc.Ellipse(dot.left, dot.top, dot.right, dot.bottom);
    }
    dc.RestoreDC(saved);
}

void BeatIndicator::paintEvent(QPaintEvent* event) {
    Dc dc(this, event->region());
    Render(dc, Rect::FromQRect(rect()));
}

} // namespace orv
