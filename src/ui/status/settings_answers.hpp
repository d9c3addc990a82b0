// The answer of the settings window's statistics key "Save" ({"configured": whether a key of
// the user's is in force afterwards}).
#pragma once

#include <nlohmann/json.hpp>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// Whether a key is in force after the save; "configured" must be a boolean.
JsonRead<bool> decode_stats_key_answer(const nlohmann::json& answer);

}  // namespace tidebell::ui
