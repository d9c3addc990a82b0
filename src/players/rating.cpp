#include "players/rating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tidebell {

namespace {

// The set fetched from the statistics service ("/api/monitor/pr-expected"). It is the only
// source of per-ship values: the program ships no per-ship table of its own, so a ship the
// service has not covered yet is judged by the class-and-tier estimates below and its rating is
// marked as an estimate.
struct FetchedExpectedValues {
    std::shared_mutex lock;
    std::map<std::int64_t, ExpectedValues> ships;
};

FetchedExpectedValues& fetched() {
    static FetchedExpectedValues values;
    return values;
}

// Class-and-tier estimates. Typical random-battle damage of a battleship per tier (tiers I to
// XI), scaled per class by how much damage that class usually deals compared with a battleship;
// frags per class; one win rate for all, a little under 50 % because draws count as no win.
// They only need to be of the right size: a rating built on them is always flagged estimated.
constexpr std::array<double, 11> kBattleshipDamageByTier = {
    10'000, 15'000, 20'000, 27'000, 34'000, 41'000, 49'000, 58'000, 68'000, 78'000, 85'000,
};
constexpr std::int64_t kUnknownTier = 6;  // a mid-tier yardstick when the tier is not known
constexpr double kFallbackWinRate = 49.5;

struct ClassFactors {
    std::string_view code;
    double damage;
    double frags;
};

constexpr std::array<ClassFactors, 6> kClassFactors = {{
    {"BB", 1.00, 0.75},
    {"CA", 0.72, 0.85},
    {"CL", 0.72, 0.85},
    {"DD", 0.50, 0.65},
    {"CV", 1.05, 0.95},
    {"SS", 0.50, 0.60},
}};
constexpr ClassFactors kUnknownClass = {"", 0.75, 0.75};

bool counts(const std::optional<double>& value) {
    return value && std::isfinite(*value) && *value > 0.0;
}

// The three ratios of the rating formula, each clipped at 0.
double rating_formula(double damage_ratio, double frags_ratio, double wins_ratio) {
    double d = std::max(0.0, (damage_ratio - 0.4) / 0.6);
    double f = std::max(0.0, (frags_ratio - 0.1) / 0.9);
    double w = std::max(0.0, (wins_ratio - 0.7) / 0.3);
    return std::round(700.0 * d + 300.0 * f + 150.0 * w);  // halves away from zero
}

// Battle counts come from outside answers: a sum that would overflow stays at the largest value.
std::int64_t add_battles(std::int64_t sum, std::int64_t battles) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(sum, battles, &out)) return std::numeric_limits<std::int64_t>::max();
    return out;
}

// The values for a ship, and whether the estimates had to stand in.
std::pair<ExpectedValues, bool> values_for(std::int64_t ship_id, std::int64_t tier,
                                           std::string_view ship_class) {
    if (auto known = expected_values_for_ship(ship_id)) return {*known, false};
    return {fallback_expected_values(tier, ship_class), true};
}

}  // namespace

std::optional<ExpectedValues> expected_values_for_ship(std::int64_t ship_id) {
    auto& set = fetched();
    std::shared_lock read(set.lock);
    auto it = set.ships.find(ship_id);
    if (it == set.ships.end()) return std::nullopt;
    return it->second;
}

void store_fetched_expected_values(std::map<std::int64_t, ExpectedValues> values) {
    auto& set = fetched();
    std::unique_lock write(set.lock);
    set.ships = std::move(values);
}

ExpectedValues fallback_expected_values(std::int64_t tier, std::string_view ship_class) {
    std::int64_t t = tier < 1 ? kUnknownTier : std::min<std::int64_t>(tier, 11);
    ClassFactors factors = kUnknownClass;
    for (const auto& entry : kClassFactors) {
        if (entry.code == ship_class) factors = entry;
    }
    return ExpectedValues{kBattleshipDamageByTier[static_cast<std::size_t>(t - 1)] * factors.damage,
                          kFallbackWinRate, factors.frags};
}

std::optional<AccountRating> personal_rating(const std::vector<ShipTotals>& ships) {
    double damage = 0.0, wins = 0.0, frags = 0.0;
    double expected_damage = 0.0, expected_wins = 0.0, expected_frags = 0.0;
    AccountRating result;
    for (const auto& ship : ships) {
        if (ship.battles <= 0) continue;
        auto [expected, fallback] = values_for(ship.ship_id, ship.tier, ship.ship_class);
        auto battles = static_cast<double>(ship.battles);
        damage += ship.damage;
        wins += static_cast<double>(ship.wins);
        frags += static_cast<double>(ship.frags);
        expected_damage += expected.damage * battles;
        expected_wins += expected.win_rate / 100.0 * battles;
        expected_frags += expected.frags * battles;
        result.total_battles = add_battles(result.total_battles, ship.battles);
        if (fallback) result.fallback_battles = add_battles(result.fallback_battles, ship.battles);
    }
    if (!(expected_damage > 0.0 && expected_wins > 0.0 && expected_frags > 0.0)) {
        return std::nullopt;
    }
    result.rating =
        rating_formula(damage / expected_damage, frags / expected_frags, wins / expected_wins);
    return result;
}

ShipRating ship_personal_rating(std::int64_t ship_id, std::int64_t tier,
                                std::string_view ship_class, double avg_damage,
                                double win_rate_percent, double avg_frags) {
    auto [expected, fallback] = values_for(ship_id, tier, ship_class);
    ShipRating result;
    result.fallback_used = fallback;
    // Fetched values are only stored when all three are positive, and the estimates always are.
    result.rating = rating_formula(avg_damage / expected.damage, avg_frags / expected.frags,
                                   win_rate_percent / expected.win_rate);
    return result;
}

bool account_rating_estimated(const AccountRating& rating) {
    return rating.total_battles > 0 && static_cast<double>(rating.fallback_battles) >
                                           0.05 * static_cast<double>(rating.total_battles);
}

std::optional<double> effective_pr(const PlayerStats& stats, bool account_only) {
    if (account_only) return counts(stats.account_pr) ? stats.account_pr : std::nullopt;
    if (counts(stats.pr)) return stats.pr;
    if (counts(stats.account_pr)) return stats.account_pr;
    return std::nullopt;
}

bool effective_pr_estimated(const PlayerStats& stats, bool account_only) {
    if (account_only) return counts(stats.account_pr) && stats.account_pr_estimated;
    if (counts(stats.pr)) return stats.pr_estimated;
    if (counts(stats.account_pr)) return stats.account_pr_estimated;
    return false;
}

}  // namespace tidebell
