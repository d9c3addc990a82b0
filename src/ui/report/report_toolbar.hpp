// The row of actions above a History report: in-game chat, site render, publishing the battle
// report and the share card.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ui/state.hpp"

namespace tidebell::ui {

// Draws the toolbar into the current row for the battle entry `entry` of the History list whose
// replay is `file` (empty when the entry has none) and runs the actions clicked in this frame.
// `report` is the report object of the selected file; it may be absent (null), still loading or
// of another file.
void report_toolbar(const std::string& file, AppState& state, ApiState& api,
                    const nlohmann::json& report, const nlohmann::json& entry);

}  // namespace tidebell::ui
