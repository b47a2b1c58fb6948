/*
 * Runs the metronome. Start arms a periodic timer whose static TimerProc reads the owner's beats
 * per measure and sound paths, works out the beat with StepBeat, plays the chosen sound at the due
 * moment and reports the beat. The beat count and the owner are static atomics shared by the
 * user-interface thread and the timer callback. MetronomeShared guards the sound paths and the
 * listener with separate mutexes.
 */
#include "MetronomeThread.h"

#include "BeatStep.h"

#include "platform/PeriodicTimer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv {

std::atomic<int> CMetronomeThread::s_nBeat{0};
std::atomic<MetronomeShared*> CMetronomeThread::s_pOwner{nullptr};

namespace {
// A copy that shares no buffer with the original: the two threads then never
// touch one string's reference count.
QString Unshared(const QString& s) {
    // Building from the raw characters and size gives the copy a buffer of its own instead of
    // sharing the original's.
    return QString(s.constData(), s.size());
}
} // namespace

void MetronomeShared::SetSounds(const QString& measure, const QString& other) {
    // The copies are made before locking, so no allocation happens under the mutex. After the
    // swaps the old strings sit in m and o and are freed once the lock is released.
    QString m = Unshared(measure);
    QString o = Unshared(other);
    std::lock_guard lock(m_mutex);
    m_strMeasureSound.swap(m);
    m_strOtherSound.swap(o);
}

void MetronomeShared::Sounds(QString& measure, QString& other) const {
    std::lock_guard lock(m_mutex);
    measure = Unshared(m_strMeasureSound);
    other = Unshared(m_strOtherSound);
}

void MetronomeShared::SetBeatListener(BeatListener listener) {
    std::lock_guard lock(m_listenerMutex);
    m_listener = std::move(listener);
}

void MetronomeShared::NotifyBeat(int position, int beats,
                                 std::chrono::steady_clock::time_point heard) const {
    std::lock_guard lock(m_listenerMutex);
    // The call runs while the mutex is held, which is why SetBeatListener returns only when no
    // report is in progress.
    if (m_listener) {
        m_listener(position, beats, heard);
    }
}

int MetronomePeriodMs(int tempo, int denominator) {
    if (tempo <= 0 || denominator <= 0) {
        return 0;
    }
    // Tempo 120 with denominator 8 gives q = 500 and 500 / 2 = 250 ms; with denominator 4 the
    // divisor is 1, so q is the period.
    const int q = 60000 / tempo;
    return static_cast<int>(q / (denominator * 0.25));
}

CMetronomeThread::~CMetronomeThread() {
    // Stopping first means no timer callback runs while the members are released.
    Stop();
    m_thread.reset();
}

void CMetronomeThread::CreateThread() {
    if (m_thread) {
        return;
    }
    m_thread = std::make_unique<WorkerThread>("orv-metronome");
    m_thread->Post([this] {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // SCHED_FIFO needs the privilege; when it is granted, the policy is recorded and the
        // fallback is skipped.
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
            m_threadPolicy.store(SCHED_FIFO);
            return;
        }
        // Without the privilege, the least nice level we are allowed.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
        m_threadPolicy.store(SCHED_OTHER);
    });
}

void CMetronomeThread::Start(int tempo, int denominator, MetronomeShared* owner) {
    // Start is also a restart: the old timer is killed, and the count is reset to 0, so the first
    // beat gets position 0 and is a measure beat.
    s_pOwner.store(owner);
    KillTimer();
    s_nBeat.store(0);
    const int period = MetronomePeriodMs(tempo, denominator);
    // With no period or no owner, no timer is armed and the stream hold is released, which leaves
    // the metronome stopped.
    if (period <= 0 || owner == nullptr) {
        m_hold.reset();
        return;
    }
    if (!m_hold) {
        // The stream stays open while the beats run, so they keep their spacing.
        m_hold = std::make_unique<SoundPlayerHold>();
    }
    m_uTimerID.store(TimeSetEvent(static_cast<unsigned>(period), &CMetronomeThread::TimerProc));
    // An id of 0 means the timer was not set, so the stream is not kept open.
    if (m_uTimerID.load() == 0) {
        m_hold.reset();
    }
}

void CMetronomeThread::Stop() {
    KillTimer();
    m_hold.reset();
}

void CMetronomeThread::KillTimer() {
    // The exchange clears the id and takes the old one in one step, so a second call finds 0 and
    // kills nothing.
    const unsigned id = m_uTimerID.exchange(0);
    if (id != 0) {
        TimeKillEvent(id);
    }
}

void CMetronomeThread::TimerProc(unsigned /*id*/, std::chrono::steady_clock::time_point due) {
    MetronomeShared* owner = s_pOwner.load();
    if (owner == nullptr) {
        return;
    }
    // The beats per measure are read once per beat, so a change made between beats applies from
    // the next beat.
    const int n = owner->m_nMetroN.load();
    QString measure;
    QString other;
    owner->Sounds(measure, other);
    const BeatStep step = StepBeat(
        s_nBeat.load(), n, due,
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(SoundPlayerLatency()));
    PlaySoundAt(step.measure ? measure : other, SND_ASYNC | SND_FILENAME, step.playAt);
    s_nBeat.store(step.nextCount);
    owner->NotifyBeat(step.position, step.beats, step.heard);
}

} // namespace orv
