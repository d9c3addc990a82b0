// Ships from the publisher's vehicle encyclopedia: each entry mapped to a `ShipInfo`, and the
// readable name made from the game's internal ship name when the encyclopedia has no
// translated one.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "refdata/ship_info.hpp"

namespace tidebell {

// The ships of the encyclopedia's "data" object, by id. Members whose key is no id are
// skipped; a value that is not an object, or an empty one, gives "Unknown Ship".
ShipMap ships_from_encyclopedia(const nlohmann::json& data);

// A display name from the internal name ("PASC012_Harbor_Guard" gives "Harbor Guard"); never
// empty: "Unknown Ship" when nothing readable is left.
std::string ship_name_from_index(std::optional<std::string_view> index_name);

}  // namespace tidebell
