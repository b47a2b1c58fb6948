/*
 * Plays blocks of PCM that the owner writes, using three threads. The owner's Write lists a block
 * in m_inFlight and pushes it onto m_pending. The audio thread's Render copies whole frames from
 * that ring into the stream and moves each finished block to m_played. The pump thread wakes on
 * m_wake or every 20 ms, notices a failed stream, and delivers played blocks, then blocks taken
 * back by Reset or loss. Delivering a block clears it from m_inFlight, sets done, lowers m_queued
 * and makes the done call. WaveOutOpen uses a test factory when one is set, and the real device
 * otherwise.
 */
#include "WaveOut.h"

#include "AudioOutput.h"
#include "AudioRing.h"
#include "Log.h"
#include "TestHook.h"

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace orv {

namespace {

// Write refuses a block once this many are written and not yet delivered, which bounds what
// m_pending, m_played and m_current hold together.
constexpr std::size_t kMaxQueued = 64;

// Stays empty unless SetWaveOutFactoryForTest has stored a factory.
TestHookSlot<WaveOutFactory> g_factory;

// The callback only copies queued blocks into the stream and hands finished
// ones to the pump thread, which makes the done calls.
class RtWaveOut final : public IWaveOutDevice, private AudioRenderer {
public:
    // The semaphore is shared only within this process and starts at zero, so the pump's first
    // wait ends by timeout unless something posts.
    RtWaveOut(const AudioFormat& format, WaveOutDone done)
        : m_format(format), m_done(std::move(done)) {
        sem_init(&m_wake, 0, 0);
    }

    // Reset hands every queued block to the pump, and StopPump waits until the pump has delivered
    // them and then joins it. The stream goes next so no Render runs afterwards. The semaphore
    // goes last because both Render and the pump post to it.
    ~RtWaveOut() override {
        Reset();
        StopPump();
        m_stream.reset();
        sem_destroy(&m_wake);
    }

    RtWaveOut(const RtWaveOut&) = delete;
    RtWaveOut& operator=(const RtWaveOut&) = delete;

    // The pump is started only once a stream exists, because it reads m_stream; after a failed
    // open, StopPump finds no thread to join.
    int Open() {
        AudioStreamFormat f;
        f.channels = static_cast<unsigned>(m_format.channels);
        f.sampleRate = static_cast<unsigned>(m_format.sampleRate);
        f.bufferFrames = 512;
        // The stream logs and keeps its reason for failing.
        m_stream = AudioOutputStream::Open(f, this, nullptr);
        if (!m_stream) {
            return kAudioNoDriver;
        }
        m_pump = std::thread([this] { Pump(); });
        pthread_setname_np(m_pump.native_handle(), "orv-waveout");
        return kAudioOk;
    }

    // Only sets the flag; a null block of 0 bytes is allowed, and Render finishes it at once
    // because it copies nothing.
    int Prepare(WaveBlock& block) override {
        if (block.data == nullptr && block.bytes > 0) {
            return kAudioInvalidParam;
        }
        block.prepared = true;
        return kAudioOk;
    }

    int Unprepare(WaveBlock& block) override {
        // The acquire load pairs with Deliver's release store. Deliver removes the block from
        // m_inFlight before setting done.
        if (block.prepared && !block.done.load(std::memory_order_acquire) && IsQueued(block)) {
            return kAudioStillPlaying;
        }
        block.prepared = false;
        return kAudioOk;
    }

    // The block is counted and listed in m_inFlight before Render can see it, so Deliver always
    // finds the count and entry it undoes.
    int Write(WaveBlock& block) override {
        if (!block.prepared) {
            return kAudioUnprepared;
        }
        std::lock_guard lock(m_control);
        if (m_lost) {
            return kAudioDeviceLost;
        }
        // The count drops only when the pump delivers, so a block that has already played still
        // counts until then.
        if (m_queued.load() >= kMaxQueued) {
            return kAudioQueueFull;
        }
        block.done.store(false, std::memory_order_relaxed);
        m_queued.fetch_add(1);
        {
            std::lock_guard returnLock(m_returnMutex);
            m_inFlight.push_back(&block);
        }
        m_pending.Push(&block);
        // After a Reset, the server's leftovers are dropped with Abort before the restart. The
        // result of Start is kept, so a failed start is tried again on the next Write.
        if (!m_running) {
            if (m_flushPending) {
                m_stream->Abort();
                m_flushPending = false;
            }
            m_running = m_stream->Start();
        }
        return kAudioOk;
    }

    int Reset() override {
        std::lock_guard lock(m_control);
        if (!m_stream) {
            return kAudioOk;
        }
        // Blocks go back at once. Flushing what the server holds waits for
        // the write in progress, so it is left to the next Write, or to the
        // stream's background end when Close follows, as it usually does.
        m_stream->Silence();
        TakeBackAll();
        m_running = false;
        m_flushPending = true;
        return kAudioOk;
    }

    // Blocks taken back by Reset still count until the pump delivers them. Once StopPump has
    // joined the pump, no done call can follow.
    int Close() override {
        if (m_queued.load() > 0) {
            return kAudioStillPlaying;
        }
        StopPump();
        std::lock_guard lock(m_control);
        m_stream.reset();
        return kAudioOk;
    }

    [[nodiscard]] unsigned Queued() const override {
        return static_cast<unsigned>(m_queued.load());
    }

    [[nodiscard]] std::string LastError() const override {
        // Taken under m_control because Close and the destructor reset m_stream.
        std::lock_guard lock(m_control);
        return m_stream ? m_stream->LastError() : std::string();
    }

private:
    // Audio thread.
    void Render(void* out, unsigned frames) noexcept override {
        auto* dst = static_cast<char*>(out);
        const auto frameBytes = static_cast<std::size_t>(m_format.BlockAlign());
        // For example, with a 4-byte frame, 512 frames need 2048 bytes; a 1001-byte block then
        // counts as 1000 bytes.
        std::size_t need = static_cast<std::size_t>(frames) * frameBytes;
        while (need > 0) {
            if (m_current == nullptr) {
                auto next = m_pending.Pop();
                if (!next) {
                    break;
                }
                m_current = *next;
                m_offset = 0;
                // Whole samples only: a trailing partial frame never plays.
                m_currentBytes = m_current->bytes / frameBytes * frameBytes;
            }
            // n is 0 for an empty block, which is still finished and passed on below.
            const std::size_t n = std::min(need, m_currentBytes - m_offset);
            if (n > 0) {
                std::memcpy(dst, m_current->data + m_offset, n);
            }
            dst += n;
            need -= n;
            m_offset += n;
            if (m_offset >= m_currentBytes) {
                m_played.Push(m_current);
                m_current = nullptr;
                // Wakes the pump at once rather than at its next 20 ms timeout.
                sem_post(&m_wake);
            }
        }
        if (need > 0) {
            // With no block left, the rest of the buffer is silence.
            std::memset(dst, 0, need);
        }
    }

    // Caller holds m_control and the stream is stopped, so no Render runs.
    void TakeBackAll() {
        std::lock_guard lock(m_returnMutex);
        // The half-played block goes back before the pending ones, so blocks come back in written
        // order.
        if (m_current != nullptr) {
            m_returned.push_back(m_current);
            m_current = nullptr;
        }
        while (auto b = m_pending.Pop()) {
            m_returned.push_back(*b);
        }
        sem_post(&m_wake);
    }

    bool IsQueued(const WaveBlock& block) {
        std::lock_guard lock(m_returnMutex);
        for (const WaveBlock* b : m_inFlight) {
            if (b == &block) {
                return true;
            }
        }
        return false;
    }

    // sem_timedwait takes an absolute CLOCK_REALTIME deadline. For example, a tv_nsec of
    // 990,000,000 plus 20,000,000 becomes 10,000,000 with one second carried. An interrupted wait
    // is retried; a timeout and a post both fall through.
    void Pump() {
        while (!m_stopPump.load()) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 20'000'000;
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_nsec -= 1'000'000'000;
                until.tv_sec += 1;
            }
            while (sem_timedwait(&m_wake, &until) == -1 && errno == EINTR) {
            }
            if (m_stream && m_stream->Failed()) {
                std::lock_guard lock(m_control);
                // Only the first failure is handled; from then on, Write answers kAudioDeviceLost.
                if (!m_lost) {
                    qCWarning(lcAudio, "playback lost: %s", m_stream->LastError().c_str());
                    m_lost = true;
                    m_stream->Abort();
                    m_running = false;
                    TakeBackAll();
                }
            }
            // Played blocks were queued before anything Reset took back.
            while (auto b = m_played.Pop()) {
                Deliver(*b);
            }
            for (;;) {
                WaveBlock* b = nullptr;
                {
                    // The lock is dropped before Deliver, which takes m_returnMutex itself and
                    // runs the owner's done call.
                    std::lock_guard lock(m_returnMutex);
                    if (m_returned.empty()) {
                        break;
                    }
                    b = m_returned.front();
                    m_returned.pop_front();
                }
                Deliver(b);
            }
        }
    }

    void Deliver(WaveBlock* block) {
        {
            std::lock_guard lock(m_returnMutex);
            for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
                if (*it == block) {
                    m_inFlight.erase(it);
                    break;
                }
            }
        }
        // The release store makes the removal from m_inFlight visible to Unprepare's acquire load.
        block->done.store(true, std::memory_order_release);
        m_queued.fetch_sub(1);
        if (m_done) {
            m_done(block);
        }
    }

    void StopPump() {
        if (m_pump.joinable()) {
            // Blocks the pump still holds must be handed back before it ends.
            while (m_queued.load() > 0 && m_pump.get_id() != std::this_thread::get_id()) {
                sem_post(&m_wake);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The flag is set before the last post, so the woken pump sees it and leaves its loop.
            m_stopPump.store(true);
            sem_post(&m_wake);
            m_pump.join();
        }
    }

    AudioFormat m_format;
    WaveOutDone m_done;
    std::unique_ptr<AudioOutputStream> m_stream;
    mutable std::mutex m_control;
    // Starts true, so Write calls Start only after a Reset has cleared it.
    bool m_running = true;
    bool m_flushPending = false; // a Reset's leftovers are still at the server
    bool m_lost = false;
    // Counts blocks from Write until Deliver. It is atomic because Queued may be read from any
    // thread.
    std::atomic<std::size_t> m_queued{0};

    AudioRing<WaveBlock*, kMaxQueued> m_pending; // owner -> audio thread
    AudioRing<WaveBlock*, kMaxQueued> m_played;  // audio thread -> pump
    // Together with the next two fields, used only by Render and by TakeBackAll while no Render
    // runs.
    WaveBlock* m_current = nullptr;              // audio thread
    std::size_t m_offset = 0;
    std::size_t m_currentBytes = 0;

    std::mutex m_returnMutex;
    // Blocks taken back by Reset or loss, waiting for the pump to deliver them.
    std::deque<WaveBlock*> m_returned;
    // Every block written and not yet delivered, in written order; Unprepare searches it.
    std::deque<WaveBlock*> m_inFlight;
    sem_t m_wake{};
    std::atomic<bool> m_stopPump{false};
    std::thread m_pump;
};

} // namespace

