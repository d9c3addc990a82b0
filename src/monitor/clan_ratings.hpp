// The clans of a battle's two teams with their clan-battle standing, for the battle status: each
// team's majority tag asked of the statistics provider's clans by tags, written as the six clan
// keys of "clan_battle".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "players/player_row.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// "ally_tag", "enemy_tag", "ally_last_season_league", "enemy_last_season_league",
// "ally_ratings_winrate", "enemy_ratings_winrate". Asks the provider only when a team has a tag.
nlohmann::json apply_clan_ratings(StatsProvider& provider, const std::vector<PlayerRow>& allies,
                                  const std::vector<PlayerRow>& enemies, const std::string& region);

}  // namespace tidebell
