/*
 * Plays short sound files through one shared output stream. A single process-wide Player decodes
 * each file once and caches it by name and file stamp, then passes each play request as a command
 * through a fixed ring to the audio thread, where SoundSchedule mixes it in. The stream opens on
 * the first request or hold. A housekeeping thread closes it after five idle seconds with no hold,
 * or as soon as it fails. m_control guards the stream, holds and sequence numbers, and m_inUse
 * keeps every queued sound alive until the stream closes.
 */
#include "SoundPlayer.h"

#include "AudioOutput.h"
#include "AudioRing.h"
#include "PlayableSound.h"
#include "SoundSchedule.h"

#include <QFile>
#include <pthread.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = PlayableSound::kRate;
constexpr unsigned kChannels = PlayableSound::kChannels;
// Above the ~150 ms the sound server keeps queued for the stream, with room
// for the writer's jitter.
constexpr std::chrono::milliseconds kLatency{250};
// The stream closes after this long with nothing to play and no hold.
constexpr auto kIdleClose = std::chrono::seconds(5);
// After a failed open, requests within this second fail at once instead of asking the server
// again.
constexpr auto kRetryOpen = std::chrono::seconds(1);
// How fast the sample-clock estimate may fall behind: covers an output
// device running this much faster than the steady clock.
constexpr double kDriftAllowance = 200e-6;

using Sound = PlayableSound;

// Tells two versions of a file apart: a change in nanosecond modification time, size or inode
// makes a cached decode stale. Resources are never stamped, so their default stamp always matches
// and they decode once.
struct FileStamp {
    long long mtimeNs = 0;
    long long size = -1;
    unsigned long long inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// A failed decode is cached as a null sound, so an unchanged file that is not a sound is not
// decoded again.
struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const Sound> sound; // null: not a sound
};

