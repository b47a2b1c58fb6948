#include "analysis/NoteModel.h"
#include "analysis/PrecisePitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr int kRate = PrecisePitch::kSampleRate;
constexpr int kBlock = 1024;
constexpr double kPi = 3.14159265358979323846;
constexpr int kDefaultNoise = 10;

using Wave = std::function<double(int)>;

// Sum of harmonics k*f with the given amplitudes (index 0 is the
// fundamental), those at or above 3900 Hz left out, as an 8000 Hz recording
// of the instrument would hold them.
Wave Harmonics(double hz, std::vector<double> amps) {
    return [hz, amps = std::move(amps)](int n) {
        double s = 0.0;
        for (size_t k = 0; k < amps.size(); ++k) {
            const double f = hz * static_cast<double>(k + 1);
            if (f < 3900.0) {
                s += amps[k] * std::sin(2.0 * kPi * f * n / kRate + 0.7 * static_cast<double>(k));
            }
        }
        return s;
    };
}

Wave Sine(double hz) {
    return Harmonics(hz, {1.0});
}

Wave Sawtooth(double hz) {
    std::vector<double> amps;
    for (int k = 1; k * hz < 3900.0; ++k) {
        amps.push_back(1.0 / k);
    }
    return Harmonics(hz, amps);
}

// A plucked string: harmonics that die away, the higher ones faster.
Wave Plucked(double hz) {
    return [hz](int n) {
        const double t = static_cast<double>(n) / kRate;
        double s = 0.0;
        for (int k = 1; k <= 12; ++k) {
            s += std::exp(-t * (0.8 + 0.4 * k)) / k * std::sin(2.0 * kPi * hz * k * t + k);
        }
        return s;
    };
}

// Peak-normalised to dbfs and rounded to samples.
std::vector<int16_t> Render(const Wave& wave, int samples, double dbfs) {
    std::vector<double> v(static_cast<size_t>(samples));
    double peak = 0.0;
    for (int i = 0; i < samples; ++i) {
        v[static_cast<size_t>(i)] = wave(i);
        peak = std::max(peak, std::fabs(v[static_cast<size_t>(i)]));
    }
    const double gain = peak > 0.0 ? 32767.0 * std::pow(10.0, dbfs / 20.0) / peak : 0.0;
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(v[i] * gain));
    }
    return out;
}

std::vector<double> WhiteNoise(int samples, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> v(static_cast<size_t>(samples));
    for (double& x : v) {
        x = g(rng);
    }
    return v;
}

// White noise through a filter whose slope is -3 dB per octave.
std::vector<double> PinkNoise(int samples, unsigned seed) {
    std::vector<double> w = WhiteNoise(samples, seed);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (double& x : w) {
        const double white = x;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        x = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
    }
    return w;
}

Wave FromVector(std::vector<double> v) {
    return [v = std::move(v)](int n) { return v[static_cast<size_t>(n)]; };
}

struct Reads {
    std::vector<bool> voiced;
    std::vector<double> fine;
    std::vector<double> coarse;
};

Reads Analyse(const std::vector<int16_t>& samples, double minPeak) {
    auto pitch = std::make_unique<PrecisePitch>();
    Reads run;
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        double fine = -1.0;
        double coarse = -1.0;
        const bool v = pitch->Process(samples.data() + at, kBlock, minPeak, fine, coarse);
        run.voiced.push_back(v);
        run.fine.push_back(v ? fine : 0.0);
        run.coarse.push_back(v ? coarse : 0.0);
    }
    return run;
}

