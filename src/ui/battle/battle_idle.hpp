// The Battle tab between battles: the standby page with its status cards and shortcuts, the
// first-run demo banner, the game-folder picker and the small pieces these cards share.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/app_commands.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// The idle screen, inside the scroll area the caller provides. A clicked shortcut sets
// `state.view`; the account card's buttons set `state.auth_status` and `state.auth_open`.
void battle_idle_view(bool source_connected, const nlohmann::json& status, AppState& state,
                      bool signed_in, const nlohmann::json& wg_auth, const AppCommands& commands,
                      WindowRequests& window);

// The game-folder picker: "Browse folder…", a typed path with "Use path", the current folder.
// A refused path leaves its message in `folder_message`.
void game_folder_picker(std::string& folder_input, std::string& folder_message,
                        const nlohmann::json& status, const AppCommands& commands);

// The first-run demo banner's row; "Got it" sets `state.demo_banner_dismissed` and stores it.
void demo_banner(AppState& state, const AppCommands& commands);

// The 132 × 132 radar emblem of the standby, loading and preload screens.
void radar_emblem();

}  // namespace tidebell::ui
