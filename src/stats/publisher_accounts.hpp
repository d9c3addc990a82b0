// The publisher's account information: account-level random-battle totals of up to 100 accounts
// per request, turned into statistics records (or the flags saying why there are none); and the
// publisher's completion of a roster's statistics: full statistics, ship figures and clan tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.hpp"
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

// --- Completing a roster's statistics ---------------------------------------------------------

inline constexpr std::size_t kClanRequestChunk = 100;

// The options of the clan requests: at least 12 s, the "wargaming-stats-api" breaker.
RequestOptions clan_request_options(double provider_timeout_secs);

// A publisher failure as the last error keeps: the relay's secret path is cut out of it.
std::string publisher_failure_text(std::string_view error, std::string_view proxy_url);

// Full publisher statistics for roster players without any statistics, then publisher ship
// figures for players whose record has no ship values. `working` is keyed by account id.
void complete_player_stats(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                           PlayerStatsMap& working);

// Clan tags from the publisher for players whose record has none (blank counts as none), up to
// 100 ids per request.
void fill_clan_tags(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                    PlayerStatsMap& working);

}  // namespace tidebell