double Cents(double f, double truth) {
    return 1200.0 * std::log2(f / truth);
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Every row is a held note: after the first two blocks each block is read,
// named with the right note and octave (automatic search from octave 0), and
// the fine read-out is within a cent and a half; the pooled errors meet the
// median and 90th-percentile goals.
TEST(PrecisePitch, NamesNotesAndMeasuresThemFinely) {
    struct Case {
        std::string name;
        Wave wave;
        double hz;
        double dbfs;
    };
    std::vector<Case> cases;
    for (const double hz : {27.5, 30.87, 41.2, 55.0, 82.41, 110.0, 146.83, 196.0, 261.63, 440.0,
                            659.26, 880.0, 1174.66, 1567.98, 1760.0}) {
        for (const double dbfs : {-6.0, -40.0}) {
            cases.push_back({"sine", Sine(hz), hz, dbfs});
        }
    }
    for (const double hz : {41.2, 82.41, 110.0, 220.0, 392.0, 830.61}) {
        for (const double dbfs : {-6.0, -40.0}) {
            cases.push_back({"second +10 dB", Harmonics(hz, {1.0, 3.16, 0.5}), hz, dbfs});
            cases.push_back({"third +10 dB", Harmonics(hz, {1.0, 0.5, 3.16}), hz, dbfs});
            cases.push_back({"no fundamental", Harmonics(hz, {0.0, 1.0, 1.0, 0.7, 0.5}), hz, dbfs});
            cases.push_back({"sawtooth", Sawtooth(hz), hz, dbfs});
            // As a guitar's low strings: the fundamental 20 or 26 dB under the
            // second harmonic, the odd ones 12 to 18 dB under it.
            cases.push_back(
                {"fundamental -20 dB", Harmonics(hz, {0.1, 1.0, 0.25, 0.3, 0.15}), hz, dbfs});
            cases.push_back(
                {"fundamental -26 dB", Harmonics(hz, {0.05, 1.0, 0.2, 0.4, 0.13}), hz, dbfs});
        }
    }
    // A sound card's offset, larger than the note itself.
    for (const double hz : {30.87, 220.0}) {
        const Wave tone = Sawtooth(hz);
        cases.push_back({"offset", [tone](int n) { return tone(n) + 1.5; }, hz, -40.0});
    }
    const double gate = PrecisePitch::GateLevel(kDefaultNoise, 100.0);
    NoteModel model;
    model.SetLowestOctave(0);
    std::vector<double> pooled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.hz) + " Hz at " + std::to_string(c.dbfs));
        const Reads run = Analyse(Render(c.wave, 12 * kBlock, c.dbfs), gate);
        int expectNote = -1;
        int expectOctave = -1;
        double unused = 0.0;
        model.FindNote(c.hz, c.hz, NoteModel::kModeAutomatic, expectNote, expectOctave, unused);
        ASSERT_GE(expectNote, 0);
        double worst = 0.0;
        for (size_t b = 2; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << "block " << b;
            int note = -1;
            int octave = -1;
            model.FindNote(run.fine[b], run.coarse[b], NoteModel::kModeAutomatic, note, octave,
                           unused);
            EXPECT_EQ(note, expectNote) << "block " << b << " " << run.fine[b];
            EXPECT_EQ(octave, expectOctave) << "block " << b << " " << run.fine[b];
            const double e = std::fabs(Cents(run.fine[b], c.hz));
            worst = std::max(worst, e);
            pooled.push_back(e);
        }
        EXPECT_LT(worst, 1.5);
    }
    EXPECT_LE(Percentile(pooled, 0.5), 0.1);
    EXPECT_LE(Percentile(pooled, 0.9), 1.5);
}

