/*
 * Reduces one file's block estimates to a single pitch. It keeps the sustained estimates and sorts
 * their nonzero fine frequencies. From them it takes the median, the note the model finds for that
 * median, and the interquartile spread in cents.
 */
#include "PitchSummary.h"

#include "analysis/BlockProcessor.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Linear interpolation between the closest ranks; values must be sorted.
double Quantile(const std::vector<double>& sorted, double q) {
    // Needs at least one value, which Summarise ensures by returning early. For three values and q
    // 0.25, pos is 0.5, so the result lies halfway between the first two.
    const double pos = q * static_cast<double>(sorted.size() - 1);
    const auto lower = static_cast<size_t>(std::floor(pos));
    // Clamping stops q 1 or a single value from reading past the end.
    const size_t upper = std::min(lower + 1, sorted.size() - 1);
    const double frac = pos - static_cast<double>(lower);
    return sorted[lower] + (sorted[upper] - sorted[lower]) * frac;
}

} // namespace

PitchSummary Summarise(const std::vector<BlockEstimate>& estimates, const NoteModel& model) {
    const size_t first =
        estimates.size() >= BlockProcessor::kHistoryBlocks ? BlockProcessor::kHistoryBlocks - 1 : 0;
    std::vector<double> hz;
    for (size_t i = first; i < estimates.size(); ++i) {
        if (estimates[i].m_dFineHz > 0.0) {
            hz.push_back(estimates[i].m_dFineHz);
        }
    }
    PitchSummary summary;
    if (hz.empty()) {
        return summary;
    }
    std::sort(hz.begin(), hz.end());
    summary.m_nBlocks = static_cast<int>(hz.size());
    summary.m_dMedianHz = Quantile(hz, 0.5);

    double coarseCents = 0.0;
    // The median serves as both the fine and the coarse frequency.
    summary.m_dCents =
        model.FindNote(summary.m_dMedianHz, summary.m_dMedianHz, NoteModel::kModeAutomatic,
                       summary.m_nNote, summary.m_nOctave, coarseCents);

    // Cents against the median keep their order, so the quartiles carry over.
    summary.m_dSpreadCents = CentsFromTarget(Quantile(hz, 0.75), summary.m_dMedianHz) -
                             CentsFromTarget(Quantile(hz, 0.25), summary.m_dMedianHz);
    return summary;
}

} // namespace orv
