#include "SoundPlayer.h"

#include "AudioOutput.h"
#include "AudioRing.h"

#include <QByteArray>
#include <QFile>
#include <pthread.h>

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 44100;
constexpr unsigned kChannels = 2;
// Above the ~150 ms the sound server keeps queued for the stream, with room
// for the writer's jitter.
constexpr std::chrono::milliseconds kLatency{250};
// Longer sounds are cut here rather than filling memory.
constexpr sf_count_t kMaxSeconds = 60;
constexpr sf_count_t kMaxRawSamples = sf_count_t{8} * 1024 * 1024;
// The stream closes after this long with nothing to play and no hold.
constexpr auto kIdleClose = std::chrono::seconds(5);
constexpr auto kRetryOpen = std::chrono::seconds(1);
// How fast the sample-clock estimate may fall behind: covers an output
// device running this much faster than the steady clock.
constexpr double kDriftAllowance = 200e-6;

// Interleaved stereo float at the stream's rate; never changes once built.
struct Sound {
    std::vector<float> frames;
    [[nodiscard]] size_t FrameCount() const { return frames.size() / kChannels; }
};

struct FileStamp {
    long long mtimeNs = 0;
    long long size = -1;
    unsigned long long inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const Sound> sound; // null: not a sound
};

// libsndfile reads a resource held in memory through these.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) {
    return static_cast<MemoryFile*>(user)->bytes.size();
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = f->pos;
    } else if (whence == SEEK_END) {
        base = f->bytes.size();
    }
    const sf_count_t to = base + offset;
    if (to < 0 || to > f->bytes.size()) {
        return -1;
    }
    f->pos = to;
    return f->pos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t n = std::max<sf_count_t>(
        0, std::min<sf_count_t>(count, static_cast<sf_count_t>(f->bytes.size()) - f->pos));
    std::memcpy(ptr, f->bytes.constData() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}
sf_count_t MemWrite(const void* /*ptr*/, sf_count_t /*count*/, void* /*user*/) {
    return 0;
}
sf_count_t MemTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

// Reads an open file whole and brings it to the stream's rate and channels.
std::shared_ptr<const Sound> DecodeOpen(SNDFILE* file, const SF_INFO& info) {
    if (file == nullptr) {
        return nullptr;
    }
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, &sf_close);
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 ||
        info.samplerate > 768000 || info.frames < 1) {
        return nullptr;
    }
    // A header may claim any length, rate and channel count: what is read is
    // bounded by time and by memory (32 MB of samples) whatever it says.
    const sf_count_t limit = std::min(kMaxSeconds * static_cast<sf_count_t>(info.samplerate),
                                      kMaxRawSamples / info.channels);
    const sf_count_t wanted = std::min(info.frames, limit);
    std::vector<float> raw(static_cast<size_t>(wanted) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, raw.data(), wanted);
    if (got < 1) {
        return nullptr;
    }
    const auto frames = static_cast<size_t>(got);
    const auto ch = static_cast<size_t>(info.channels);
    std::vector<float> stereo(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
        const float left = raw[i * ch];
        const float right = ch > 1 ? raw[i * ch + 1] : left;
        stereo[2 * i] = left;
        stereo[2 * i + 1] = right;
    }
    auto sound = std::make_shared<Sound>();
    if (static_cast<unsigned>(info.samplerate) == kRate) {
        sound->frames = std::move(stereo);
        return sound;
    }
    const double ratio = static_cast<double>(kRate) / info.samplerate;
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)) *
                               kChannels +
                           kChannels * 16);
    SRC_DATA data{};
    data.data_in = stereo.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size() / kChannels);
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, static_cast<int>(kChannels)) != 0 ||
        data.output_frames_gen < 1) {
        return nullptr;
    }
    out.resize(static_cast<size_t>(data.output_frames_gen) * kChannels);
    sound->frames = std::move(out);
    return sound;
}

std::shared_ptr<const Sound> DecodeFile(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    return DecodeOpen(file, info);
}

