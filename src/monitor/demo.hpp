// The demo battles: a complete live battle of twelve against twelve and one finished battle's
// report, built from fixed tables and arithmetic on the row number, shown without the game (demo
// mode and the first-run demo). Nothing is random and nothing depends on the clock.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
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

// One team's post-battle result rows as JSON objects, highest damage first; the same arguments.
std::vector<nlohmann::json> demo_result_rows(std::int64_t offset, std::int64_t relation,
                                             bool with_self);

// The demo battle report answered as the History tab's single entry while a demo shows.
nlohmann::json demo_battle_step();

// TIDEBELL_DEMO_CB: the clan-battle variant for "1" or "true" in any letter case.
bool demo_clan_battle_wanted(const std::optional<std::string>& value);

// The live demo battle; reads TIDEBELL_DEMO_CB each call.
BattleData demo_clan_battle();

}  // namespace tidebell
