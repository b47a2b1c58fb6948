#pragma once

#include <chrono>

namespace orv {

// What one metronome beat does, worked out from the beats counted since the
// last measure sound, the beats per measure read for this beat and the
// beat's due moment.
struct BeatStep {
    int position = 0;                             // place in the measure; 0 is the measure beat
    int beats = 1;                                // beats per measure used (at least 1)
    bool measure = false;                         // play the measure sound, else the other sound
    int nextCount = 0;                            // the count the next beat starts from
    std::chrono::steady_clock::time_point playAt; // the moment asked of the player
    std::chrono::steady_clock::time_point heard;  // when it comes out
};

// The count restarts at 1 after a measure beat. A measure of fewer than one
// beat counts as one. When the beats per measure change between two beats,
// the count carries on and the measure beat comes when it is a multiple of
// the new number.
BeatStep StepBeat(int count, int beatsPerMeasure, std::chrono::steady_clock::time_point due,
                  std::chrono::steady_clock::duration latency);

} // namespace orv