std::shared_ptr<const Sound> DecodeResource(const QString& path) {
    QFile qf(path);
    if (!qf.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    MemoryFile mem;
    mem.bytes = qf.readAll();
    SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
    return DecodeOpen(file, info);
}

// The program's own default sound: a short soft beep, 880 Hz for 150 ms.
std::shared_ptr<const Sound> MakeDefaultSound() {
    auto sound = std::make_shared<Sound>();
    const size_t frames = kRate * 150 / 1000;
    const size_t ramp = kRate * 5 / 1000;
    sound->frames.resize(frames * kChannels);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < frames; ++i) {
        double gain = 0.5;
        if (i < ramp) {
            gain *= static_cast<double>(i) / ramp;
        } else if (frames - i < ramp) {
            gain *= static_cast<double>(frames - i) / ramp;
        }
        const auto v = static_cast<float>(gain * std::sin(2.0 * pi * 880.0 * i / kRate));
        sound->frames[2 * i] = v;
        sound->frames[2 * i + 1] = v;
    }
    return sound;
}

bool StampOf(const QString& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    stamp.mtimeNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    stamp.size = static_cast<long long>(st.st_size);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

// A request handed to the audio thread.
struct Command {
    const Sound* sound = nullptr; // null: stop
    double due = -1.0;            // stream seconds; negative: at once
    unsigned long long seq = 0;
};

class Player final : private AudioRenderer {
public:
    Player() : m_default(MakeDefaultSound()) {}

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
            m_inUse.emplace(sound.get(), sound); // kept until the stream closes
            double due = -1.0;
            if (timed) {
                due = std::chrono::duration<double>(when + kLatency - m_epoch).count();
            }
            seq = ++m_seq;
            if (!m_commands.Push(Command{sound.get(), due, seq})) {
                return false;
            }
            m_lastRequest = Clock::now();
        }
        if ((flags & SND_ASYNC) == 0) {
            WaitFinished(seq, sound->FrameCount());
        }
        return true;
    }

    void Stop() {
        std::lock_guard lock(m_control);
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
        OpenLocked();
    }

    void Release() {
        std::lock_guard lock(m_control);
        --m_holds;
        m_lastRequest = Clock::now();
    }

    SoundPlayerStats Stats() const {
        SoundPlayerStats s;
        s.decodes = m_decodes.load();
        s.defaults = m_defaults.load();
        s.late = m_late.load();
        s.streamOpens = m_opens.load();
        return s;
    }

