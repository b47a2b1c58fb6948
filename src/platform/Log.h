#pragma once

#include <QLoggingCategory>

// Quiet by default; QT_LOGGING_RULES="orvandel.*=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcAudio) // capture, playback, the player, the stream closer
Q_DECLARE_LOGGING_CATEGORY(lcMixer) // the sound server connection
