// The capability table: well-known ships with their radar, hydro, torpedo and concealment
// ranges, and the name matching that finds a roster ship in it. Built into the program, built
// once on first use and shared by all threads afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "players/ship_capabilities.hpp"

namespace tidebell {

// Lower-cased, common Latin diacritics folded to plain letters ("ß" → "ss", "æ" → "ae",
// "œ" → "oe"), and everything but a–z and 0–9 dropped: "Großer Kurfürst" → "grosserkurfurst".
std::string normalize_ship_name(std::string_view name);

// The table's capabilities of the ship, matched by normalised name; none for an unknown or
// empty name.
std::optional<ShipCapabilities> ship_capabilities_for(std::string_view name);

}  // namespace tidebell
