// The matchmaking analysis: how a player fares by time of day, server population and opponent
// ship class, with the class spread and skill balance of their matches. The fields carry the
// names of their JSON keys. Here too: the seeded estimate marked as a sample, whose account is
// asked for, the reader of the statistics service's answer and the JSON form. All pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell {

struct TimeOfDayBucket {
    std::string label;
    std::int64_t hourStart = 0;
    std::int64_t hourEnd = 0;  // inclusive
    std::optional<double> winRate;
    std::int64_t battles = 0;
};

struct PopulationBucket {
    std::string label;
    std::int64_t populationMin = 0;
    std::int64_t populationMax = 0;
    std::optional<double> winRate;
    std::int64_t battles = 0;
};

struct OpponentClassBucket {
    std::string shipClass;  // a class code such as "DD"
    std::optional<double> frequencyPct;
    std::int64_t battles = 0;
    std::optional<double> winRate;
};

struct MatchmakingAnalysis {
    std::int64_t accountId = 0;
    std::string region;
    bool mock = false;  // illustrative figures, not measured ones
    std::string error;  // empty: none
    std::optional<double> baseWinRate;
    std::string winRateSource;
    std::int64_t totalBattles = 0;
    std::int64_t sampleBattles = 0;
    std::vector<TimeOfDayBucket> timeOfDay;
    std::vector<PopulationBucket> serverPopulation;
    std::vector<OpponentClassBucket> opponentShipClasses;
    nlohmann::json classDistribution;  // passed to the view as it is; null when absent
    nlohmann::json skillVariance;      // passed to the view as it is; null when absent
};

// --- Estimate ---------------------------------------------------------------------------------

// A complete, plausible analysis seeded by the account id, its bucket win rates spread around the
// career win rate (used when finite and within 20 to 80) so their battle-weighted mean stays at
// it. Always marked mock.
MatchmakingAnalysis compute_matchmaking_analysis(std::int64_t account_id, std::string_view region,
                                                 std::optional<double> career_win_rate,
                                                 std::string_view win_rate_source,
                                                 std::optional<std::int64_t> total_battles);

// Whole counts in proportion to the weights that add up to the total (largest remainders first,
// ties to the later bucket).
std::vector<std::int64_t> apportion_counts(std::span<const double> weights, std::int64_t total);

// One win rate per offset, shifted so the count-weighted mean is the base.
std::vector<double> recenter_win_rates(double base, std::span<const std::int64_t> counts,
                                       std::span<const double> offsets);

// Whose analysis is meant: the self row, a non-bot row whose name contains the own name, the
// sign-in account, the first non-bot ally; 0 when none has an id above 0.
std::int64_t self_account_id(std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies,
                             std::string_view own_name, std::int64_t sign_in_account_id);

// One count bucket of a class distribution: {"n", "battles", "pct", "winRate"}; the estimate's
// and the server-wide sample's share the form.
nlohmann::json class_count_bucket(std::int64_t n, std::int64_t battles, double pct,
                                  double win_rate);

// --- Service answer and JSON ------------------------------------------------------------------

// The service's answer read leniently (key-name and numeric-text variants); a non-object gives
// the empty record for the account and region asked for.
MatchmakingAnalysis parse_matchmaking_analysis(const nlohmann::json& answer,
                                               std::int64_t account_id, std::string_view region);

TimeOfDayBucket time_of_day_bucket_from_json(const nlohmann::json& item);
PopulationBucket population_bucket_from_json(const nlohmann::json& item);
OpponentClassBucket opponent_class_bucket_from_json(const nlohmann::json& item);

// A whole number: integers (saturated), booleans 1/0, floats truncated and saturated (NaN 0),
// texts trimmed that are exactly a signed decimal integer; 0 for anything else.
std::int64_t value_as_integer(const nlohmann::json& value);

// The camelCase form the Matchmaking view reads; every key always present.
nlohmann::json matchmaking_analysis_json(const MatchmakingAnalysis& analysis);

}  // namespace tidebell
