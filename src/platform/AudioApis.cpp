/*
 * Decides the order in which RtAudio's APIs are tried and gathers each API's refusal into one
 * message.
 */
#include "AudioApis.h"

#include "Mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

namespace orv {
namespace {

// ALSA's library reports every failed probe on stderr by itself.
void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*fmt*/, ...) {}

} // namespace

std::vector<RtAudio::Api> AudioApisToTry() {
    static std::once_flag quiet;
    // call_once installs the silent ALSA handler only on the first call, even if several threads
    // ask at once.
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    const auto has = [&](RtAudio::Api api) {
        return std::find(compiled.begin(), compiled.end(), api) != compiled.end();
    };
    std::vector<RtAudio::Api> order;
    if (has(RtAudio::LINUX_PULSE)) {
        order.push_back(RtAudio::LINUX_PULSE);
        // If PulseAudio is built in but no server has been seen, ALSA and then JACK follow it.
        if (MixerServerSeen()) {
            return order;
        }
    }
    for (const RtAudio::Api api : {RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}) {
        if (has(api)) {
            order.push_back(api);
        }
    }
    // The list is empty when none of the three APIs was compiled in.
    return order;
}

void ApiFailures::Add(RtAudio::Api api, const std::string& text) {
    if (!m_text.empty()) {
        m_text += "; ";
    }
    // Each entry is the API's name and its text, with an empty text written as failed; every entry
    // after the first follows a semicolon.
    m_text += RtAudio::getApiName(api) + ": " + (text.empty() ? "failed" : text);
}

std::string ApiFailures::Text() const {
    return m_text.empty() ? "no audio API is available" : m_text;
}

} // namespace orv
