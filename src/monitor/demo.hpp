// The demo battle: a complete live battle of twelve against twelve built from fixed tables and
// arithmetic on the row number, shown without the game (demo mode and the first-run demo).
// Nothing is random and nothing depends on the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/battle_data.hpp"
#include "players/player_row.hpp"

namespace tidebell {

inline constexpr std::int64_t kDemoAllyOffset = 0;
inline constexpr std::int64_t kDemoEnemyOffset = 9;

// One team of 12 rows in roster order: team offset (0 allies, 9 enemies), the relation of every
// row and whether row 0 is the user's own.
std::vector<PlayerRow> demo_roster(std::int64_t offset, std::int64_t relation, bool with_self);

// TIDEBELL_DEMO_CB: the clan-battle variant for "1" or "true" in any letter case.
bool demo_clan_battle_wanted(const std::optional<std::string>& value);

// The live demo battle; reads TIDEBELL_DEMO_CB each call.
BattleData demo_clan_battle();

}  // namespace tidebell
