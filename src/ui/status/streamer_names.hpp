// The streamer mask of an answer that lists both teams' player objects ("allies" and "enemies",
// each player's "name", "clan_tag" and "is_self"): the replay report's answer, which the chat
// window masks its lines against.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/streamer.hpp"

namespace tidebell::ui {

// The mask of the allies' and then the enemies' players; empty when streamer mode is off. A
// player that is not an object is skipped, a name or tag that is not a text reads as blank and
// only the boolean true of "is_self" marks the user's row.
StreamerMask streamer_mask_from_battle(bool enabled, const nlohmann::json& status);

}  // namespace tidebell::ui
