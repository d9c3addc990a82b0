// The armour service thread's opened game data: empty until the first successful opening, then
// kept unchanged for both request kinds until the thread ends.
#pragma once

#include <optional>

#include "export/ship.hpp"

namespace tidebell {

struct GameAssetsSlot {
    std::optional<hullkit::ShipAssets> assets;
};

}  // namespace tidebell
