#pragma once

#include <rtaudio/RtAudio.h>

#include <string>
#include <vector>

namespace orv {

// The sound APIs a stream is opened with, in order. Once the sound server has
// been reached in this process it is the only one: probing the hardware
// behind a server that went away only fills stderr and finds busy devices.
std::vector<RtAudio::Api> AudioApisToTry();

// Why each API tried refused, in the order tried: the first is usually the
// one that matters, the later ones only say the hardware is not there.
class ApiFailures {
public:
    void Add(RtAudio::Api api, const std::string& text);
    // Says no API is available when nothing was tried.
    [[nodiscard]] std::string Text() const;

private:
    std::string m_text;
};

} // namespace orv
