#include "SoundFileReader.h"

#include "platform/SoundDecoder.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orv {

namespace {

constexpr int kChunkFrames = 4096;

int16_t ToSample(double x) {
    const double scaled = std::nearbyint(x * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

} // namespace

struct SoundFileReader::Impl {
    SoundDecoder decoder;
    bool open = false;
    int channels = 0;
    soxr_t converter = nullptr;
    std::vector<double> frames; // interleaved, as decoded
    std::vector<float> mono;    // input of the converter
    long monoUsed = 0;
    long monoCount = 0;
    std::vector<float> converted;
    size_t pending = 0; // converted samples not yet handed out
    size_t pendingPos = 0;
    bool endOfFile = false;
    bool finished = false;

    ~Impl() {
        if (converter != nullptr) {
            soxr_delete(converter);
        }
    }
};

SoundFileReader::SoundFileReader() : m_impl(std::make_unique<Impl>()) {}

SoundFileReader::~SoundFileReader() = default;

bool SoundFileReader::Open(const std::string& path, std::string& error) {
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    if (path == "-") {
        // Held in memory, so formats that seek can be read from a pipe.
        std::vector<char> bytes;
        char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        if (std::ferror(stdin)) {
            error = "cannot read standard input";
            return false;
        }
        if (!d.decoder.Open(std::move(bytes), error)) {
            return false;
        }
    } else if (!d.decoder.OpenFile(path, error)) {
        return false;
    }
    return Start(error);
}

bool SoundFileReader::Open(const void* data, size_t size, std::string& error) {
    m_impl = std::make_unique<Impl>();
    return m_impl->decoder.Open(data, size, error) && Start(error);
}

bool SoundFileReader::Start(std::string& error) {
    Impl& d = *m_impl;
    const int rate = d.decoder.SampleRate();
    const int channels = d.decoder.Channels();
    if (rate != kRate) {
        // 20-bit quality: flat to 3.65 kHz, and what lies above 4 kHz is kept
        // out of the band by well over 90 dB. One thread: the tool runs many
        // files side by side.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t status = nullptr;
        d.converter =
            soxr_create(static_cast<double>(rate), kRate, 1, &status, &io, &quality, &runtime);
        if (d.converter == nullptr || status != nullptr) {
            error = status != nullptr ? status : "cannot set up the rate conversion";
            return false;
        }
    }
    d.channels = channels;
    d.frames.resize(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
    d.mono.resize(kChunkFrames);
    // A full output buffer only leaves input for the next call.
    d.converted.resize(kChunkFrames);
    d.open = true;
    return true;
}

// Decodes the next chunk and converts it; false on an error. Sets finished
// when nothing more will come.
bool SoundFileReader::Refill(std::string& error) {
    Impl& d = *m_impl;
    if (d.monoUsed >= d.monoCount && !d.endOfFile) {
        const long long got = d.decoder.Read(d.frames.data(), kChunkFrames);
        if (got < 0 || d.decoder.Failed()) {
            error = d.decoder.ErrorText();
            return false;
        }
        const int channels = d.channels;
        for (long long i = 0; i < got; ++i) {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c) {
                sum += d.frames[static_cast<size_t>(i * channels + c)];
            }
            d.mono[static_cast<size_t>(i)] = static_cast<float>(sum / channels);
        }
        d.monoUsed = 0;
        d.monoCount = static_cast<long>(got);
        d.endOfFile = got == 0;
    }

    if (d.converter == nullptr) {
        // Same rate: hand the mono samples straight on.
        const long n = d.monoCount - d.monoUsed;
        for (long i = 0; i < n; ++i) {
            d.converted[static_cast<size_t>(i)] = d.mono[static_cast<size_t>(d.monoUsed + i)];
        }
        d.monoUsed = d.monoCount;
        d.pending = static_cast<size_t>(n);
        d.pendingPos = 0;
        d.finished = d.endOfFile;
        return true;
    }

    // A null input tells the converter to flush what it still holds.
    const bool flush = d.endOfFile && d.monoUsed >= d.monoCount;
    size_t used = 0;
    size_t generated = 0;
    const soxr_error_t status =
        soxr_process(d.converter, flush ? nullptr : d.mono.data() + d.monoUsed,
                     flush ? 0 : static_cast<size_t>(d.monoCount - d.monoUsed), &used,
                     d.converted.data(), d.converted.size(), &generated);
    if (status != nullptr) {
        error = status;
        return false;
    }
    d.monoUsed += static_cast<long>(used);
    d.pending = generated;
    d.pendingPos = 0;
    d.finished = flush && generated == 0;
    return true;
}

int SoundFileReader::Read(int16_t* out, int count, std::string& error) {
    Impl& d = *m_impl;
    if (!d.open) {
        error = "no file open";
        return -1;
    }
    int written = 0;
    while (written < count) {
        if (d.pendingPos < d.pending) {
            const size_t take =
                std::min(d.pending - d.pendingPos, static_cast<size_t>(count - written));
            for (size_t i = 0; i < take; ++i) {
                out[written + static_cast<int>(i)] = ToSample(d.converted[d.pendingPos + i]);
            }
            d.pendingPos += take;
            written += static_cast<int>(take);
            continue;
        }
        if (d.finished) {
            break;
        }
        if (!Refill(error)) {
            return -1;
        }
    }
    return written;
}

} // namespace orv
