// The publisher's ship statistics of roster accounts: one request per account returns all of its
// ships, from which the worker computes the account's personal rating and the figures and rating
// of the ship the player sails. `fetch_ship_stats_parallel` runs up to eight such workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/fan_out.hpp"
#include "refdata/ship_db.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

inline constexpr std::size_t kMaxShipStatsWorkers = 8;
inline constexpr double kShipStatsMinTimeoutSecs = 35.0;
inline constexpr std::chrono::milliseconds kShipStatsRetryPause{800};

// One account's figures; the ship fields are 0 (and no ship rating) when the requested ship is
// not among the account's ships.
struct ShipStatsResult {
    std::int64_t account_id = 0;
    std::optional<double> ship_pr;
    std::optional<double> account_pr;
    std::int64_t ship_battles = 0;
    double ship_win_rate = 0.0;  // percent, two decimals
    double ship_avg_damage = 0.0;
    double ship_avg_frags = 0.0;  // two decimals
    std::int64_t ship_wins = 0;
    double ship_avg_xp = 0.0;
    bool ship_pr_estimated = false;
    // Strictly more than 5 % of the battles were judged against class-and-tier estimates.
    bool account_pr_estimated = false;
};

// What every worker of one fan-out gets.
struct ShipStatsSetup {
    std::string region;
    double timeout_secs = 0.0;  // the provider's; the requests never wait less than 35 s
    ShipDb ship_db = ship_db_shared();
    // The pause before the second attempt; tests pass one that does not sleep.
    std::function<void(std::chrono::milliseconds)> pause;
};

// The result for the account's list of ship elements (the publisher's "data".<id>). Loads
// nothing: the database is read as it is.
ShipStatsResult ship_stats_from_elements(const nlohmann::json& elements, std::int64_t account_id,
                                         std::int64_t ship_id, const ShipDb& ship_db);

// One (account id, ship id): at most two requests, 800 ms apart; none for an account below 1
// or without an application id.
std::optional<ShipStatsResult> fetch_ship_stats(const ShipStatsSetup& setup,
                                                const AccountShip& pair);

// Workers for `pairs` kept pairs: at most 8, at least 1.
std::size_t ship_stats_worker_count(std::size_t pairs);

// Results by account id for the pairs whose account id is at least 1; no thread starts when
// there is none.
std::map<std::int64_t, ShipStatsResult> fetch_ship_stats_parallel(
    const ShipStatsSetup& setup, const std::vector<AccountShip>& pairs,
    const ThreadStarter& start = spawn_named_thread);

}  // namespace tidebell
