/*
 * Turns the numeric result of a capture, playback or mixer call into a sentence for the user, and
 * keeps one last error text for each thread. A backend that fails stores its reason with
 * SetLastAudioError, and the same thread reads it back with LastAudioError.
 */
#include "AudioResult.h"

namespace orv {

namespace {
// Being thread_local, each thread starts with its own empty copy and never sees the text another
// thread stored.
thread_local std::string t_lastError;
} // namespace

QString AudioResultText(int result) {
    switch (result) {
    case kAudioOk:
        return QStringLiteral("The operation completed successfully.");
    case kAudioError:
        return QStringLiteral("The sound output reported an unspecified error.");
    case kAudioBadDevice:
        return QStringLiteral("The sound device does not exist.");
    case kAudioNoDriver:
        return QStringLiteral("No sound output device or sound server could be reached.");
    case kAudioAllocated:
        return QStringLiteral("The sound output device is already in use.");
    case kAudioBadFormat:
        return QStringLiteral("The sound output device cannot play this sample format.");
    case kAudioNoMemory:
        return QStringLiteral("There is not enough memory for the sound output.");
    case kAudioInvalidParam:
        return QStringLiteral("A sound block without data was given to the sound output.");
    case kAudioUnprepared:
        return QStringLiteral("A sound block was written before it was prepared.");
    case kAudioStillPlaying:
        return QStringLiteral("Sound blocks are still playing.");
    case kAudioQueueFull:
        return QStringLiteral("Too many sound blocks are queued at once.");
    case kAudioDeviceLost:
        return QStringLiteral("The connection to the sound server was lost.");
    case kAudioInvalidLine:
        return QStringLiteral("The mixer has no such line.");
    case kAudioInvalidControl:
        return QStringLiteral("The mixer has no such control.");
    case kAudioInvalidValue:
        return QStringLiteral("The mixer control cannot take this value.");
    // Codes not listed, including gaps between known values such as 3 or 5, land here and show
    // their number, so 3 gives "Unknown sound output error 3.".
    default:
        return QStringLiteral("Unknown sound output error %1.").arg(result);
    }
}

std::string LastAudioError() {
    return t_lastError;
}

void SetLastAudioError(const std::string& text) {
    t_lastError = text;
}

} // namespace orv
