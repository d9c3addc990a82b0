// The Battle tab: chooses its screen from the polled battle status (replays-folder prompt,
// preload gate, running or ended battle, loading, standby) and draws it.
#pragma once

#include <nlohmann/json.hpp>

#include "app/app_commands.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// The tab body, drawn each frame in the current window while the view is Battle.
void show_battle_view(AppState& state, const nlohmann::json& status, const AppCommands& commands,
                      WindowRequests& window);

}  // namespace tidebell::ui