private:
    // The decoded sound for a name, from the cache while the file is unchanged.
    std::shared_ptr<const Sound> Find(const QString& name, unsigned flags) {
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
        std::shared_ptr<const Sound> sound = resource ? DecodeResource(name) : DecodeFile(name);
        m_decodes.fetch_add(1);
        std::lock_guard lock(m_cacheMutex);
        // The key shares no buffer with the caller's string, which another
        // thread owns.
        m_cache.insert_or_assign(QString(name.constData(), name.size()), CacheEntry{stamp, sound});
        return sound;
    }

    bool OpenLocked() {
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
        m_epoch = Clock::now();
        m_written = 0;
        m_anchor = -1e300;
        m_lastAnchorUpdate = 0.0;
        m_current = nullptr;
        m_pendingCount = 0;
        m_idle.store(true);
        std::string error;
        m_stream = AudioOutputStream::Open(format, this, &error);
        if (!m_stream) {
            m_openFailed = true;
            m_lastOpenFailure = Clock::now();
            return false;
        }
        m_openFailed = false;
        m_opens.fetch_add(1);
        m_lastRequest = Clock::now();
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
        m_current = nullptr;
        m_pendingCount = 0;
        m_inUse.clear();
        m_finishedSeq.store(m_seq);
        m_idle.store(true);
    }

    void Housekeep() {
        std::unique_lock lock(m_control);
        while (!m_quit) {
            m_wake.wait_for(lock, std::chrono::milliseconds(250));
            if (!m_stream) {
                continue;
            }
            const bool idle = m_idle.load() && m_commands.Empty();
            if (m_stream->Failed() ||
                (m_holds == 0 && idle && Clock::now() - m_lastRequest > kIdleClose)) {
                CloseLocked();
            }
        }
    }

    void WaitFinished(unsigned long long seq, size_t frames) {
        const auto until = Clock::now() + kLatency + std::chrono::seconds(2) +
                           std::chrono::milliseconds(frames * 1000 / kRate);
        while (m_finishedSeq.load() < seq && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Audio thread from here on.
    void Render(void* out, unsigned frames) noexcept override {
        auto* dst = static_cast<float*>(out);
        const double now = std::chrono::duration<double>(Clock::now() - m_epoch).count();
        // Frame W cannot have been played before this callback asked for it,
        // so the stream's frame 0 played no earlier than now - W/rate. The
        // latest such bound, let slip by the drift allowance, anchors frames
        // to steady time.
        const double bound = now - static_cast<double>(m_written) / kRate;
        const double slipped = m_anchor - (now - m_lastAnchorUpdate) * kDriftAllowance;
        m_anchor = std::max(bound, slipped);
        m_lastAnchorUpdate = now;

        while (auto cmd = m_commands.Pop()) {
            Insert(*cmd);
        }

        unsigned pos = 0;
        for (;;) {
            unsigned until = frames;
            bool starts = false;
            if (m_pendingCount > 0) {
                const Command& next = m_pending[0];
                long long offset = pos;
                if (next.due >= 0.0) {
                    const double at = std::round((next.due - m_anchor) * kRate);
                    const double earliest = static_cast<double>(m_written) + pos;
                    if (at < earliest) {
                        m_late.fetch_add(1, std::memory_order_relaxed);
                    } else {
                        offset = static_cast<long long>(at - static_cast<double>(m_written));
                    }
                }
                if (offset < static_cast<long long>(frames)) {
                    until = static_cast<unsigned>(offset);
                    starts = true;
                }
            }
            RenderCurrent(dst, pos, until);
            pos = until;
            if (!starts) {
                break;
            }
            StartNext();
        }
        m_written += frames;
        m_idle.store(m_current == nullptr && m_pendingCount == 0);
    }

    void RenderCurrent(float* dst, unsigned from, unsigned to) noexcept {
        for (unsigned i = from; i < to; ++i) {
            if (m_current != nullptr && m_currentPos < m_current->FrameCount()) {
                dst[2 * i] = m_current->frames[2 * m_currentPos];
                dst[2 * i + 1] = m_current->frames[2 * m_currentPos + 1];
                ++m_currentPos;
                if (m_currentPos == m_current->FrameCount()) {
                    m_current = nullptr;
                    m_finishedSeq.store(m_currentSeq);
                }
            } else {
                dst[2 * i] = 0.0f;
                dst[2 * i + 1] = 0.0f;
            }
        }
    }

    // A new sound cuts off the one playing.
    void StartNext() noexcept {
        if (m_current != nullptr) {
            m_finishedSeq.store(m_currentSeq);
        }
        const Command next = m_pending[0];
        std::move(m_pending.begin() + 1, m_pending.begin() + m_pendingCount, m_pending.begin());
        --m_pendingCount;
        m_current = next.sound;
        m_currentPos = 0;
        m_currentSeq = next.seq;
        if (m_current == nullptr) {
            m_finishedSeq.store(next.seq);
        }
    }

    // Requests wait ordered by their moment; those for "at once" go first.
    void Insert(const Command& cmd) noexcept {
        if (m_pendingCount == m_pending.size()) {
            m_late.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        size_t i = m_pendingCount;
        while (i > 0 && m_pending[i - 1].due > cmd.due) {
            m_pending[i] = m_pending[i - 1];
            --i;
        }
        m_pending[i] = cmd;
        ++m_pendingCount;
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
    std::atomic<unsigned long long> m_finishedSeq{0};
    std::atomic<bool> m_idle{true};
    std::atomic<unsigned> m_decodes{0};
    std::atomic<unsigned> m_defaults{0};
    std::atomic<unsigned> m_late{0};
    std::atomic<unsigned> m_opens{0};

    // Audio thread only (reset by the owner while no stream runs).
    unsigned long long m_written = 0;
    double m_anchor = 0.0;
    double m_lastAnchorUpdate = 0.0;
    std::array<Command, 32> m_pending{};
    size_t m_pendingCount = 0;
    const Sound* m_current = nullptr;
    size_t m_currentPos = 0;
    unsigned long long m_currentSeq = 0;
};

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

long long DecodeSoundFile(const QString& path) {
    const std::shared_ptr<const Sound> sound = DecodeFile(path);
    return sound ? static_cast<long long>(sound->frames.size() / kChannels) : -1;
}

} // namespace orv
