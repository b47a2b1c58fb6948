#pragma once

#include <rtaudio/RtAudio.h>

#include <vector>

namespace orv {

// The sound APIs a stream is opened with, in order. Once the sound server has
// been reached in this process it is the only one: probing the hardware
// behind a server that went away only fills stderr and finds busy devices.
std::vector<RtAudio::Api> AudioApisToTry();

} // namespace orv
