// The scouting report's team tables: allies and enemies side by side, one row per player with the
// rating badge and four sortable statistics.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// Draws both tables in two equal columns of the available width. `ally_summary` and
// `enemy_summary` are the side summaries of the report page; `search` is lower-cased; the top
// account ids are 0 when a side has no top player. A clicked header toggles `team_sort` (back to
// none when it already holds that key); a clicked player row replaces `selected_player`.
void report_team_tables(const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies,
                        const nlohmann::json& ally_summary, const nlohmann::json& enemy_summary,
                        std::string_view search, std::int64_t ally_top_account,
                        std::int64_t enemy_top_account, RosterSort& team_sort, RatingMetric metric,
                        std::optional<nlohmann::json>& selected_player);

}  // namespace tidebell::ui
