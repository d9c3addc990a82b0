// Career statistics and badges that the ratings job read for a replay's players, merged into the
// roster rows the report shows. No drawing: the report page and its toolbar both call it.
#pragma once

#include <vector>

#include "players/player_row.hpp"
#include "ui/status/replay_ratings.hpp"

namespace tidebell::ui {

// Fills the rows from the ratings, matching rows by name. A row without statistics takes its
// entry's statistics; a row that has statistics keeps them. A row with a badges entry takes its
// four badge values, each only when it is 0 or more and cleared otherwise.
void merge_replay_ratings(std::vector<PlayerRow>& rows, const ReplayRatings& ratings);

}  // namespace tidebell::ui
