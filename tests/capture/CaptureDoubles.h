/*
 * Test doubles stand in for the capture device and the mixer; each reads and writes a state struct
 * that the test owns. FakeWaveInScope installs a device factory that, unless openResult refuses,
 * stores the done callback in FakeWaveInState and builds a FakeWaveIn over it. Buffers the owner
 * adds go into the shared queue, and Deliver, Drain, Reset or the pump thread hand them back
 * through that callback. FakeMixerScope does the same for FakeMixer, which answers line and
 * control queries from FakeMixerState's vectors, and EventSink records the capture events posted
 * to it. Both state structs must outlive the scopes and doubles built on them, because those hold
 * references to them.
 */
#pragma once

// Doubles at the platform boundary for what a real sound server cannot be made
// to do: refuse to open, refuse a buffer back, keep buffers, or offer a
// different mixer layout.

#include "capture/TunerEvents.h"
#include "platform/Mixer.h"
#include "platform/NamedMutex.h"
#include "platform/WaveIn.h"

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

// What the capture device double does; shared between the test and the device.
struct FakeWaveInState {
    // Checked by the factory before anything is stored; any other value is returned and no device
    // is created.
    int openResult = kAudioOk;
    // Returned by Start, which sets started only when this is kAudioOk.
    int startResult = kAudioOk;
    // AddBuffer refuses a header it has seen this many times already (0: never).
    int refuseRequeueAfter = 0;
    // While set, a thread of the device hands back each queued buffer after a
    // short while, filled with autoFill, as a running device would.
    bool autoReturn = false;
    // Each pumped buffer is filled with this one value repeated across its whole length.
    std::int16_t autoFill = 0;

    // Guards queued, timesQueued, done, open, started, resets and closes against the pump thread.
    std::mutex lock;
    // First in, first out: Deliver always returns the front, the oldest buffer added.
    std::deque<WaveHeader*> queued;
    // Counts every accepted AddBuffer per header and is never cleared, so a header's count only
    // grows.
    std::map<WaveHeader*, int> timesQueued;
    // Set by the factory at open; it is copied out under the lock before being called.
    WaveInDoneCallback done;
    bool open = false;
    bool started = false;
    int resets = 0;
    int closes = 0;

    std::size_t QueuedCount() {
        std::lock_guard guard(lock);
        return queued.size();
    }

    // Hands every queued buffer back and refuses them from then on, so that
    // the owner has nothing left in circulation.
    void Drain() {
        {
            std::lock_guard guard(lock);
            // Every header in the queue has been added at least once, so a limit of 1 makes any
            // re-add from the callback fail. The queue then shrinks on each pass and the loop
            // ends; without the limit a callback that re-adds could keep it full forever.
            refuseRequeueAfter = 1;
        }
        while (Deliver({})) {
        }
    }

    // Hands the oldest queued buffer back filled with samples (repeated or cut
    // to its length). False when nothing is queued.
    bool Deliver(const std::vector<std::int16_t>& samples) {
        // The header is popped and the callback copied while the lock is held, but the call
        // happens after the lock is released. The callback may call AddBuffer, which takes the
        // same non-recursive mutex.
        WaveHeader* header = nullptr;
        WaveInDoneCallback callback;
        {
            std::lock_guard guard(lock);
            if (queued.empty()) {
                return false;
            }
            header = queued.front();
            queued.pop_front();
            callback = done;
        }
        // The length is in bytes at two bytes per 16-bit sample, so a 2048-byte buffer takes 1024
        // samples. An odd last byte is left unwritten.
        const std::size_t count = header->nBufferLength / 2;
        std::vector<std::int16_t> block(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Samples repeat by index modulo their count: {7} fills every sample with 7, and an
            // empty vector gives silence.
            block[i] = samples.empty() ? 0 : samples[i % samples.size()];
        }
        std::memcpy(header->pData, block.data(), count * 2);
        header->nBytesRecorded = static_cast<std::uint32_t>(count * 2);
        // Clearing the in-queue flag is what lets UnprepareHeader succeed afterwards.
        header->nFlags = (header->nFlags & ~kWaveHdrInQueue) | kWaveHdrDone;
        callback(header);
        return true;
    }
};

