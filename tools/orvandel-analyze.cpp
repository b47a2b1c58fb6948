// Offline pitch analysis: runs the tuner's block processing over sound files
// and prints what the tuner would have measured, block by block or summed up.

#include "PitchSummary.h"
#include "SoundFileReader.h"

#include "analysis/BlockProcessor.h"
#include "analysis/NoteModel.h"
#include "analysis/PrecisePitch.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv;

// Exit statuses as the usage text describes them: 2 wins over 1, and 1 wins over 0.
constexpr const char* kProgram = "orvandel-analyze";
constexpr int kExitOk = 0;
constexpr int kExitNoNote = 1;
constexpr int kExitError = 2;

// Classic uses BlockProcessor; Precise uses one PrecisePitch and lets the note search reach octave
// 0.
enum class Method { Classic, Precise };

// Defaults match those printed by PrintUsage; ParseOptions overwrites only the options that are
// given.
struct Options {
    Method method = Method::Classic;
    int noiseFilter = 10;
    double level = 100.0;
    double aFrequency = 440.0;
    bool summary = false;
    int octaveNumbering = kOctaveNumberingClassic;
    std::vector<std::string> files;
};

void PrintUsage(FILE* out) {
    std::fprintf(
        out,
        "Usage: %s [OPTION]... FILE...\n"
        "Measure the pitch of sound files the way the tuner does: 1024-sample blocks\n"
        "at 8000 Hz through the noise filter, a coarse and a fine estimate per block.\n"
        "FILE may be any format libsndfile reads; - reads standard input.\n"
        "\n"
        "  --method METHOD         classic (default) or precise:\n"
        "                          classic  the tuner's described estimate: the strongest\n"
        "                                   band of the spectrum between 100 and 1700 Hz,\n"
        "                                   notes from A2 up; suits clear tones in that band\n"
        "                          precise  periodicity of the waveform, 27.5 to 1760 Hz,\n"
        "                                   notes from A0 up; for low strings, bass, quiet or\n"
        "                                   breathy instruments, and resists octave errors\n"
        "  --noise-filter PERCENT  noise filter, 0 to 100 (default 10)\n"
        "  --level PERCENT         recording level the filter is scaled by, 0 to 100\n"
        "                          (default 100)\n"
        "  --a4 HZ                 frequency of A4, 100 to 1000 (default 440)\n"
        "  --octaves a|c           octave numbers from A (classic, default) or from C\n"
        "                          (scientific, middle C = C4)\n"
        "  --summary               one line per file instead of one per block\n"
        "  --help                  show this help and exit\n"
        "\n"
        "Output is tab-separated with a header line; with several files a first\n"
        "column 'file' names the file. Exit status: 0 when every file held a note,\n"
        "1 when a file held none, 2 on errors.\n",
        kProgram);
}

// The empty check matters: on empty text, end would equal the text's end and pass. Trailing
// characters, out-of-range values that set errno, and infinities or NaN are all rejected.
// Exponents are accepted, so "1e1" gives 10.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Always returns false, so callers can return its result directly.
bool OptionError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return false;
}

