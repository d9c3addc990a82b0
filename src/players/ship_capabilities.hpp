// ShipCapabilities: a ship's detection and torpedo ranges as the enemy intel of the Battle tab
// shows them. A plain record; the built-in table that fills it is refdata's.
#pragma once

#include <optional>

namespace tidebell {

// Ranges in kilometres; absent when the ship has no such equipment or the table does not say.
struct ShipCapabilities {
    std::optional<float> radar;
    std::optional<float> hydro;
    std::optional<float> torpedo;
    std::optional<float> concealment;

    friend bool operator==(const ShipCapabilities&, const ShipCapabilities&) = default;
};

}  // namespace tidebell
