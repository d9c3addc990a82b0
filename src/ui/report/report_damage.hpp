// The damage section of a finished battle's report: the header with the outcome banner and the
// personal strip, the team damage row and both results tables.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/state.hpp"

namespace tidebell::ui {

// Draws the section for `report` (a report object with "has_results": true) into the current
// layout. Writes `results_sort` and `player_detail` of `state` when a header or a row is clicked.
void report_damage_section(AppState& state, const nlohmann::json& report);

// The History view's demo-mode entry: the damage section of the first listed battle.
void demo_damage_section(AppState& state);

}  // namespace tidebell::ui
