// The Matchmaking tab's two answers decoded: the player's analysis (`get_matchmaking_analysis`,
// the `MatchmakingAnalysis` form) and the server-wide sample (`request_mm_global`), each with
// its class distribution and skill balance as typed rows.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "players/player_stats.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

// How often a match held `n` ships of one class, and the win rate at that count.
struct ClassCountBucket {
    std::int64_t n = 0;
    std::int64_t battles = 0;
    std::optional<double> pct;
    std::optional<double> winRate;
};

// One ship class's spread over the matches: its average count and its buckets.
struct ClassDistribution {
    std::string shipClass;  // the "class" key: "CV", "DD", …
    std::optional<double> avg;
    std::vector<ClassCountBucket> buckets;
};

// One skill-balance group of matches ("Even", "Mixed", "Polarised").
struct SkillGroup {
    std::string label;
    std::int64_t battles = 0;
    std::optional<double> winRate;
};

struct MatchmakingAnswer {
    bool loading = false;
    std::string error;   // a failure's text, or the analysis's own "error"
    std::string region;  // the analysis's region; a failure may name one too
    // The analysis; its two JSON members stay null, their rows are the two lists below.
    std::optional<MatchmakingAnalysis> analysis;
    bool battles_known = false;  // `totalBattles` or `sampleBattles` was a number
    std::vector<ClassDistribution> class_distribution;
    std::vector<SkillGroup> skill_variance;
    UnreadableElements unreadable;  // list elements that were not objects
};

// The analysis as the Matchmaking tab reads it: every key optional, the alternates
// ("winRate"/"baseWinRate", "class_distribution", "skill_variance", "win_rate", "frequency", …)
// tried in turn, numbers of any JSON kind. Null is no answer yet (no analysis); any other value
// that is not an object fails.
JsonRead<MatchmakingAnswer> decode_matchmaking_analysis(const nlohmann::json& answer);

struct ServerWideAnswer {
    bool loading = false;
    std::string error;
    std::int64_t sample_count = 0;  // 0 when the service sends none
    std::vector<ClassDistribution> class_distribution;
    std::vector<SkillGroup> skill_variance;
    UnreadableElements unreadable;
};

// The server-wide sample (built in, or the statistics service's answer): classDistribution (else
// class_distribution) and skillVariance (else skill_variance) lists, sampleCount when sent; a
// failure carries "error". Read like the analysis; fails only for an answer that is not an object.
JsonRead<ServerWideAnswer> decode_mm_global(const nlohmann::json& answer);

}  // namespace tidebell::ui
