#pragma once

#include <QString>

#include <chrono>

namespace orv {

// Flags of PlaySound.
enum PlaySoundFlags : unsigned {
    SND_SYNC = 0x0000,
    SND_ASYNC = 0x0001,
    SND_NODEFAULT = 0x0002,
    SND_FILENAME = 0x00020000,
    SND_RESOURCE = 0x00040004,
};

// Plays a sound through the one output stream of the program's sound player.
// With SND_FILENAME the name is a file path; with SND_RESOURCE a Qt resource
// path (":/..."). A new sound cuts off the one playing. A file that is missing,
// unreadable or not a sound plays the program's default sound unless
// SND_NODEFAULT is given. An empty name stops the sound playing. Without
// SND_ASYNC the call returns when the sound has ended. Returns false when
// nothing could be played. Any thread.
bool PlaySound(const QString& name, unsigned flags);

// Like PlaySound, but the sound starts at the output sample that belongs to
// `when` plus SoundPlayerLatency(), so that sounds asked for at even moments
// come out evenly spaced, whatever the delays of the thread that asks. A
// moment already too late plays at once. Any thread.
bool PlaySoundAt(const QString& name, unsigned flags, std::chrono::steady_clock::time_point when);

// The fixed delay PlaySoundAt adds between a moment and the output sample.
std::chrono::milliseconds SoundPlayerLatency();

// Stops whatever plays and closes the output stream unless a hold keeps it
// open. Any thread.
void StopSound();

// Keeps the output stream open (and so its sample clock running) while it
// lives: sounds placed by PlaySoundAt then keep their spacing from the first
// one on. Opening the stream may fail; the hold then retries at the next
// sound. Any thread.
class SoundPlayerHold {
public:
    SoundPlayerHold();
    ~SoundPlayerHold();
    SoundPlayerHold(const SoundPlayerHold&) = delete;
    SoundPlayerHold& operator=(const SoundPlayerHold&) = delete;
};

// What the player did, for tests and measurements.
struct SoundPlayerStats {
    unsigned decodes = 0;     // files or resources decoded (cache misses)
    unsigned defaults = 0;    // times the default sound stood in
    unsigned late = 0;        // timed sounds that could not start at their sample
    unsigned streamOpens = 0; // output streams opened
};
SoundPlayerStats GetSoundPlayerStats();

} // namespace orv
