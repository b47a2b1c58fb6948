#pragma once

#include <functional>

class RtAudio;

namespace orv {

// Stops `audio`'s stream at once and closes it. Errors are swallowed: a
// stream that is already broken has nothing left to release.
void EndRtAudioStream(RtAudio& audio);

// Runs `close` on a process-wide thread, after every close handed over before
// it. Ending a server stream waits for the read or write in progress, which a
// loaded server can stretch to seconds; the thread a user is waiting on hands
// that wait over instead. Everything handed over has run when the process
// exits normally, unless a close hangs in the sound library for seconds: the
// exit then goes ahead without it. What is handed over while the process
// exits runs on the spot.
void CloseInBackground(std::function<void()> close);

} // namespace orv