// A plucked low E, as a guitar's open string: E1 within a cent while it rings
// for two seconds.
TEST(PrecisePitch, PluckedLowStringIsE1) {
    NoteModel model;
    model.SetLowestOctave(0);
    for (const double dbfs : {-3.0, -30.0}) {
        const Reads run = Analyse(Render(Plucked(82.41), 16 * kBlock, dbfs),
                                  PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        for (size_t b = 1; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << dbfs << " block " << b;
            int note = -1;
            int octave = -1;
            double coarseCents = 0.0;
            const double cents = model.FindNote(
                run.fine[b], run.coarse[b], NoteModel::kModeAutomatic, note, octave, coarseCents);
            EXPECT_STREQ(g_NoteNames[std::max(note, 0)], "E") << dbfs << " block " << b;
            EXPECT_EQ(octave, 1) << dbfs << " block " << b;
            EXPECT_LT(std::fabs(Cents(run.fine[b], 82.41)), 1.0) << dbfs << " block " << b;
            EXPECT_LT(std::fabs(cents), 1.0);
        }
    }
}

// A piano's or a heavy string's partials run sharp of k times the
// fundamental, the more the higher: the reading follows the fundamental and
// the lower partials, not the stretched upper ones (9 cents sharp at the
// fifth, 22 at the eighth here; weighing them all alike reads 7 to 8 sharp).
TEST(PrecisePitch, StretchedPartialsReadTheLowerOnes) {
    for (const double hz : {41.2, 82.41, 220.0}) {
        constexpr double kStretch = 0.0004;
        const Wave tone = [hz](int n) {
            double s = 0.0;
            for (int k = 1; k <= 8; ++k) {
                const double f = hz * k * std::sqrt(1.0 + kStretch * k * k);
                s += std::sin(2.0 * kPi * f * n / kRate + k) / k;
            }
            return s;
        };
        const double first = hz * std::sqrt(1.0 + kStretch);
        const Reads run = Analyse(Render(tone, 16 * kBlock, -12.0),
                                  PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        for (size_t b = 4; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << hz << " block " << b;
            EXPECT_LT(std::fabs(Cents(run.fine[b], first)), 4.0) << hz << " block " << b;
        }
    }
}

// A bowed or sung note with vibrato, 30 cents wide at 5.5 Hz and louder at
// the top of each swing: the median of the fine read-outs is the centre.
TEST(PrecisePitch, VibratoReadsItsCentre) {
    for (const double hz : {110.0, 293.66, 587.33, 1174.66}) {
        constexpr double kRateHz = 5.5;
        const double swing = hz * (std::pow(2.0, 15.0 / 1200.0) - 1.0);
        const Wave tone = [hz, swing](int n) {
            const double t = static_cast<double>(n) / kRate;
            const double phase =
                2.0 * kPi * hz * t - swing / kRateHz * std::cos(2.0 * kPi * kRateHz * t);
            const double loud = 1.0 + 0.4 * std::sin(2.0 * kPi * kRateHz * t);
            double s = 0.0;
            for (int k = 1; k <= 6 && k * hz < 3900.0; ++k) {
                s += std::sin(k * phase + k) / k;
            }
            return loud * s;
        };
        const Reads run = Analyse(Render(tone, 40 * kBlock, -12.0),
                                  PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        std::vector<double> cents;
        for (size_t b = 8; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << hz << " block " << b;
            cents.push_back(Cents(run.fine[b], hz));
        }
        EXPECT_LT(std::fabs(Percentile(cents, 0.5)), 1.0) << hz;
    }
}

// Noise and silence name no note on more than a tenth of the blocks.
TEST(PrecisePitch, NoiseAndSilenceAreUnvoiced) {
    constexpr int kSamples = 40 * kBlock;
    struct Case {
        std::string name;
        std::vector<int16_t> samples;
    };
    const Case cases[] = {
        {"white -20 dBFS", Render(FromVector(WhiteNoise(kSamples, 1)), kSamples, -20.0)},
        {"pink -20 dBFS", Render(FromVector(PinkNoise(kSamples, 2)), kSamples, -20.0)},
        {"silence", std::vector<int16_t>(kSamples, 0)},
        {"hiss -70 dBFS", Render(FromVector(WhiteNoise(kSamples, 3)), kSamples, -70.0)},
    };
    for (const Case& c : cases) {
        const Reads run = Analyse(c.samples, PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        const auto named = std::count(run.voiced.begin(), run.voiced.end(), true);
        EXPECT_LE(named * 10, static_cast<long>(run.voiced.size())) << c.name;
    }
}

// From one held note to another: within 400 ms of the change the fine
// read-out is within a cent of the new pitch and stays there.
TEST(PrecisePitch, FollowsANoteChangeWithin400Ms) {
    struct Case {
        double from;
        double to;
        // The fundamental 26 dB under the second harmonic, as a guitar's low
        // strings: an octave up must not stay held an octave down.
        bool weak;
    };
    const auto shape = [](double hz, bool weak) {
        return weak ? Harmonics(hz, {0.05, 1.0, 0.2, 0.4, 0.13}) : Sawtooth(hz);
    };
    for (const Case c :
         {Case{440.0, 493.88, false}, Case{82.41, 110.0, false}, Case{1318.51, 196.0, false},
          Case{55.0, 41.2, false}, Case{82.41, 164.81, false}, Case{220.0, 110.0, false},
          Case{82.41, 164.81, true}, Case{164.81, 82.41, true}}) {
        const double phaseShift = 2.0 * kPi * 0.3;
        // The change falls inside a block, at 0.3 of it.
        const int change = 10 * kBlock + 300;
        const Wave from = shape(c.from, c.weak);
        const Wave to = shape(c.to, c.weak);
        const std::vector<int16_t> samples = Render(
            [&](int n) { return n < change ? from(n) : to(n + static_cast<int>(phaseShift)); },
            24 * kBlock, -12.0);
        const Reads run = Analyse(samples, PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        const size_t settled = static_cast<size_t>((change + kRate * 0.4) / kBlock);
        for (size_t b = settled; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << c.from << "->" << c.to << " block " << b;
            EXPECT_LT(std::fabs(Cents(run.fine[b], c.to)), 1.0)
                << c.from << "->" << c.to << " block " << b << " " << run.fine[b];
        }
    }
}

// A steady clean tone at -20 dBFS: consecutive fine read-outs hardly move.
TEST(PrecisePitch, SteadyToneIsSteady) {
    for (const double hz : {30.87, 82.41, 392.0, 1760.0}) {
        const Reads run = Analyse(Render(Sawtooth(hz), 40 * kBlock, -20.0),
                                  PrecisePitch::GateLevel(kDefaultNoise, 100.0));
        std::vector<double> cents;
        for (size_t b = 4; b < run.voiced.size(); ++b) {
            ASSERT_TRUE(run.voiced[b]) << hz;
            cents.push_back(Cents(run.fine[b], hz));
        }
        double mean = 0.0;
        for (const double x : cents) {
            mean += x / static_cast<double>(cents.size());
        }
        double var = 0.0;
        for (const double x : cents) {
            var += (x - mean) * (x - mean) / static_cast<double>(cents.size() - 1);
        }
        EXPECT_LT(std::sqrt(var), 0.2) << hz;
    }
}

// The gate follows the slider: -40 dBFS is read at the default position and
// the level scales the threshold; at the top, -20 dBFS and below is ignored.
TEST(PrecisePitch, NoiseFilterGatesOnTheRawPeak) {
    struct Case {
        int noise;
        double level;
        double dbfs;
        bool read;
    };
    const Case cases[] = {
        {10, 100.0, -40.0, true}, {10, 100.0, -58.0, true},  {10, 100.0, -62.0, false},
        {50, 100.0, -19.0, true}, {50, 100.0, -21.0, false}, {50, 50.0, -21.0, true},
        {30, 100.0, -39.0, true}, {30, 100.0, -41.0, false}, {0, 100.0, -80.0, true},
        {10, 200.0, -40.0, true},
    };
    for (const Case& c : cases) {
        const Reads run = Analyse(Render(Sine(220.0), 4 * kBlock, c.dbfs),
                                  PrecisePitch::GateLevel(c.noise, c.level));
        EXPECT_EQ(run.voiced.back(), c.read) << c.noise << " " << c.level << " " << c.dbfs;
    }
    EXPECT_NEAR(20.0 * std::log10(PrecisePitch::GateLevel(10, 100.0) / 32767.0), -60.0, 1e-9);
    EXPECT_NEAR(20.0 * std::log10(PrecisePitch::GateLevel(50, 100.0) / 32767.0), -20.0, 1e-9);
    EXPECT_DOUBLE_EQ(PrecisePitch::GateLevel(50, 50.0), PrecisePitch::GateLevel(50, 100.0) / 2);
    EXPECT_EQ(PrecisePitch::GateLevel(-5, 100.0), 0.0);
    EXPECT_EQ(PrecisePitch::GateLevel(10, std::nan("")), 0.0);
}

// Reset forgets the note; odd block sizes and null input are handled.
TEST(PrecisePitch, ResetAndOddBlocks) {
    auto pitch = std::make_unique<PrecisePitch>();
    const std::vector<int16_t> tone = Render(Sine(110.0), 8 * kBlock, -10.0);
    double fine = -1.0;
    double coarse = -1.0;
    EXPECT_FALSE(pitch->Process(nullptr, kBlock, 0.0, fine, coarse));
    EXPECT_FALSE(pitch->Process(tone.data(), 0, 0.0, fine, coarse));
    EXPECT_EQ(fine, -1.0);
    for (size_t at = 0; at + 700 <= tone.size(); at += 700) {
        pitch->Process(tone.data() + at, 700, 0.0, fine, coarse);
    }
    EXPECT_NEAR(Cents(fine, 110.0), 0.0, 1.0);
    ASSERT_TRUE(pitch->Process(tone.data(), 6000, 0.0, fine, coarse));
    EXPECT_NEAR(Cents(fine, 110.0), 0.0, 1.0);
    pitch->Reset();
    const std::vector<int16_t> quiet(kBlock, 0);
    fine = coarse = -1.0;
    EXPECT_FALSE(pitch->Process(quiet.data(), kBlock, 0.0, fine, coarse));
    EXPECT_EQ(coarse, -1.0);
}

} // namespace
} // namespace orv
