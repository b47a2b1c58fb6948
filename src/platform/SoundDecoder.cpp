#include "SoundDecoder.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace orv {

namespace {

// libsndfile keeps the reason an open failed in one word for the whole
// process: opening and reading that word go one thread at a time.
std::mutex& OpenMutex() {
    static std::mutex m;
    return m;
}

// Bytes in memory, or a regular file read where libsndfile asks.
struct Bytes {
    const char* data = nullptr;
    int fd = -1;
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
    if (b->fd < 0) {
        if (n > 0) {
            std::memcpy(ptr, b->data + b->pos, static_cast<size_t>(n));
        }
        b->pos += n;
        return n;
    }
    // A file cut short meanwhile just reads short.
    sf_count_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(b->fd, static_cast<char*>(ptr) + done, static_cast<size_t>(n - done),
                    static_cast<off_t>(b->pos + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    b->pos += done;
    return done;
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
    int fd = -1;
    Bytes bytes;
    SNDFILE* file = nullptr;
    SF_INFO info{};

    ~Impl() {
        if (file != nullptr) {
            sf_close(file);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool Decode(const char* data, size_t size, std::string& error) {
        bytes = Bytes{data, fd, static_cast<sf_count_t>(size), 0};
        SF_VIRTUAL_IO io{&BytesLength, &BytesSeek, &BytesRead, &BytesWrite, &BytesTell};
        std::lock_guard lock(OpenMutex());
        file = sf_open_virtual(&io, SFM_READ, &info, &bytes);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Read where the decoder asks, not whole: a long recording costs no
        // memory, and a player limited to a minute reads no more than that.
        m_impl->fd = fd;
        return m_impl->Decode(nullptr, static_cast<size_t>(st.st_size), error);
    }
    // A pipe or a device: read to its end.
    std::vector<char> bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    m_impl->owned = std::move(bytes);
    return m_impl->Decode(m_impl->owned.data(), m_impl->owned.size(), error);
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
    return sf_readf_float(m_impl->file, out, frames);
}

long long SoundDecoder::Read(double* out, long long frames) {
    if (m_impl->file == nullptr) {
        return -1;
    }
    return sf_readf_double(m_impl->file, out, frames);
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