// Returns false when stat fails, as for a missing file. Find then reports no sound, and Play falls
// back to the default sound unless SND_NODEFAULT is set.
bool StampOf(const QString& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    // Seconds and nanoseconds joined into one count, e.g. 2 s and 500 ns give 2000000500.
    stamp.mtimeNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    stamp.size = static_cast<long long>(st.st_size);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

using Command = SoundCommand;

class Player final : private AudioRenderer {
public:
    Player() : m_default(MakeDefaultSound()), m_schedule(kRate, kDriftAllowance) {}

    // m_quit is set under m_control so the housekeeper sees it when woken. The thread is joined
    // before the final close so only one party closes the stream.
    ~Player() override {
        {
            std::lock_guard lock(m_control);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_housekeeper.joinable()) {
            m_housekeeper.join();
        }
        std::lock_guard lock(m_control);
        CloseLocked();
    }

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Play(const QString& name, unsigned flags, bool timed, Clock::time_point when) {
        // An empty name queues a command with no sound, and only while a stream exists. It never
        // opens a stream and always succeeds.
        if (name.isEmpty()) {
            std::lock_guard lock(m_control);
            if (m_stream) {
                m_commands.Push(Command{nullptr, -1.0, ++m_seq});
            }
            return true;
        }
        std::shared_ptr<const Sound> sound = Find(name, flags);
        if (!sound) {
            if ((flags & SND_NODEFAULT) != 0) {
                return false;
            }
            sound = m_default;
            m_defaults.fetch_add(1);
        }
        unsigned long long seq = 0;
        {
            std::lock_guard lock(m_control);
            if (!OpenLocked()) {
                return false;
            }
            // One shared_ptr per raw pointer handed to the audio thread, so a sound played many
            // times is kept once.
            m_inUse.emplace(sound.get(), sound); // kept until the stream closes
            double due = -1.0;
            if (timed) {
                // Due is in seconds since m_epoch, pushed kLatency later so the start survives the
                // queue. For example, when = epoch + 1 s gives due 1.25. Untimed requests keep -1.
                due = std::chrono::duration<double>(when + kLatency - m_epoch).count();
            }
            seq = ++m_seq;
            // Push fails when all 64 ring slots are taken; the request is then dropped and
            // reported as failed.
            if (!m_commands.Push(Command{sound.get(), due, seq})) {
                return false;
            }
            m_lastRequest = Clock::now();
        }
        // Without SND_ASYNC the caller blocks until this sequence number is finished or a deadline
        // passes.
        if ((flags & SND_ASYNC) == 0) {
            WaitFinished(seq, sound->FrameCount());
        }
        return true;
    }

    void Stop() {
        std::lock_guard lock(m_control);
        // Under a hold the stream stays open and only an empty command is queued; otherwise the
        // stream closes.
        if (m_holds > 0) {
            if (m_stream) {
                m_commands.Push(Command{nullptr, -1.0, ++m_seq});
            }
            return;
        }
        CloseLocked();
    }

    void Hold() {
        std::lock_guard lock(m_control);
        ++m_holds;
        // Opens the stream ahead of time so later plays find it ready. A failed open is ignored
        // here and retried by the next Play.
        OpenLocked();
    }

    void Release() {
        std::lock_guard lock(m_control);
        --m_holds;
        // Restarts the idle clock so the five-second close counts from the last release.
        m_lastRequest = Clock::now();
    }

    SoundPlayerStats Stats() const {
        SoundPlayerStats s;
        s.decodes = m_decodes.load();
        s.defaults = m_defaults.load();
        s.late = m_schedule.Late();
        s.streamOpens = m_opens.load();
        return s;
    }

private:
    // The decoded sound for a name, from the cache while the file is unchanged.
    std::shared_ptr<const Sound> Find(const QString& name, unsigned flags) {
        // Resources are named by the flag bits or a ":/" prefix, and skip the file stamp.
        const bool resource =
            (flags & SND_RESOURCE) == SND_RESOURCE || name.startsWith(QLatin1String(":/"));
        FileStamp stamp;
        if (!resource && !StampOf(name, stamp)) {
            return nullptr;
        }
        {
            std::lock_guard lock(m_cacheMutex);
            auto it = m_cache.find(name);
            if (it != m_cache.end() && it->second.stamp == stamp) {
                return it->second.sound;
            }
        }
        // Decoded outside the locks: a slow disk holds up nobody else.
        std::shared_ptr<const Sound> sound =
            resource ? DecodePlayableResource(name) : DecodePlayableFile(name);
        m_decodes.fetch_add(1);
        std::lock_guard lock(m_cacheMutex);
        // The key shares no buffer with the caller's string, which another
        // thread owns.
        m_cache.insert_or_assign(QString(name.constData(), name.size()), CacheEntry{stamp, sound});
        return sound;
    }

    bool OpenLocked() {
        // A failed stream is dropped first so a fresh one can be opened.
        if (m_stream && m_stream->Failed()) {
            CloseLocked();
        }
        if (m_stream) {
            return true;
        }
        // A server that is not there is not asked again at every beat.
        if (m_openFailed && Clock::now() - m_lastOpenFailure < kRetryOpen) {
            return false;
        }
        AudioStreamFormat format;
        format.channels = kChannels;
        format.sampleRate = kRate;
        format.float32 = true;
        format.bufferFrames = 512;
        // Epoch and schedule restart together, so due times and the audio thread's clock share
        // zero.
        m_epoch = Clock::now();
        m_schedule.Reset();
        m_idle.store(true);
        // The reason is logged and kept by the stream's open.
        m_stream = AudioOutputStream::Open(format, this, nullptr);
        if (!m_stream) {
            m_openFailed = true;
            m_lastOpenFailure = Clock::now();
            return false;
        }
        m_openFailed = false;
        m_opens.fetch_add(1);
        m_lastRequest = Clock::now();
        // Started on the first successful open and kept until the player is destroyed.
        if (!m_housekeeper.joinable()) {
            m_housekeeper = std::thread([this] { Housekeep(); });
            pthread_setname_np(m_housekeeper.native_handle(), "orv-player");
        }
        return true;
    }

    void CloseLocked() {
        m_stream.reset();
        // No Render runs now: what it referenced may go.
        while (m_commands.Pop()) {
        }
        m_schedule.Reset();
        m_inUse.clear();
        // Marks every sequence issued so far as finished, so blocked WaitFinished callers return.
        m_schedule.SetFinished(m_seq);
        m_idle.store(true);
    }

    void Housekeep() {
        std::unique_lock lock(m_control);
        while (!m_quit) {
            // Wakes every 250 ms, or at once when the destructor notifies.
            m_wake.wait_for(lock, std::chrono::milliseconds(250));
            if (!m_stream) {
                continue;
            }
            // Idle only when the audio thread reported nothing playing and no command is still
            // queued.
            const bool idle = m_idle.load() && m_commands.Empty();
            if (m_stream->Failed() ||
                (m_holds == 0 && idle && Clock::now() - m_lastRequest > kIdleClose)) {
                CloseLocked();
            }
        }
    }

    void WaitFinished(unsigned long long seq, size_t frames) {
        // The deadline is latency plus 2 s plus the sound's length. A sound of kRate frames adds
        // 1000 ms, for at most 3.25 s, polled every 5 ms.
        const auto until = Clock::now() + kLatency + std::chrono::seconds(2) +
                           std::chrono::milliseconds(frames * 1000 / kRate);
        while (m_schedule.FinishedSeq() < seq && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Audio thread.
    void Render(void* out, unsigned frames) noexcept override {
        // Seconds since m_epoch, the same scale as the due times in commands.
        const double now = std::chrono::duration<double>(Clock::now() - m_epoch).count();
        while (auto cmd = m_commands.Pop()) {
            m_schedule.Insert(*cmd);
        }
        m_schedule.Render(now, static_cast<float*>(out), frames);
        // Published for the housekeeper's idle check.
        m_idle.store(m_schedule.Idle());
    }

    const std::shared_ptr<const Sound> m_default;

    std::mutex m_cacheMutex;
    std::map<QString, CacheEntry> m_cache;

    std::mutex m_control;
    std::condition_variable m_wake;
    bool m_quit = false;
    int m_holds = 0;
    std::unique_ptr<AudioOutputStream> m_stream;
    std::map<const Sound*, std::shared_ptr<const Sound>> m_inUse;
    Clock::time_point m_epoch{};
    Clock::time_point m_lastRequest{};
    Clock::time_point m_lastOpenFailure{};
    bool m_openFailed = false;
    unsigned long long m_seq = 0;
    std::thread m_housekeeper;

    AudioRing<Command, 64> m_commands;
    std::atomic<bool> m_idle{true};
    std::atomic<unsigned> m_decodes{0};
    std::atomic<unsigned> m_defaults{0};
    std::atomic<unsigned> m_opens{0};

    // Audio thread while a stream runs; reset by the owner while none does.
    SoundSchedule m_schedule;
};

// Built on first use and shared by every free function below.
Player& ThePlayer() {
    static Player player;
    return player;
}

} // namespace

bool PlaySound(const QString& name, unsigned flags) {
    return ThePlayer().Play(name, flags, false, Clock::now());
}

bool PlaySoundAt(const QString& name, unsigned flags, std::chrono::steady_clock::time_point when) {
    return ThePlayer().Play(name, flags, true, when);
}

// Lets callers subtract the queueing delay when planning timed plays.
std::chrono::milliseconds SoundPlayerLatency() {
    return kLatency;
}

void StopSound() {
    ThePlayer().Stop();
}

SoundPlayerHold::SoundPlayerHold() {
    ThePlayer().Hold();
}

SoundPlayerHold::~SoundPlayerHold() {
    ThePlayer().Release();
}

SoundPlayerStats GetSoundPlayerStats() {
    return ThePlayer().Stats();
}

} // namespace orv
