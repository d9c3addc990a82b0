// The two team columns of the Battle tab, each a card holding its side in the chosen layout:
// the Fleet panels or the roster table.
#pragma once

#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::ui {

class WindowRequests;

// The two team columns: side by side when `wide`, else the allies above the enemies. The rows
// come already streamer-masked; `query` is the lower-cased search text. A click on a player's
// panel (not a bot's) or on a table row (a bot's too) stores the row's JSON in
// `state.dialogs.player_detail`.
void team_columns(bool wide, AppState& state, const std::vector<PlayerRow>& allies,
                  const TeamSummary& ally_summary, std::string_view query, BattleViewMode mode,
                  float row_height, const std::vector<PlayerRow>& enemies,
                  const TeamSummary& enemy_summary, WindowRequests& window);

// One side's column card, as wide as the space available: the Fleet body, or in `table_mode`
// the roster table.
void team_roster_column(AppState& state, std::string_view title, Colour colour,
                        const std::vector<PlayerRow>& players, const TeamSummary& summary,
                        std::string_view query, bool table_mode, bool is_enemy, float row_height,
                        WindowRequests& window);

}  // namespace tidebell::ui
