#include "SoundFileReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using orv::SoundFileReader;

class SoundFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Two seconds of a float sine at the given rate, so the file adds no
    // quantisation noise of its own.
    std::string WriteSine(double hz, int rate, double amplitude) {
        const std::string path = m_dir.filePath(QString("sine%1.wav").arg(m_files++)).toStdString();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file == nullptr) {
            return path;
        }
        std::vector<double> data(static_cast<size_t>(2 * rate));
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        }
        EXPECT_EQ(sf_write_double(file, data.data(), static_cast<sf_count_t>(data.size())),
                  static_cast<sf_count_t>(data.size()));
        sf_close(file);
        return path;
    }

    static std::vector<int16_t> ReadAll(const std::string& path) {
        SoundFileReader reader;
        std::string error;
        EXPECT_TRUE(reader.Open(path, error)) << error;
        std::vector<int16_t> out;
        std::vector<int16_t> block(1024);
        int n = 0;
        while ((n = reader.Read(block.data(), 1024, error)) > 0) {
            out.insert(out.end(), block.begin(), block.begin() + n);
        }
        EXPECT_EQ(n, 0) << error;
        return out;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

// Level in dB against full scale of the component at hz in the middle second
// of the converted samples: a whole number of periods, so no window is needed.
double LevelDb(const std::vector<int16_t>& samples, double hz) {
    constexpr int kRate = SoundFileReader::kRate;
    std::complex<double> sum;
    for (int i = kRate / 2; i < kRate / 2 + kRate; ++i) {
        sum += static_cast<double>(samples.at(static_cast<size_t>(i))) *
               std::polar(1.0, -2.0 * M_PI * hz * i / kRate);
    }
    const double amplitude = 2.0 * std::abs(sum) / kRate / 32768.0;
    return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

TEST(SoundFileReaderLevel, LevelOfAFullPeriodCount) {
    std::vector<int16_t> s(16000);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] =
            static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 8000.0)));
    }
    EXPECT_NEAR(LevelDb(s, 1000.0), -6.02, 0.01);
    EXPECT_LT(LevelDb(s, 2000.0), -100.0);
}

// The band a tuner reads stays flat through the conversion from CD rate.
TEST_F(SoundFileReaderTest, PassbandIsFlat) {
    for (const double hz : {30.0, 440.0, 1760.0, 3000.0, 3500.0, 3600.0}) {
        const std::vector<int16_t> out = ReadAll(WriteSine(hz, 44100, 0.5));
        ASSERT_EQ(out.size(), 16000u) << hz;
        EXPECT_NEAR(LevelDb(out, hz), 20.0 * std::log10(0.5), 0.1) << hz;
    }
}

// What lies above the new Nyquist frequency must not fold back into the band.
TEST_F(SoundFileReaderTest, AliasesStayBelowMinus90Db) {
    for (const int rate : {44100, 48000}) {
        for (const double hz : {4200.0, 5000.0, 6000.0, 7900.0, 12000.0, 20000.0}) {
            const std::vector<int16_t> out = ReadAll(WriteSine(hz, rate, 0.9));
            ASSERT_EQ(out.size(), 16000u) << hz;
            const double alias = std::fabs(std::remainder(hz, 8000.0));
            EXPECT_LT(LevelDb(out, alias), -90.0) << hz << " Hz at " << rate;
            double energy = 0.0;
            for (size_t i = 4000; i < 12000; ++i) {
                energy += static_cast<double>(out[i]) * out[i];
            }
            const double rms = std::sqrt(energy / 8000.0) / 32768.0;
            EXPECT_LT(20.0 * std::log10(std::max(rms, 1e-12)), -90.0) << hz << " Hz at " << rate;
        }
    }
}

} // namespace
