#include "ui/battle/battle_idle.hpp"

namespace tidebell::ui {

void battle_idle_view(bool, const nlohmann::json&, AppState&, bool, const nlohmann::json&,
                      const AppCommands&, WindowRequests&) {}

void game_folder_picker(std::string&, std::string&, const nlohmann::json&, const AppCommands&) {}

void demo_banner(AppState&, const AppCommands&) {}

void radar_emblem() {}

}  // namespace tidebell::ui
