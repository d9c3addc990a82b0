// A ship's armour mesh made up for tests, benchmarks and pictures: the procedural hull of the
// game-file writers plus turrets, steering gear, torpedo bulges, hull decks and a few plates of
// the default and unknown kinds, so every armour zone occurs. Thicknesses follow what each part
// of a battleship carries, varied plate by plate.
#pragma once

#include <cstddef>
#include <string>

#include "armory/armor_service.hpp"

namespace tidebell::testing {

// Exactly `triangles` triangles (every zone from 13 triangles up), each with its own three
// vertices; normals, name lists and bounding box filled as the extraction fills them.
ShipArmor synthetic_ship_armor(std::size_t triangles, const std::string& index = "PASB999",
                               const std::string& name = "Synthetic");

}  // namespace tidebell::testing
