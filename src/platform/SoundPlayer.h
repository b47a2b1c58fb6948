#pragma once

#include <QString>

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
// SND_NODEFAULT is given. Returns false when nothing could be played. Any thread.
bool PlaySound(const QString& name, unsigned flags);

// Stops whatever plays and closes the output stream. Any thread.
void StopSound();

} // namespace orv
