// Personal rating (PR): a player's damage, frags and win rate measured against the expected
// values of the ships they sailed, and the choice of which rating a view shows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell {

// The yardstick of one ship: expected average damage, win rate in percent, average frags.
struct ExpectedValues {
    double damage = 0.0;
    double win_rate = 0.0;
    double frags = 0.0;
};

// One ship's totals of an account, the input row of `personal_rating`.
struct ShipTotals {
    std::string ship_class;
    std::int64_t ship_id = 0;
    std::int64_t tier = 0;
    std::int64_t battles = 0;
    double damage = 0.0;  // total over the battles
    std::int64_t wins = 0;
    std::int64_t frags = 0;
};

struct AccountRating {
    double rating = 0.0;
    std::int64_t fallback_battles = 0;  // battles judged against class-and-tier estimates
    std::int64_t total_battles = 0;
};

struct ShipRating {
    bool fallback_used = false;
    double rating = 0.0;
};

// The ship's values from the set fetched from the statistics service, else none.
std::optional<ExpectedValues> expected_values_for_ship(std::int64_t ship_id);

// Replaces the whole fetched set (process-wide, under its write lock).
void store_fetched_expected_values(std::map<std::int64_t, ExpectedValues> values);

// Class-and-tier estimates for ships without values of their own; always positive.
ExpectedValues fallback_expected_values(std::int64_t tier, std::string_view ship_class);

// The account's rating over all its ships with battles; none when nothing can be rated.
std::optional<AccountRating> personal_rating(const std::vector<ShipTotals>& ships);

// The rating of one ship's averages (win rate in percent).
ShipRating ship_personal_rating(std::int64_t ship_id, std::int64_t tier,
                                std::string_view ship_class, double avg_damage,
                                double win_rate_percent, double avg_frags);

// The account rating counts as an estimate when more than 5 % of its battles used estimates.
bool account_rating_estimated(const AccountRating& rating);

// The rating a view shows: with `account_only` the account PR alone; otherwise the ship PR,
// else the account PR. A value counts only when present, finite and above 0.
std::optional<double> effective_pr(const PlayerStats& stats, bool account_only);

// The estimated flag belonging to the value `effective_pr` chose; false when it chose none.
bool effective_pr_estimated(const PlayerStats& stats, bool account_only);

}  // namespace tidebell
