// The Battle tab's toolbar: the Roster / Analysis switch, the display-settings popup and the
// share-card button, at the right end of the battle header row.
#pragma once

#include <nlohmann/json.hpp>

#include "app/app_commands.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// Draws the toolbar on the current row, its right end at the right edge of the content region.
// Changes of the display settings go to `state` and are stored through `commands`.
void battle_toolbar(AppState& state, const nlohmann::json& status, const AppCommands& commands,
                    WindowRequests& window);

}  // namespace tidebell::ui