class FakeWaveIn final : public IWaveInDevice {
public:
    explicit FakeWaveIn(FakeWaveInState& state) : m_state(state) {
        // The pump starts only if autoReturn is already set when the device is built; setting it
        // later has no effect on this device.
        if (m_state.autoReturn) {
            m_pump = std::thread([this] { Pump(); });
        }
    }
    ~FakeWaveIn() override {
        // The pump is joined before open is cleared, so it cannot deliver while the device is
        // going away.
        m_quit.store(true);
        if (m_pump.joinable()) {
            m_pump.join();
        }
        std::lock_guard guard(m_state.lock);
        m_state.open = false;
    }
    FakeWaveIn(const FakeWaveIn&) = delete;
    FakeWaveIn& operator=(const FakeWaveIn&) = delete;

    int PrepareHeader(WaveHeader* header) override {
        header->nFlags |= kWaveHdrPrepared;
        return kAudioOk;
    }
    int UnprepareHeader(WaveHeader* header) override {
        // A header still in the queue cannot be unprepared; the owner must get it back through
        // Reset, Drain or Deliver first.
        if ((header->nFlags & kWaveHdrInQueue) != 0U) {
            return kAudioStillPlaying;
        }
        header->nFlags &= ~kWaveHdrPrepared;
        return kAudioOk;
    }
    int AddBuffer(WaveHeader* header) override {
        std::lock_guard guard(m_state.lock);
        // operator[] creates a zero count for a header not seen before.
        int& times = m_state.timesQueued[header];
        // With a limit of 2, a header's third AddBuffer returns an error and the header is not
        // queued.
        if (m_state.refuseRequeueAfter > 0 && times >= m_state.refuseRequeueAfter) {
            return kAudioError;
        }
        ++times;
        header->nFlags |= kWaveHdrInQueue;
        m_state.queued.push_back(header);
        return kAudioOk;
    }
    int Start() override {
        std::lock_guard guard(m_state.lock);
        m_state.started = m_state.startResult == kAudioOk;
        return m_state.startResult;
    }
    int Stop() override {
        std::lock_guard guard(m_state.lock);
        m_state.started = false;
        return kAudioOk;
    }
    int Reset() override {
        // The whole queue is swapped out under the lock and returned with zero recorded bytes
        // outside it. Buffers the callback re-adds land in the emptied queue and are not returned
        // by this call.
        std::deque<WaveHeader*> back;
        WaveInDoneCallback callback;
        {
            std::lock_guard guard(m_state.lock);
            ++m_state.resets;
            back.swap(m_state.queued);
            callback = m_state.done;
        }
        for (WaveHeader* header : back) {
            header->nFlags = (header->nFlags & ~kWaveHdrInQueue) | kWaveHdrDone;
            header->nBytesRecorded = 0;
            callback(header);
        }
        return kAudioOk;
    }
    int Close() override {
        // The pump is stopped first so no delivery races the check. With buffers still queued,
        // Close reports still playing and closes is not counted.
        m_quit.store(true);
        if (m_pump.joinable()) {
            m_pump.join();
        }
        std::lock_guard guard(m_state.lock);
        if (!m_state.queued.empty()) {
            return kAudioStillPlaying;
        }
        ++m_state.closes;
        return kAudioOk;
    }

private:
    void Pump() {
        while (!m_quit.load()) {
            // The pump hands back at most one buffer every 5 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // False when nothing is queued; the loop simply waits for the next tick.
            m_state.Deliver({m_state.autoFill});
        }
    }

    FakeWaveInState& m_state;
    std::atomic<bool> m_quit{false};
    std::thread m_pump;
};

// Installs the capture double for one scope.
class FakeWaveInScope {
public:
    explicit FakeWaveInScope(FakeWaveInState& state) {
        // The device id and format are ignored; only openResult decides whether opening succeeds.
        SetWaveInFactoryForTest([&state](std::unique_ptr<IWaveInDevice>& device, unsigned,
                                         const AudioFormat&, WaveInDoneCallback done) -> int {
            if (state.openResult != kAudioOk) {
                return state.openResult;
            }
            {
                std::lock_guard guard(state.lock);
                state.done = std::move(done);
                state.open = true;
            }
            device = std::make_unique<FakeWaveIn>(state);
            return kAudioOk;
        });
    }
    // Installs an empty factory, so the double is no longer used after the scope ends.
    ~FakeWaveInScope() { SetWaveInFactoryForTest({}); }
    FakeWaveInScope(const FakeWaveInScope&) = delete;
    FakeWaveInScope& operator=(const FakeWaveInScope&) = delete;
};