// Returns false after printing the reason; sets help when --help was asked.
bool ParseOptions(int argc, char** argv, Options& options, bool& help) {
    // Once "--" is seen, every later argument is a file name, even one that starts with a dash.
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and anything not starting with "--" are files, except single-dash words such
        // as "-x", which are rejected as unknown options.
        if (onlyFiles || arg == "-" || arg.rfind("--", 0) != 0) {
            if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
                return OptionError("unknown option '" + arg + "'");
            }
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Splits "--a4=432" into the option and "432"; an empty value after "=" still counts as
        // given and then fails number parsing.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        if (arg == "--help" || arg == "--summary") {
            if (hasValue) {
                return OptionError("option '" + arg + "' takes no value");
            }
            (arg == "--help" ? help : options.summary) = true;
            continue;
        }
        if (arg != "--noise-filter" && arg != "--level" && arg != "--a4" && arg != "--method" &&
            arg != "--octaves") {
            return OptionError("unknown option '" + arg + "'");
        }
        // The value is taken from the next argument whatever it looks like, so "--a4 --summary"
        // fails as not a number.
        if (!hasValue) {
            if (i + 1 >= argc) {
                return OptionError("option '" + arg + "' needs a value");
            }
            value = argv[++i];
        }
        if (arg == "--method") {
            if (value == "classic") {
                options.method = Method::Classic;
            } else if (value == "precise") {
                options.method = Method::Precise;
            } else {
                return OptionError("--method takes classic or precise, not '" + value + "'");
            }
            continue;
        }
        if (arg == "--octaves") {
            if (value != "a" && value != "c") {
                return OptionError("--octaves takes a or c, not '" + value + "'");
            }
            options.octaveNumbering =
                value == "c" ? kOctaveNumberingScientific : kOctaveNumberingClassic;
            continue;
        }
        double number = 0.0;
        if (!ParseNumber(value, number)) {
            std::string message = "'";
            message += value;
            message += "' is not a number (option ";
            message += arg;
            message += ")";
            return OptionError(message);
        }
        if (arg == "--noise-filter") {
            // Rejects fractions such as "10.5"; "1e1" passes as the whole number 10.
            if (number < 0.0 || number > 100.0 || number != std::floor(number)) {
                return OptionError("--noise-filter takes a whole number from 0 to 100, not '" +
                                   value + "'");
            }
            options.noiseFilter = static_cast<int>(number);
        } else if (arg == "--level") {
            if (number < 0.0 || number > 100.0) {
                return OptionError("--level takes a value from 0 to 100, not '" + value + "'");
            }
            options.level = number;
        } else {
            if (number < 100.0 || number > 1000.0) {
                return OptionError("--a4 takes a frequency from 100 to 1000 Hz, not '" + value +
                                   "'");
            }
            options.aFrequency = number;
        }
    }
    // --help alone needs no file; otherwise at least one file is required.
    if (!help && options.files.empty()) {
        return OptionError("no sound file given");
    }
    return true;
}

// Note -1 means no note and prints "-"; any other value indexes g_NoteNames.
const char* NoteName(int note) {
    return note >= 0 ? g_NoteNames[note] : "-";
}

void PrintFileColumn(bool several, const std::string& file) {
    if (several) {
        std::printf("%s\t", file.c_str());
    }
}

// The summary header always has a file column, because every summary line names its file. Block
// lines get one only with several files.
void PrintHeader(const Options& options, bool several) {
    if (options.summary) {
        std::printf("file\tmedian_hz\tnote\toctave\tcents\tspread_cents\tblocks\n");
    } else {
        PrintFileColumn(several, "file");
        std::printf("time_s\tcoarse_hz\tfine_hz\tnote\toctave\tcents\n");
    }
}

