// The publisher's account information: account-level random-battle totals of up to 100 accounts
// per request, turned into statistics records (or the flags saying why there are none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "players/player_stats.hpp"
#include "refdata/ship_db.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

class BrinedexProvider;

inline constexpr std::size_t kAccountInfoChunk = 100;

// The record of one "data" entry of an account-information answer: the account totals with the
// request's region when "statistics.pvp" has battles; `no_pvp_stats` when the pvp object has
// none; else `hidden` for a hidden profile and `no_pvp_stats` for anything else.
PlayerStats account_info_record(const nlohmann::json& entry, const std::string& region);

// The records of the ids (below 1 dropped) in one region, by account id; entries the publisher
// leaves out are absent. Requests go one after the other; a failed one writes the provider's
// last-error text when it is empty. Never fails.
PlayerStatsMap fetch_account_info(BrinedexProvider& provider,
                                  const std::vector<std::int64_t>& account_ids,
                                  const std::string& region);

// The publisher statistics of one region with the ship figures merged in: the account totals of
// every pair's account, each completed by its ship statistics (the ship's figures when it has
// battles in it, the account rating when the record has none). Accounts without totals are left
// out. `ship_db` is the database the ship workers read.
PlayerStatsMap publisher_stats_with_ships(BrinedexProvider& provider, const std::string& region,
                                          const std::vector<AccountShip>& pairs,
                                          const ShipDb& ship_db = ship_db_shared());

}  // namespace tidebell