// A mixer layout the test writes down: the recording destination with its
// list and source lines, the speakers destination with its lines.
struct FakeMixerState {
    bool refuseOpen = false;
    bool hasList = true;
    MixerControlType listType = MixerControlType::Mux;
    std::vector<std::string> sources;
    // Indexes match sources; the list control reads and writes this vector as a whole.
    std::vector<std::uint32_t> selected; // one per source
    std::uint32_t volumeMin = 0;
    std::uint32_t volumeMax = 65535;
    std::vector<std::uint32_t> volumes; // one per source
    bool volumeUnreadable = false;
    // The mute value is what the speaker line's mute control reads and writes.
    struct SpeakerLine {
        std::string name;
        MixerComponent component;
        std::uint32_t mute;
    };
    std::vector<SpeakerLine> speakers;
};

class FakeMixer final : public IMixer {
public:
    explicit FakeMixer(FakeMixerState& state) : m_state(state) {}

    int GetLineInfoByComponent(MixerComponent component, MixerLine& line) override {
        line = MixerLine{};
        line.component = component;
        // Destination 0 is the recording line and destination 1 the speakers; their connection
        // counts come from the vector sizes.
        if (component == MixerComponent::DstWaveIn) {
            line.nLineId = 0;
            line.nDestination = 0;
            line.nConnections = static_cast<std::uint32_t>(m_state.sources.size());
            return kAudioOk;
        }
        if (component == MixerComponent::DstSpeakers) {
            line.nLineId = 1;
            line.nDestination = 1;
            line.nConnections = static_cast<std::uint32_t>(m_state.speakers.size());
            return kAudioOk;
        }
        return kAudioInvalidLine;
    }
    int GetSourceLineInfo(std::uint32_t destination, std::uint32_t source,
                          MixerLine& line) override {
        line = MixerLine{};
        line.nDestination = destination;
        line.nSource = source;
        // The line id holds destination+1 in the high 16 bits and the source in the low ones:
        // recording source 2 is 0x10002, speaker source 1 is 0x20001. GetAllControls decodes this,
        // and the destination ids 0 and 1 have zero high bits.
        line.nLineId = ((destination + 1) << 16) | source;
        if (destination == 0 && source < m_state.sources.size()) {
            line.strName = m_state.sources[source];
            line.component = MixerComponent::SrcLine;
            return kAudioOk;
        }
        if (destination == 1 && source < m_state.speakers.size()) {
            line.strName = m_state.speakers[source].name;
            line.component = m_state.speakers[source].component;
            return kAudioOk;
        }
        return kAudioInvalidLine;
    }
    int GetAllControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
        controls.clear();
        // Only the recording destination, id 0, carries the list, as control 1 with one item per
        // source; hasList false leaves it with no controls.
        if (lineId == 0 && m_state.hasList) {
            MixerControl list;
            list.nControlId = 1;
            list.type = m_state.listType;
            list.nFlags = kMixerControlUniform | kMixerControlMultiple;
            list.nMultipleItems = static_cast<std::uint32_t>(m_state.sources.size());
            controls.push_back(list);
        } else if ((lineId >> 16) == 1) {
            MixerControl volume;
            volume.nControlId = 0x100 + (lineId & 0xFFFF);
            volume.type = MixerControlType::Volume;
            volume.nMinimum = m_state.volumeMin;
            volume.nMaximum = m_state.volumeMax;
            controls.push_back(volume);
        } else if ((lineId >> 16) == 2) {
            MixerControl mute;
            mute.nControlId = 0x200 + (lineId & 0xFFFF);
            mute.type = MixerControlType::Mute;
            mute.nMaximum = 1;
            controls.push_back(mute);
        }
        return kAudioOk;
    }
    int GetControlByType(std::uint32_t lineId, MixerControlType type,
                         MixerControl& control) override {
        std::vector<MixerControl> controls;
        GetAllControls(lineId, controls);
        for (const MixerControl& c : controls) {
            if (c.type == type) {
                control = c;
                return kAudioOk;
            }
        }
        return kAudioInvalidControl;
    }
    int GetListText(std::uint32_t controlId, std::uint32_t, std::uint32_t,
                    std::vector<std::string>& names) override {
        if (controlId != 1) {
            return kAudioInvalidControl;
        }
        names = m_state.sources;
        return kAudioOk;
    }
    int GetValues(std::uint32_t controlId, std::uint32_t, std::uint32_t,
                  std::vector<std::uint32_t>& values) override {
        // Dispatch is by control id: 1 is the list, 0x200 and above a mute, anything else a
        // volume. at() throws std::out_of_range when the matching vector is shorter than the
        // index.
        if (controlId == 1) {
            values = m_state.selected;
        } else if (controlId >= 0x200) {
            values = {m_state.speakers.at(controlId - 0x200).mute};
        } else {
            // Only volume reads fail; list and mute reads still succeed.
            if (m_state.volumeUnreadable) {
                return kAudioError;
            }
            values = {m_state.volumes.at(controlId - 0x100)};
        }
        return kAudioOk;
    }
    int SetValues(std::uint32_t controlId, std::uint32_t, std::uint32_t,
                  const std::vector<std::uint32_t>& values) override {
        if (controlId == 1) {
            // The selection is replaced whole with whatever vector the caller passes.
            m_state.selected = values;
        } else if (controlId >= 0x200) {
            m_state.speakers.at(controlId - 0x200).mute = values.at(0);
        } else {
            m_state.volumes.at(controlId - 0x100) = values.at(0);
        }
        return kAudioOk;
    }

