#pragma once

// Records the null sink's monitor while a test plays, and small measurements
// on what came out. Header-only so the tone, metronome and platform tests
// can all use it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

class MonitorRecorder {
public:
    static constexpr int kRate = 44100;

    // Starts recording the monitor of the suite's null sink, or `source`;
    // false when parec could not start.
    bool Start(const std::string& source = "orv_null.monitor") {
        if (!m_dir.isValid()) {
            return false;
        }
        m_path = m_dir.filePath(QStringLiteral("monitor.raw"));
        // posix_spawn rather than QProcess: the latter's clone confuses
        // ThreadSanitizer about the threads already running.
        const QByteArray file = QFile::encodeName(m_path);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* argv[] = {"parec",        "-d",           source.c_str(), "--format=s16le",
                              "--rate=44100", "--channels=1", "--raw",        "--latency-msec=10",
                              nullptr};
        const int failed = posix_spawnp(&m_pid, "parec", &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            m_pid = 0;
            return false;
        }
        // Wait until the monitor delivers, so nothing played after Start is lost.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (QFile(m_path).size() < 4410 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return QFile(m_path).size() >= 4410;
    }

    // Stops parec (the process this recorder started) and returns the samples.
    std::vector<int16_t> Stop() {
        // Let the monitor's last chunks reach the file first.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        End();
        return SoFar();
    }

    // The samples recorded so far (all of them once stopped).
    [[nodiscard]] std::vector<int16_t> SoFar() const {
        QFile f(m_path);
        std::vector<int16_t> samples;
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            samples.resize(static_cast<size_t>(bytes.size()) / 2);
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        }
        return samples;
    }

    // Samples recorded so far (the file grows while parec runs).
    [[nodiscard]] size_t SamplesSoFar() const {
        return static_cast<size_t>(QFile(m_path).size()) / 2;
    }

    ~MonitorRecorder() { End(); }
    MonitorRecorder() = default;
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

private:
    // Ends the parec this recorder started, by its pid.
    void End() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
    }

    QTemporaryDir m_dir;
    QString m_path;
    pid_t m_pid = 0;
};

// Index of the first sample whose magnitude exceeds `threshold`, from `from`.
inline size_t FirstAbove(const std::vector<int16_t>& x, int threshold, size_t from = 0) {
    for (size_t i = from; i < x.size(); ++i) {
        if (std::abs(static_cast<int>(x[i])) > threshold) {
            return i;
        }
    }
    return x.size();
}

// Index one past the last sample whose magnitude exceeds `threshold`.
inline size_t LastAbove(const std::vector<int16_t>& x, int threshold) {
    for (size_t i = x.size(); i > 0; --i) {
        if (std::abs(static_cast<int>(x[i - 1])) > threshold) {
            return i;
        }
    }
    return 0;
}

// Frequency from rising zero crossings, interpolated between samples.
inline double ZeroCrossingFrequency(const std::vector<int16_t>& x, size_t begin, size_t end) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = begin + 1; i < end && i < x.size(); ++i) {
        const double a = x[i - 1];
        const double b = x[i];
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0.0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0.0;
    }
    return (crossings - 1) / ((last - first) / MonitorRecorder::kRate);
}

inline int PeakAbs(const std::vector<int16_t>& x, size_t begin, size_t end) {
    int peak = 0;
    for (size_t i = begin; i < end && i < x.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(x[i])));
    }
    return peak;
}

inline int LargestStep(const std::vector<int16_t>& x, size_t begin, size_t end) {
    int step = 0;
    for (size_t i = begin + 1; i < end && i < x.size(); ++i) {
        step = std::max(step, std::abs(static_cast<int>(x[i]) - static_cast<int>(x[i - 1])));
    }
    return step;
}

// Starts of sounds: a sample above `threshold` after at least `gap` samples
// below it.
inline std::vector<size_t> Onsets(const std::vector<int16_t>& x, int threshold, size_t gap) {
    std::vector<size_t> onsets;
    size_t quiet = gap;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::abs(static_cast<int>(x[i])) > threshold) {
            if (quiet >= gap) {
                onsets.push_back(i);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// True when [begin, end) holds a run of exact zeros long enough to be a gap
// in the stream rather than a sine crossing zero.
inline bool HasDropout(const std::vector<int16_t>& x, size_t begin, size_t end, size_t run = 32) {
    size_t zeros = 0;
    for (size_t i = begin; i < end && i < x.size(); ++i) {
        zeros = x[i] == 0 ? zeros + 1 : 0;
        if (zeros >= run) {
            return true;
        }
    }
    return false;
}

} // namespace orv::test
