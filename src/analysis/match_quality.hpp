// Match quality: how evenly the two teams of a battle are matched. The four scored factors, the
// overall score with its verdict, and the result with its JSON form.
//
// Sections: factors, overall score, result.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/roster_readiness.hpp"
#include "analysis/roster_rules.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// --- Factors ----------------------------------------------------------------------------------

struct QualityFactor {
    std::string name;
    std::string detail;
    double score = 0.0;  // 0 to 100, higher is more even
    double weight = 0.0;
};

// Team balance (weight 0.35): ally win chance from the effective PR difference and the win
// rate difference. Takes the eligible rows of each team and the coverage of the full rosters.
QualityFactor score_team_balance(std::span<const PlayerRow* const> allies,
                                 std::span<const PlayerRow* const> enemies,
                                 const RatedCoverage& coverage);
// Divisions (weight 0.20): same-clan stacks on one side. Takes the eligible rows.
QualityFactor score_divisions(std::span<const PlayerRow* const> allies,
                              std::span<const PlayerRow* const> enemies);
// Skill distribution (weight 0.25): PR spread and standard deviation. Takes the eligible rows.
QualityFactor score_skill_distribution(std::span<const PlayerRow* const> allies,
                                       std::span<const PlayerRow* const> enemies);
// Class distribution (weight 0.20): class count gaps and class-heavy teams. Takes the classed
// rows (players_with_class). With no classed row on either side (no ship data yet) nothing can
// be compared: the neutral 50 with kClassesUnknownText.
inline constexpr std::string_view kClassesUnknownText =
    "Ship classes not known yet — class balance not scored";
QualityFactor score_class_distribution(std::span<const PlayerRow* const> allies,
                                       std::span<const PlayerRow* const> enemies);

// --- Overall score ----------------------------------------------------------------------------

// Sum of score × weight, clamped to [0, 100], rounded half to even.
std::int64_t weighted_overall(std::span<const QualityFactor> factors);
std::string_view quality_verdict(std::int64_t overall);

// --- Result -----------------------------------------------------------------------------------

// What the caller knows beside the two rosters.
struct MatchQualityInput {
    std::string mode;         // battle-type display name
    std::string stats_error;  // the statistics service's last error, empty when none
    bool roster_present = false;
    bool stats_configured = false;
    bool demo_stats = false;
};

struct MatchQuality {
    std::int64_t overall_score = 0;
    std::vector<QualityFactor> factors;
    std::string summary;
    bool ready = false;
    bool applicable = true;
    std::string tier = "full";
    std::string mode_kind = "other";
    std::string context_note;
    AnalysisStatus status;
};

// No factors, nothing scored, waiting status.
MatchQuality match_quality_default();

// Scores a battle: all four factors for a full roster, team balance only for a partial one,
// no score for a duel scope or a roster that cannot be analysed.
MatchQuality score_match_quality(std::span<const PlayerRow> allies,
                                 std::span<const PlayerRow> enemies,
                                 const MatchQualityInput& input);

// {"name", "score" (one decimal), "weight", "detail"}.
nlohmann::json factor_json(const QualityFactor& factor);
nlohmann::json match_quality_json(const MatchQuality& quality);

// --- Number helpers shared with the narrative -------------------------------------------------

// Rounds half to even to a whole number; a non-finite value is returned unchanged.
double round_half_even(double value);
// Rounds to one decimal as the decimal text would show it, exact halves to even (87.25 -> 87.2);
// a non-finite value is returned unchanged.
double round_one_decimal(double value);

}  // namespace tidebell
