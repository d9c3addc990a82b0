// The ratings of a replay's players as the window holds them: the answer of `request_replay_pr`
// decoded once. The report merges them into its roster rows by the players' names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// A player's four badge values as the ratings job read them; none when it wrote null.
struct RatingBadges {
    std::optional<std::int64_t> ship_leaderboard_rank;
    std::optional<std::int64_t> ranked_league;
    std::optional<std::int64_t> ranked_rank;
    std::optional<std::int64_t> ranked_stars;

    friend bool operator==(const RatingBadges&, const RatingBadges&) = default;
};

struct ReplayRatings {
    bool loading = false;  // the job still runs
    bool ready = false;    // the job's answer (also a failed one, with `error`)
    std::string error;
    std::map<std::string, PlayerStats, std::less<>> by_name;
    std::map<std::string, RatingBadges, std::less<>> badges_by_name;
};

// {"ready", "by_name": {name: statistics}, "badges_by_name": {name: badges}, "error"}, the loading
// answer or {"ready": false}; null (no answer yet) reads as not ready. Members optional, each of
// its own type; errors name the member and the player ("by_name: Cypky: pr: ...").
JsonRead<ReplayRatings> decode_replay_ratings(const nlohmann::json& answer);

}  // namespace tidebell::ui