// Analyses one file; returns false after reporting an error. noteFound tells
// whether the printed output names a note. precise is null in the classic
// method; one estimator, planned once, serves every file.
bool AnalyseFile(const std::string& file, const Options& options, bool several,
                 const NoteModel& model, PrecisePitch* precise, bool& headerPrinted,
                 bool& noteFound) {
    noteFound = false;
    // Standard input gets a readable name in error messages, while output lines still print "-".
    const std::string shown = file == "-" ? "standard input" : file;
    std::string error;
    SoundFileReader reader;
    if (!reader.Open(file, error)) {
        std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, shown.c_str(), error.c_str());
        return false;
    }
    // The header waits for the first readable file, so a lone error prints nothing on stdout.
    if (!headerPrinted) {
        PrintHeader(options, several);
        headerPrinted = true;
    }

    // A fresh processor, and a reset of the shared estimator, keep one file's block history from
    // affecting the next.
    BlockProcessor processor;
    if (precise != nullptr) {
        precise->Reset();
    }
    // The gate depends only on the options, so it is computed once per file rather than once per
    // block.
    const double minPeak = PrecisePitch::GateLevel(options.noiseFilter, options.level);
    // Both branches return whether the block produced an estimate, and both fill fineHz and
    // coarseHz.
    auto estimate = [&](const int16_t* samples, int count, double& fineHz, double& coarseHz) {
        if (precise != nullptr) {
            return precise->Process(samples, count, minPeak, fineHz, coarseHz);
        }
        return processor.Process(samples, count, options.noiseFilter, options.level, fineHz,
                                 coarseHz);
    };
    std::vector<BlockEstimate> estimates;
    std::vector<int16_t> block(BlockProcessor::kBlockSamples);
    // index counts every block read, including those without an estimate, so times stay true to
    // the file.
    for (long index = 0;; ++index) {
        // The last block can be shorter than kBlockSamples; n passes its real length on.
        const int n = reader.Read(block.data(), BlockProcessor::kBlockSamples, error);
        if (n < 0) {
            std::fprintf(stderr, "%s: cannot read '%s': %s\n", kProgram, shown.c_str(),
                         error.c_str());
            return false;
        }
        if (n == 0) {
            break;
        }
        BlockEstimate e;
        // Time of the block's start, such as 3 * 1024 / 8000 = 0.384 s for the fourth block at the
        // rates in the usage text.
        e.m_dTime = static_cast<double>(index) * BlockProcessor::kBlockSamples /
                    BlockProcessor::kSampleRate;
        // Blocks without an estimate are neither printed nor summarised.
        if (!estimate(block.data(), n, e.m_dFineHz, e.m_dCoarseHz)) {
            continue;
        }
        if (options.summary) {
            estimates.push_back(e);
            continue;
        }
        int note = -1;
        int octave = -1;
        double coarseCents = 0.0;
        const double cents = model.FindNote(e.m_dFineHz, e.m_dCoarseHz, NoteModel::kModeAutomatic,
                                            note, octave, coarseCents);
        // Any block with a note is enough for the file to count as holding one.
        noteFound = noteFound || note >= 0;
        PrintFileColumn(several, file);
        std::printf("%.3f\t%.2f\t%.2f\t%s\t%d\t%.2f\n", e.m_dTime, e.m_dCoarseHz, e.m_dFineHz,
                    NoteName(note), DisplayOctave(note, octave, options.octaveNumbering), cents);
    }

    if (options.summary) {
        const PitchSummary s = Summarise(estimates, model);
        // In summary mode only the median's note decides, not individual blocks.
        noteFound = s.m_nNote >= 0;
        std::printf("%s\t%.2f\t%s\t%d\t%.2f\t%.2f\t%d\n", file.c_str(), s.m_dMedianHz,
                    NoteName(s.m_nNote),
                    DisplayOctave(s.m_nNote, s.m_nOctave, options.octaveNumbering), s.m_dCents,
                    s.m_dSpreadCents, s.m_nBlocks);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, options, help)) {
        return kExitError;
    }
    if (help) {
        PrintUsage(stdout);
        // Help succeeds only if it actually reached stdout.
        return std::fflush(stdout) == 0 ? kExitOk : kExitError;
    }

    NoteModel model;
    // The A frequency must be set before BuildNoteTable, which builds the table from it.
    model.m_dAFrequency = options.aFrequency;
    model.BuildNoteTable();
    if (options.method == Method::Precise) {
        // Precise mode reaches 27.5 Hz, so notes from octave 0 must be searchable.
        model.SetLowestOctave(0);
    }

    // Stays null in classic mode, which tells AnalyseFile to use BlockProcessor.
    std::unique_ptr<PrecisePitch> precise;
    if (options.method == Method::Precise) {
        precise = std::make_unique<PrecisePitch>();
    }

    const bool several = options.files.size() > 1;
    bool headerPrinted = false;
    int status = kExitOk;
    for (const std::string& file : options.files) {
        bool noteFound = false;
        // An error sets 2 regardless of earlier results; a file without a note lowers 0 to 1 but
        // never replaces 2.
        if (!AnalyseFile(file, options, several, model, precise.get(), headerPrinted, noteFound)) {
            status = kExitError;
        } else if (!noteFound && status == kExitOk) {
            status = kExitNoNote;
        }
        // Flushing after each file keeps output in file order with the error messages on stderr.
        std::fflush(stdout);
    }
    // Catches write failures, such as a full disk or closed pipe, that the per-file flushes left
    // unreported.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(errno));
        return kExitError;
    }
    return status;
}
