#include "Log.h"

// Critical messages only until the rules say otherwise: a backend's texts are
// for whoever is looking into a failure, not for every user's terminal.
Q_LOGGING_CATEGORY(lcAudio, "orvandel.audio", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcMixer, "orvandel.mixer", QtCriticalMsg)
