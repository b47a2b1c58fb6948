#pragma once

#include <chrono>
#include <functional>

namespace orv {

// Called on the timer's own thread at each tick with the timer's id and the
// moment the tick was due (start + n x period).
using TimerCallback = std::function<void(unsigned id, std::chrono::steady_clock::time_point due)>;

constexpr unsigned kMaxTimerPeriodMs = 60U * 60U * 1000U;

// Starts a periodic timer: the n-th tick is due at start + n x period, so
// the ticks do not drift whatever the callback costs; ticks missed while the
// callback or the machine was late are skipped, not bunched. Returns the
// timer's id (never 0), or 0 when the period is refused (0, or above one
// hour) or no thread could be started. Any thread.
unsigned TimeSetEvent(unsigned periodMs, TimerCallback callback);

// Stops a timer. From any other thread it waits for a callback in progress
// and no callback runs after it returns; from within the timer's own
// callback it returns at once and the timer ends when the callback does.
// False for an unknown id. Any thread.
bool TimeKillEvent(unsigned id);

} // namespace orv
