// The Fleet layout of the Battle tab: the two team columns, each a card with its header, its
// averages strip and one panel per player.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// The two team columns: side by side when `wide`, else the allies above the enemies. The rows
// come already streamer-masked; `query` is the lower-cased search text. A click on a player's
// panel (not a bot's) stores the row's JSON in `state.player_detail`.
void team_columns(bool wide, AppState& state, const std::vector<PlayerRow>& allies,
                  const nlohmann::json& ally_summary, std::string_view query, BattleViewMode mode,
                  float row_height, const std::vector<PlayerRow>& enemies,
                  const nlohmann::json& enemy_summary, WindowRequests& window);

// A caption and its value side by side, the value in `colour`.
void caption_value_pair(std::string_view caption, std::string_view value, Colour colour);

}  // namespace tidebell::ui