private:
    FakeMixerState& m_state;
};

class FakeMixerScope {
public:
    explicit FakeMixerScope(FakeMixerState& state) {
        SetMixerFactoryForTest([&state](std::unique_ptr<IMixer>& mixer, unsigned) {
            // A refused open returns no driver and leaves mixer unset.
            if (state.refuseOpen) {
                return static_cast<int>(kAudioNoDriver);
            }
            mixer = std::make_unique<FakeMixer>(state);
            return static_cast<int>(kAudioOk);
        });
    }
    ~FakeMixerScope() { SetMixerFactoryForTest({}); }
    FakeMixerScope(const FakeMixerScope&) = delete;
    FakeMixerScope& operator=(const FakeMixerScope&) = delete;
};

// Receives the three capture events the way the main window does: copies the
// data under the buffer mutex when the event arrives.
class EventSink : public QObject {
public:
    struct Received {
        QEvent::Type type;
        std::vector<double> data;
        double fine = 0.0;
        double coarse = 0.0;
    };

    EventSink() : m_mutex(OpenNamedMutex(kBufferMutexName)) {}

    std::vector<Received> events;

    [[nodiscard]] std::size_t Count(QEvent::Type type) const {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [type](const Received& r) { return r.type == type; }));
    }
    // Returns a copy of the newest event of that type, or nullopt if none arrived.
    [[nodiscard]] std::optional<Received> Last(QEvent::Type type) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->type == type) {
                return *it;
            }
        }
        return std::nullopt;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == WM_TUNER_PITCH) {
            auto* pitch = static_cast<TunerPitchEvent*>(e);
            // A pitch event's two values are copied straight from the event without taking the
            // mutex.
            events.push_back({e->type(), {}, pitch->m_dFineHz, pitch->m_dCoarseHz});
            return true;
        }
        if (e->type() == WM_TUNER_WAVE || e->type() == WM_TUNER_SPECTRUM) {
            auto* data = static_cast<TunerDataEvent*>(e);
            // The event holds only a pointer and a count, so m_nCount doubles are copied out
            // before the handler returns, while the mutex is held.
            std::lock_guard guard(*m_mutex);
            events.push_back(
                {e->type(), std::vector<double>(data->m_pData, data->m_pData + data->m_nCount)});
            return true;
        }
        // Any other event goes to the base class.
        return QObject::event(e);
    }

private:
    std::shared_ptr<std::mutex> m_mutex;
};

} // namespace orv::test
