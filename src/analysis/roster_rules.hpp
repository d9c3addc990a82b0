// The roster rules of the battle analyses: which players count, which statistics stand for
// them, and how rows group by class and clan. Shared by match quality, readiness and the
// narrative.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell {

// Rows of one team picked out of a roster, in roster order. They point into the roster, which
// must outlive them.
using RowRefs = std::vector<const PlayerRow*>;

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

}  // namespace tidebell
