#include "SoundDecoder.h"

#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace orv {

namespace {

// A float file may hold NaN, infinities or absurd magnitudes. Those would
// reach the sound server as a burst of noise and overflow the resamplers and
// the integer conversions after them, so they become silence or are held at
// +24 dB over full scale, far beyond the overs of any real recording.
constexpr double kSampleLimit = 16.0;

template <typename T> void Sanitise(T* samples, long long count) {
    for (long long i = 0; i < count; ++i) {
        T& v = samples[i];
        v = std::isfinite(v)
                ? std::clamp(v, static_cast<T>(-kSampleLimit), static_cast<T>(kSampleLimit))
                : T{0};
    }
}

// libsndfile keeps the reason an open failed in one word for the whole
// process: opening and reading that word go one thread at a time.
std::mutex& OpenMutex() {
    static std::mutex m;
    return m;
}

struct Bytes {
    const char* data = nullptr;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

sf_count_t BytesLength(void* user) {
    return static_cast<Bytes*>(user)->size;
}

sf_count_t BytesSeek(sf_count_t offset, int whence, void* user) {
    auto* b = static_cast<Bytes*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = b->pos;
    } else if (whence == SEEK_END) {
        base = b->size;
    }
    if (offset > b->size || offset < -b->size) {
        return -1;
    }
    const sf_count_t to = base + offset;
    if (to < 0 || to > b->size) {
        return -1;
    }
    b->pos = to;
    return b->pos;
}

sf_count_t BytesRead(void* ptr, sf_count_t count, void* user) {
    auto* b = static_cast<Bytes*>(user);
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, b->size - b->pos));
    if (n > 0) {
        std::memcpy(ptr, b->data + b->pos, static_cast<size_t>(n));
    }
    b->pos += n;
    return n;
}

sf_count_t BytesWrite(const void* /*ptr*/, sf_count_t /*count*/, void* /*user*/) {
    return 0;
}

sf_count_t BytesTell(void* user) {
    return static_cast<Bytes*>(user)->pos;
}

} // namespace

struct SoundDecoder::Impl {
    std::vector<char> owned;
    Bytes bytes;
    SNDFILE* file = nullptr;
    SF_INFO info{};

    ~Impl() {
        if (file != nullptr) {
            sf_close(file);
        }
    }

    bool Decode(const char* data, size_t size, std::string& error) {
        bytes = Bytes{data, static_cast<sf_count_t>(size), 0};
        SF_VIRTUAL_IO io{&BytesLength, &BytesSeek, &BytesRead, &BytesWrite, &BytesTell};
        std::lock_guard lock(OpenMutex());
        file = sf_open_virtual(&io, SFM_READ, &info, &bytes);
        return Opened(error);
    }

    // By its name, so that libsndfile reads as it goes (a pipe as a stream,
    // refusing an unknown header at once) and can tell a headerless format
    // by the file's extension.
    bool DecodeFile(const std::string& path, std::string& error) {
        std::lock_guard lock(OpenMutex());
        file = sf_open(path.c_str(), SFM_READ, &info);
        return Opened(error);
    }

    // With OpenMutex held.
    bool Opened(std::string& error) {
        if (file == nullptr) {
            error = sf_strerror(nullptr);
            info = SF_INFO{};
            return false;
        }
        if (info.channels < 1 || info.samplerate < 1) {
            error = "no channels or no sample rate in the file";
            sf_close(file);
            file = nullptr;
            info = SF_INFO{};
            return false;
        }
        return true;
    }
};

SoundDecoder::SoundDecoder() : m_impl(std::make_unique<Impl>()) {}

SoundDecoder::~SoundDecoder() = default;

void SoundDecoder::Close() {
    m_impl = std::make_unique<Impl>();
}

bool SoundDecoder::Open(const void* data, size_t size, std::string& error) {
    Close();
    return m_impl->Decode(static_cast<const char*>(data), size, error);
}

bool SoundDecoder::Open(std::vector<char> bytes, std::string& error) {
    Close();
    m_impl->owned = std::move(bytes);
    return m_impl->Decode(m_impl->owned.data(), m_impl->owned.size(), error);
}

bool SoundDecoder::OpenFile(const std::string& path, std::string& error) {
    Close();
    if (m_impl->DecodeFile(path, error)) {
        return true;
    }
    // The system's words for a file that is missing or a folder, not
    // libsndfile's.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
    }
    return false;
}

int SoundDecoder::Channels() const {
    return m_impl->file != nullptr ? m_impl->info.channels : 0;
}

int SoundDecoder::SampleRate() const {
    return m_impl->file != nullptr ? m_impl->info.samplerate : 0;
}

long long SoundDecoder::Frames() const {
    return m_impl->file != nullptr ? static_cast<long long>(m_impl->info.frames) : 0;
}

long long SoundDecoder::Read(float* out, long long frames) {
    if (m_impl->file == nullptr) {
        return -1;
    }
    const sf_count_t got = sf_readf_float(m_impl->file, out, frames);
    if (got > 0) {
        Sanitise(out, got * m_impl->info.channels);
    }
    return got;
}

long long SoundDecoder::Read(double* out, long long frames) {
    if (m_impl->file == nullptr) {
        return -1;
    }
    const sf_count_t got = sf_readf_double(m_impl->file, out, frames);
    if (got > 0) {
        Sanitise(out, got * m_impl->info.channels);
    }
    return got;
}

bool SoundDecoder::Failed() const {
    return m_impl->file == nullptr || sf_error(m_impl->file) != SF_ERR_NO_ERROR;
}

std::string SoundDecoder::ErrorText() const {
    if (m_impl->file == nullptr) {
        return "no file open";
    }
    return sf_strerror(m_impl->file);
}

} // namespace orv
