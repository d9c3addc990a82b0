// Matchmaking statistics from the player's own replays: win rates by time of day and by the
// opponent classes met, how each class was spread over the matches, and the skill spread of the
// match log. The outcomes read on the way are written into the match log first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "monitor/battle_reader.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell {

// At most this many of the newest replays with an outcome are counted.
inline constexpr std::size_t kMatchmakingReplayLimit = 500;

// One counted battle.
struct ReplayMatch {
    int hour = 0;  // of the recording PC's clock
    bool won = false;
    // Ships of each class in the whole match and among the enemies: CV, SS, DD, CA, BB.
    std::array<int, 5> ships{};
    std::array<int, 5> enemy_ships{};
};

// The analysis of the counted battles; none when there are none. `skill_variance` goes in as it
// is; no base win rate (the caller fills it) and no server population (no source).
std::optional<MatchmakingAnalysis> matchmaking_from_matches(const std::vector<ReplayMatch>& matches,
                                                            std::int64_t account_id,
                                                            const std::string& region,
                                                            nlohmann::json skill_variance);

// The player's replays of the reader's folder (block 3 names the account), newest first, with an
// outcome; none without a folder or without any such battle. Reads many files: call on a job.
std::optional<MatchmakingAnalysis> matchmaking_from_replays(const BattleReader& reader,
                                                            std::int64_t account_id,
                                                            const std::string& region,
                                                            const ShipDb& ships);
std::optional<MatchmakingAnalysis> matchmaking_from_replays(const BattleReader& reader,
                                                            std::int64_t account_id,
                                                            const std::string& region);

}  // namespace tidebell
