// The process-wide armour service the window uses: made on first use, with the real loaders,
// its "armor-service" thread running for the rest of the process.
#pragma once

#include "armory/armor_service.hpp"

namespace tidebell {

// The loaders that read the game: the ship list and the armour extraction with their caches.
ArmorLoaders game_armor_loaders();

// The one handle; the first call starts the thread (a thread that cannot start is a panic).
ArmorService& shared_armor_service();

}  // namespace tidebell
