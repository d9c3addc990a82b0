// Match quality: how evenly the two teams of a battle are matched. The roster rules that decide
// which players count and which statistics stand for them (shared with the battle narrative),
// the four scored factors, the overall score with its verdict, and the result with its JSON form.
//
// Sections: roster rules, factors, overall score, result.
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
#include "players/player_row.hpp"

namespace tidebell {

// Rows of one team picked out of a roster, in roster order. They point into the roster, which
// must outlive them.
using RowRefs = std::vector<const PlayerRow*>;

// --- Roster rules -----------------------------------------------------------------------------
// A statistic that is missing or not a finite number counts as absent throughout.

// Not a bot and an account id above 0.
bool is_human(const PlayerRow& row);
// Human and not hiding the profile.
bool is_eligible(const PlayerRow& row);

// The PR that stands for a row: the ship PR when the player has battles in this ship, else the
// account PR, else the ship PR; with `no_ship_battles` the account PR comes first.
std::optional<double> pr_value(const PlayerRow& row);
// The win rate in percent that stands for a row: ship win rate, else account win rate; with
// `no_ship_battles` only the account win rate.
std::optional<double> wr_value(const PlayerRow& row);

// The eligible rows of one team.
RowRefs rated_players(std::span<const PlayerRow> team);
// The human rows of one team with a class text (hidden players included).
RowRefs players_with_class(std::span<const PlayerRow> team);

struct RatedCoverage {
    std::int64_t rated_allies = 0;  // eligible with a PR value
    std::int64_t human_allies = 0;
    std::int64_t rated_enemies = 0;
    std::int64_t human_enemies = 0;
};
RatedCoverage rated_coverage(std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies);

// PR values (win rates) of the rows that have one, in list order.
std::vector<double> pr_values(std::span<const PlayerRow* const> rows);
std::vector<double> wr_values(std::span<const PlayerRow* const> rows);

// "CV", "BB", "CA" or "DD": CL counts as CA, SS as DD, any other text as CA.
std::string_view class_bucket(std::string_view ship_class);

// Players per class bucket, in the order CV, BB, CA, DD.
using ClassCounts = std::array<std::int64_t, 4>;
ClassCounts class_counts(std::span<const PlayerRow* const> rows);

// (tag, players) per distinct clan tag, trimmed and upper-cased, in order of first appearance;
// rows without a tag are skipped.
std::vector<std::pair<std::string, std::int64_t>> clan_tag_groups(
    std::span<const PlayerRow* const> rows);

// Both teams have eligible players, each team has one with a PR value, and no eligible player
// still being preloaded lacks a PR.
bool analysis_roster_ready(std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies);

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
// rows (players_with_class).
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
