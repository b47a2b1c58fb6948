/*
 * Works out one beat and keeps no state of its own: the caller passes the next beat the nextCount
 * it gets back.
 */
#include "BeatStep.h"

#include <algorithm>

namespace orv {

BeatStep StepBeat(int count, int beatsPerMeasure, std::chrono::steady_clock::time_point due,
                  std::chrono::steady_clock::duration latency) {
    BeatStep step;
    // Fewer than one would divide by zero.
    step.beats = std::max(1, beatsPerMeasure);
    step.position = count % step.beats;
    step.measure = step.position == 0;
    // With 4 beats, a count of 4 gives position 0, a measure beat, and nextCount 1.
    step.nextCount = step.measure ? 1 : count + 1;
    step.playAt = due;
    step.heard = due + latency;
    return step;
}

} // namespace orv