// The device is emptied first and set only on kAudioOk, so any failure leaves it empty and
// destroys the half-made RtWaveOut here.
int OpenRtWaveOut(std::unique_ptr<IWaveOutDevice>& device, const AudioFormat& format,
                  WaveOutDone done) {
    device.reset();
    if (format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2 ||
        format.sampleRate < 1000 || format.sampleRate > 192000) {
        qCWarning(lcAudio, "playback open refused: %d channels, %d Hz, %d bits", format.channels,
                  format.sampleRate, format.bitsPerSample);
        SetLastAudioError("only 16-bit PCM of 1 or 2 channels can be played");
        return kAudioBadFormat;
    }
    auto wave = std::make_unique<RtWaveOut>(format, std::move(done));
    const int rc = wave->Open();
    if (rc == kAudioOk) {
        device = std::move(wave);
    }
    return rc;
}

int WaveOutOpen(std::unique_ptr<IWaveOutDevice>& device, const AudioFormat& format,
                WaveOutDone done) {
    device.reset();
    // Cleared first, so a failure's reason is not mistaken for an earlier one.
    SetLastAudioError({});
    if (const WaveOutFactory factory = g_factory.Get()) {
        return factory(device, format, std::move(done));
    }
    return OpenRtWaveOut(device, format, std::move(done));
}

void SetWaveOutFactoryForTest(WaveOutFactory factory) {
    g_factory.Set(std::move(factory));
}

} // namespace orv
