#pragma once

#include <QString>

#include <string>

namespace orv {

// The result of every call into a capture, playback or mixer device: 0 is
// success, anything else an error. AudioResultText gives the text shown to
// the user.
enum AudioResult : int {
    kAudioOk = 0,
    kAudioError = 1,          // unspecified failure
    kAudioBadDevice = 2,      // no such device
    kAudioAllocated = 4,      // the device is busy
    kAudioNoDriver = 6,       // no device or sound server could be reached
    kAudioNoMemory = 7,       // out of memory
    kAudioInvalidParam = 11,  // a missing or malformed argument
    kAudioBadFormat = 32,     // the sample format cannot be used
    kAudioStillPlaying = 33,  // buffers are still queued
    kAudioUnprepared = 34,    // the buffer was not prepared
    kAudioQueueFull = 35,     // too many buffers queued at once
    kAudioDeviceLost = 36,    // the sound server went away
    kAudioInvalidLine = 1024, // mixer: no such line
    kAudioInvalidControl = 1025,
    kAudioInvalidValue = 1026,
};

QString AudioResultText(int result);

// The last error text a backend reported on the calling thread (an open that
// failed leaves its reason here); empty when none did.
std::string LastAudioError();
// Keeps `text` as the calling thread's last audio error.
void SetLastAudioError(const std::string& text);

} // namespace orv
