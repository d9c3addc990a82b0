// The signed-in player beside the clan: the dashboard of a player without a clan (mode
// "player"), and the player's overview added to a clan's dashboard object.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "players/clan_records.hpp"
#include "players/player_stats.hpp"

namespace tidebell {

// A record in mode "player" that carries only the player's overview. A blank nickname becomes
// "#" and the account id; the region is trimmed, lower-cased, "eu" when empty.
ClanStats player_team_ratings(std::int64_t account_id, std::string_view nickname,
                              std::string_view region, const std::optional<PlayerStats>& stats);

// The dashboard object with "playerOverview" set for the account; non-objects and account ids
// below 1 come back unchanged.
nlohmann::json player_overview_json(const nlohmann::json& value, std::int64_t account_id,
                                    std::string_view nickname, std::string_view region,
                                    const std::optional<PlayerStats>& stats);

}  // namespace tidebell
