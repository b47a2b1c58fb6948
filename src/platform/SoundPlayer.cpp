#include "SoundPlayer.h"

// Placeholder until the player lands: plays nothing and says so.
namespace orv {
bool PlaySound(const QString& /*name*/, unsigned /*flags*/) { return false; }
void StopSound() {}
} // namespace orv
