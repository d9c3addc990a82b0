// Career statistics and badges that the ratings job read for a replay's players, merged into the
// roster rows the report shows. No drawing: the report page and its toolbar both call it.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell::ui {

// Fills the rows from a ratings object ({"ready", "by_name", "badges_by_name"}), matching rows
// by name. A row without statistics takes the readable `PlayerStats` of its "by_name" entry; a
// row that has statistics keeps them. A row with a "badges_by_name" entry takes its four badge
// values, each only when it is a whole JSON number of 0 or more and cleared otherwise (an entry
// that is not an object clears all four). Anything that is not an object changes nothing.
void merge_replay_ratings(std::vector<PlayerRow>& rows, const nlohmann::json& ratings);

}  // namespace tidebell::ui
