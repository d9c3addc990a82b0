#include "ui/battle/battle_toolbar.hpp"

namespace tidebell::ui {

void battle_toolbar(AppState&, const nlohmann::json&, const AppCommands&, WindowRequests&) {}

}  // namespace tidebell::ui
