#include "ui/battle/battle_fleet.hpp"

namespace tidebell::ui {

void team_columns(bool, AppState&, const std::vector<PlayerRow>&, const nlohmann::json&,
                  std::string_view, BattleViewMode, float, const std::vector<PlayerRow>&,
                  const nlohmann::json&, WindowRequests&) {}

void caption_value_pair(std::string_view, std::string_view, Colour) {}

}  // namespace tidebell::ui
