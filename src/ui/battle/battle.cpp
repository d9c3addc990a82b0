#include "ui/battle/battle.hpp"

namespace tidebell::ui {

void show_battle_view(AppState&, const nlohmann::json&, const AppCommands&, WindowRequests&) {}

}  // namespace tidebell::ui
