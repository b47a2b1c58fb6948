/*
 * Runs the built analyzer binary (ORV_ANALYZE_PATH) end to end. The fixture writes test audio with
 * libsndfile into a temporary directory and runs the tool through the shell with stdout and stderr
 * redirected to files. It then splits the tab-separated output into rows of cells for the
 * assertions. The tests cover the block table and summary layouts, number formatting, standard
 * input from a file and from a pipe, the noise filter and level options, the reference pitch, the
 * precise method, octave numbering, option errors, and the exit status rules.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    // This stays −1 when the shell did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

// The string is wrapped in single quotes for the shell, and each embedded quote becomes '\''
// (close, escaped quote, reopen); it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Output is split into lines and then into tab-separated cells. std::getline drops a trailing
// empty cell, so "a\t" gives one cell and an empty line gives an empty row.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t')) {
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

class AnalyzeTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string Path(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A sine (hz 0: silence) as 16-bit WAV, the same on every channel.
    std::string WriteTone(const std::string& name, double hz, int rate, int channels,
                          double seconds, double amplitude = 0.5,
                          int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
        // If sf_open fails, the path is still returned after the EXPECT failure is recorded, so
        // the caller goes on and the tool reports the missing file.
        const std::string path = Path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file == nullptr) {
            return path;
        }
        // The frame count is seconds·rate truncated: 1.5 s at 44100 gives 66150 frames.
        const auto frames = static_cast<sf_count_t>(seconds * rate);
        std::vector<double> data(static_cast<size_t>(frames * channels));
        for (sf_count_t i = 0; i < frames; ++i) {
            // Samples are doubles in [−1, 1] that libsndfile scales to 16-bit; hz 0 makes every
            // value sin(0) = 0, which is silence.
            const double v = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
            for (int c = 0; c < channels; ++c) {
                data[static_cast<size_t>(i * channels + c)] = v;
            }
        }
        EXPECT_EQ(sf_writef_double(file, data.data(), frames), frames);
        sf_close(file);
        return path;
    }

    // A harmonic tone as 16-bit mono WAV: partial k at amplitude partials[k-1]
    // times peak, the sum scaled to that peak.
    std::string WriteHarmonic(const std::string& name, double hz, int rate, double seconds,
                              const std::vector<double>& partials, double peak) {
        const std::string path = Path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        std::vector<double> data(static_cast<size_t>(seconds * rate));
        double top = 0.0;
        for (size_t i = 0; i < data.size(); ++i) {
            double v = 0.0;
            for (size_t k = 0; k < partials.size(); ++k) {
                // Partial k+1 starts at phase k radians, so the partials do not all start
                // together.
                v += partials[k] * std::sin(2.0 * M_PI * hz * static_cast<double>(k + 1) *
                                                static_cast<double>(i) / rate +
                                            static_cast<double>(k));
            }
            data[i] = v;
            top = std::max(top, std::fabs(v));
        }
        for (double& v : data) {
            // The sum is scaled so that its largest magnitude equals `peak`, whatever the partial
            // weights add up to.
            v *= peak / top;
        }
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file != nullptr) {
            EXPECT_EQ(sf_write_double(file, data.data(), static_cast<sf_count_t>(data.size())),
                      static_cast<sf_count_t>(data.size()));
            sf_close(file);
        }
        return path;
    }

    Result Run(const std::string& args, const std::string& stdinPath = "/dev/null") const {
        const std::string out = Path("stdout.txt");
        const std::string err = Path("stderr.txt");
        // `args` is inserted unquoted, so callers quote paths themselves; standard input defaults
        // to /dev/null.
        const std::string command = std::string(Quote(ORV_ANALYZE_PATH)) + " " + args + " <" +
                                    Quote(stdinPath) + " >" + Quote(out) + " 2>" + Quote(err);
        // Every run overwrites the same stdout.txt and stderr.txt, so each Result must be read
        // before the next Run.
        const int status = std::system(command.c_str());
        Result r;
        // The wait status is decoded into the tool's own exit code.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(out);
        r.err = ReadAll(err);
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(AnalyzeTool, BlockTableOfStereoToneAtCdRate) {
    const std::string wav = WriteTone("a440.wav", 440.0, 44100, 2, 1.5);
    const Result r = Run(Quote(wav));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_GE(rows.size(), 5u);
    // A single file gives a block table without a file column.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time_s", "coarse_hz", "fine_hz", "note", "octave",
                                                 "cents"}));
    // 1.5 s make 11.7 blocks of 128 ms, the last one padded.
    EXPECT_EQ(rows.size(), 1u + 12u);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u) << i;
        char time[32];
        // Row i starts at 0.128·(i−1) seconds and is printed with three decimals.
        std::snprintf(time, sizeof time, "%.3f", 0.128 * static_cast<double>(i - 1));
        EXPECT_EQ(rows[i][0], time);
        for (const size_t hz : {1u, 2u, 5u}) {
            // Columns 1, 2 and 5 must have exactly two decimals, with the '.' three characters
            // from the end.
            EXPECT_EQ(rows[i][hz].find('.'), rows[i][hz].size() - 3) << rows[i][hz];
        }
        // The coarse estimate may be off by half of 7.8125 Hz, that is ±3.90625 Hz; the fine
        // estimate must be within 1 Hz.
        EXPECT_NEAR(std::stod(rows[i][1]), 440.0, 7.8125 / 2) << i;
        EXPECT_NEAR(std::stod(rows[i][2]), 440.0, 1.0) << i;
        EXPECT_EQ(rows[i][3], "A") << i;
        EXPECT_EQ(rows[i][4], "4") << i;
        EXPECT_LT(std::fabs(std::stod(rows[i][5])), 4.0) << i;
    }
}

// Known pitches at several rates and formats, a silent file and standard input.
TEST_F(AnalyzeTool, SummaryOfSeveralFiles) {
    const std::string a = WriteTone("a440.wav", 440.0, 44100, 2, 2.0);
    const std::string g = WriteTone("g196.wav", 196.0, 8000, 1, 2.0);
    const std::string e =
        WriteTone("e329.flac", 329.63, 48000, 1, 2.0, 0.5, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The three files use three sample rates, stereo and mono, and both WAV and FLAC.
    const Result r = Run("--summary " + Quote(a) + " " + Quote(g) + " " + Quote(e));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    // The summary has a header and one row per file.
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "median_hz", "note", "octave", "cents",
                                                 "spread_cents", "blocks"}));
    struct Expect {
        std::string file;
        double hz;
        std::string note;
        std::string octave;
    };
    const Expect expected[] = {{a, 440.0, "A", "4"}, {g, 196.0, "G", "2"}, {e, 329.63, "E", "3"}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& row = rows[i + 1];
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[0], expected[i].file);
        // The median must be within 0.3 Hz, the cents under 2 and the spread under 1 cent.
        EXPECT_NEAR(std::stod(row[1]), expected[i].hz, 0.3) << row[0];
        EXPECT_EQ(row[2], expected[i].note) << row[0];
        EXPECT_EQ(row[3], expected[i].octave) << row[0];
        EXPECT_LT(std::fabs(std::stod(row[4])), 2.0) << row[0];
        EXPECT_LT(std::stod(row[5]), 1.0) << row[0];
        // 2 s hold 16 blocks; from the eighth on, 9 count.
        EXPECT_EQ(row[6], "9") << row[0];
    }

    // "-" reads standard input, here redirected from the G file.
    const Result piped = Run("--summary -", g);
    ASSERT_EQ(piped.status, 0) << piped.err;
    const auto pipedRows = Rows(piped.out);
    ASSERT_EQ(pipedRows.size(), 2u);
    EXPECT_EQ(pipedRows[1][0], "-");
    // Apart from the name "-", the piped row must match the G row of the multi-file run cell for
    // cell.
    EXPECT_EQ(std::vector<std::string>(pipedRows[1].begin() + 1, pipedRows[1].end()),
              std::vector<std::string>(rows[2].begin() + 1, rows[2].end()));
}

// A real pipe, which cannot seek.
TEST_F(AnalyzeTool, StandardInputFromAPipe) {
    const std::string wav = WriteTone("a440.wav", 440.0, 22050, 1, 1.0);
    // Piping through cat gives the tool standard input that cannot seek, unlike the file
    // redirection in Run.
    const std::string command = "cat " + Quote(wav) + " | " + Quote(ORV_ANALYZE_PATH) + " -";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto rows = Rows(out);
    ASSERT_GE(rows.size(), 5u) << out;
    // rows[4] is the fourth block row; column 3 holds the note.
    EXPECT_EQ(rows[4][3], "A");
    EXPECT_NEAR(std::stod(rows[4][2]), 440.0, 1.0);
}

TEST_F(AnalyzeTool, SilenceAndFilteredNoiseHoldNoNote) {
    const std::string silence = WriteTone("silence.wav", 0.0, 8000, 1, 1.0);
    Result r = Run(Quote(silence));
    EXPECT_EQ(r.status, 1) << r.err;
    // No block yields a note, so status 1 comes with the header alone.
    EXPECT_EQ(Rows(r.out).size(), 1u) << r.out; // header only
    r = Run("--summary " + Quote(silence));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Rows(r.out).at(1),
              (std::vector<std::string>{silence, "0.00", "-", "-1", "-60.00", "0.00", "0"}));

    // Peaks of 1638 stay under the default filter (3276.7) but pass with none.
    const std::string quiet = WriteTone("quiet.wav", 440.0, 8000, 1, 1.0, 0.05);
    EXPECT_EQ(Run(Quote(quiet)).status, 1);
    // A filter of 0 lets the 1638 peaks through and the note appears.
    r = Run("--noise-filter 0 " + Quote(quiet));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Rows(r.out).at(1).at(3), "A");
    // This also checks the --option=value form and a combined --level.
    r = Run("--noise-filter=10 --level 40 " + Quote(quiet));
    EXPECT_EQ(r.status, 0) << "threshold 1310.68 lets the peaks through";

    // One file without a note among others is enough for status 1.
    const std::string tone = WriteTone("tone.wav", 440.0, 8000, 1, 1.0);
    // A tone followed by silence still gives status 1.
    r = Run(Quote(tone) + " " + Quote(silence));
    EXPECT_EQ(r.status, 1);
    // With two files the block table gains a leading file column, and the tone's rows come first.
    EXPECT_EQ(Rows(r.out).at(0).at(0), "file");
    EXPECT_EQ(Rows(r.out).at(1).at(0), tone);
}

TEST_F(AnalyzeTool, ReferenceFrequency) {
    const std::string wav = WriteTone("a442.wav", 442.0, 8000, 1, 2.0);
    Result r = Run("--summary " + Quote(wav));
    ASSERT_EQ(r.status, 0);
    // At 442 Hz against A4 = 440 the offset is about +7.85 cents.
    EXPECT_GT(std::stod(Rows(r.out).at(1).at(4)), 7.0); // about +7.9 against 440
    r = Run("--summary --a4 442 " + Quote(wav));
    ASSERT_EQ(r.status, 0);
    // With --a4 442 the same file comes out within 1 cent.
    EXPECT_LT(std::fabs(std::stod(Rows(r.out).at(1).at(4))), 1.0);
}

// Low strings, a strong second harmonic and quiet notes: the precise method
// names them from octave 0; the classic one stays the default, unchanged.
TEST_F(AnalyzeTool, PreciseMethod) {
    struct Case {
        std::string name;
        double hz;
        std::vector<double> partials;
        double peak;
        std::string note;
        std::string octave;
    };
    // The cases are a weak fundamental below its second harmonic, B0 at 30.87 Hz, a peak of 0.01
    // (−40 dBFS) and a high A6.
    const Case cases[] = {
        {"E1.wav", 82.41, {1.0, 0.8, 0.5, 0.3}, 0.5, "E", "1"},
        {"E1-weak-fundamental.wav", 82.41, {0.3, 1.0, 0.5, 0.3}, 0.5, "E", "1"},
        {"B0.wav", 30.87, {1.0, 0.7, 0.5, 0.4, 0.3}, 0.7, "B", "0"},
        {"A4-40dB.wav", 440.0, {1.0, 0.3}, 0.01, "A", "4"},
        {"A6.wav", 1760.0, {1.0}, 0.5, "A", "6"},
    };
    for (const Case& c : cases) {
        const std::string wav = WriteHarmonic(c.name, c.hz, 44100, 3.0, c.partials, c.peak);
        const Result r = Run("--method precise --summary " + Quote(wav));
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const auto rows = Rows(r.out);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        ASSERT_EQ(rows[1].size(), 7u);
        EXPECT_EQ(rows[1][2], c.note) << c.name;
        EXPECT_EQ(rows[1][3], c.octave) << c.name;
        // 0.0006·hz is just over one cent, since a cent is a ratio of about 1.000578.
        EXPECT_NEAR(std::stod(rows[1][1]), c.hz, c.hz * 0.0006) << c.name << ": within a cent";
    }

    // The same block table, one row per block that gave an estimate.
    const std::string e1 = Path("E1.wav");
    const Result blocks = Run("--method=precise " + Quote(e1));
    ASSERT_EQ(blocks.status, 0);
    const auto rows = Rows(blocks.out);
    EXPECT_EQ(rows.at(0), (std::vector<std::string>{"time_s", "coarse_hz", "fine_hz", "note",
                                                    "octave", "cents"}));
    // The header plus at least nine estimate rows are required.
    ASSERT_GE(rows.size(), 10u) << blocks.out;
    EXPECT_EQ(rows.back().at(3), "E");
    EXPECT_EQ(rows.back().at(4), "1");

    // Classic is the default and cannot name octave 1.
    const Result classic = Run("--summary " + Quote(e1));
    // Naming classic explicitly must give byte-identical output to the default.
    EXPECT_EQ(Run("--method classic --summary " + Quote(e1)).out, classic.out);
    EXPECT_NE(Rows(classic.out).at(1).at(3), "1") << classic.out;

    // The precise gate on the raw block: the default filter ignores peaks under
    // -60 dBFS, the slider's top (50) those under -20 dBFS.
    const std::string quiet = Path("A4-40dB.wav");
    // The −40 dBFS file is rejected at filter 50; adding --level 1 lets it pass.
    EXPECT_EQ(Run("--method precise --noise-filter 50 " + Quote(quiet)).status, 1);
    EXPECT_EQ(Run("--method precise --noise-filter 50 --level 1 " + Quote(quiet)).status, 0);
}

// Octaves from C number C..G# one higher; the note and the cents stay.
TEST_F(AnalyzeTool, OctaveNumbering) {
    struct Case {
        double hz;
        const char* note;
        const char* classic;
        const char* scientific;
    };
    for (const Case c :
         {Case{392.0, "G", "3", "4"}, Case{261.63, "C", "3", "4"}, Case{440.0, "A", "4", "4"}}) {
        const std::string wav = WriteTone("tone.wav", c.hz, 8000, 1, 1.5);
        const Result a = Run("--summary " + Quote(wav));
        const Result sci = Run("--summary --octaves c " + Quote(wav));
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(sci.status, 0) << sci.err;
        const auto rowA = Rows(a.out).at(1);
        const auto rowC = Rows(sci.out).at(1);
        EXPECT_EQ(rowA.at(2), c.note) << c.hz;
        EXPECT_EQ(rowA.at(3), c.classic) << c.hz;
        EXPECT_EQ(rowC.at(2), c.note) << c.hz;
        EXPECT_EQ(rowC.at(3), c.scientific) << c.hz;
        // Only the octave column differs; median Hz and cents match.
        EXPECT_EQ(rowA.at(1), rowC.at(1));
        EXPECT_EQ(rowA.at(4), rowC.at(4));
    }
    const std::string wav = WriteTone("g.wav", 392.0, 8000, 1, 1.0);
    // The block table uses the same numbering: G at 392 Hz is in octave 4.
    const auto rows = Rows(Run("--octaves=c " + Quote(wav)).out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back().at(4), "4");
    // An unknown value fails with status 2, and so does --octaves followed only by a path.
    EXPECT_EQ(Run("--octaves x " + Quote(wav)).status, 2);
    EXPECT_EQ(Run("--octaves " + Quote(wav)).status, 2);
}

TEST_F(AnalyzeTool, UnreadableFilesAreErrors) {
    const std::string text = Path("notes.txt");
    std::ofstream(text) << "not a sound file\n";
    const std::string missing = Path("missing.wav");
    const std::string empty = Path("empty.wav");
    std::ofstream(empty).flush();
    // A missing file, a text file and an empty file must each give status 2, no stdout, and a
    // single stderr line naming the path.
    for (const std::string& bad : {missing, text, empty}) {
        const Result r = Run(Quote(bad));
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    // The readable file is still analysed.
    const std::string tone = WriteTone("tone.wav", 440.0, 8000, 1, 1.0);
    // An error for one file does not stop the next: the tone still gets a row that starts with its
    // path and a tab, yet the status stays 2.
    const Result r = Run(Quote(missing) + " " + Quote(tone));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(tone + "\t"), std::string::npos) << r.out;
    // "-" with the default /dev/null as standard input is an empty input and an error.
    EXPECT_EQ(Run("-").status, 2) << "empty standard input";
}

TEST_F(AnalyzeTool, BadOptions) {
    const std::string tone = WriteTone("tone.wav", 440.0, 8000, 1, 0.5);
    for (const std::string args :
         {"--noise-filter 101", "--noise-filter -1", "--noise-filter 2.5", "--noise-filter abc",
          "--level 100.5", "--level nan", "--a4 0", "--a4 99", "--a4=", "--bogus", "-x",
          "--summary=1", "--method fast", "--method=", "--method Precise", ""}) {
        // The empty case runs the tool with no file at all.
        const Result r = Run(args + (args.empty() ? "" : " " + Quote(tone)));
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        // Each error message carries the tool's name prefix.
        EXPECT_NE(r.err.find("orvandel-analyze: "), std::string::npos) << args << r.err;
    }
    EXPECT_EQ(Run("--a4").status, 2);
    // An option at the end of the line without its value reports "needs a value".
    EXPECT_NE(Run("--a4").err.find("needs a value"), std::string::npos);
    EXPECT_NE(
        Run("--method yin " + Quote(tone)).err.find("--method takes classic or precise, not 'yin'"),
        std::string::npos);
    // --help exits 0 and writes to stdout, and it lists --noise-filter, --method and precise.
    const Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--noise-filter"), std::string::npos);
    EXPECT_NE(help.out.find("--method"), std::string::npos);
    EXPECT_NE(help.out.find("precise"), std::string::npos);
}

} // namespace

namespace {

// The exit status of a run over several files, whatever their order: an error
// anywhere is 2, else a file without a note is 1, else 0.
TEST_F(AnalyzeTool, ExitStatusOfFileSequences) {
    // Paths are quoted once here, so the cases can be joined with spaces.
    const std::string tone = Quote(WriteTone("tone.wav", 440.0, 8000, 1, 1.0));
    const std::string silent = Quote(WriteTone("silent.wav", 0.0, 8000, 1, 1.0));
    const std::string missing = Quote(Path("missing.wav"));
    struct Case {
        std::string files;
        int status;
    };
    // Each order of tone, silence and missing file is tried, in both table and summary mode, so
    // the status cannot depend on which file comes last.
    const Case cases[] = {
        {tone, 0},
        {tone + " " + tone, 0},
        {silent, 1},
        {tone + " " + silent, 1},
        {silent + " " + tone, 1},
        {missing, 2},
        {missing + " " + silent, 2},
        {silent + " " + missing, 2},
        {tone + " " + missing + " " + silent, 2},
        {silent + " " + tone + " " + missing, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.files).status, c.status) << c.files;
        EXPECT_EQ(Run("--summary " + c.files).status, c.status) << "--summary " << c.files;
    }
}

} // namespace
