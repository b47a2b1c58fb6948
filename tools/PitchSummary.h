#pragma once

#include "analysis/NoteModel.h"

#include <vector>

namespace orv {

// One analysed block that produced estimates.
struct BlockEstimate {
    double m_dTime = 0.0; // start of the block in the file, seconds
    double m_dCoarseHz = 0.0;
    double m_dFineHz = 0.0;
};

struct PitchSummary {
    double m_dMedianHz = 0.0; // 0 when no block counted
    int m_nNote = -1;
    int m_nOctave = -1;
    double m_dCents = NO_NOTE_CENTS;
    double m_dSpreadCents = 0.0;
    int m_nBlocks = 0; // estimates that went into the median
};

// The sustained part is every estimate from the one that filled the
// eight-block history onwards, or all of them when there are fewer; estimates
// of 0 Hz (no energy in the band) are left out. The note is the automatic
// search on the median; the spread is the interquartile range of the counted
// estimates in cents against the median.
PitchSummary Summarise(const std::vector<BlockEstimate>& estimates, const NoteModel& model);

} // namespace orv
