// The argument preparation, keys and bodies of the provider's player analyses and POST look-ups
// (matchmaking analysis, simulation, ship builds, roster badges, clan averages). The provider
// methods themselves are declared with `BrinedexProvider` and defined beside these.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "stats/brinedex_provider.hpp"

namespace tidebell {

// Account id 0, region "eu", not mock, no error, no data.
MatchmakingAnalysis default_matchmaking_analysis();

// "matchmaking:<id>:<region>".
std::string matchmaking_cache_key(std::int64_t account_id, std::string_view region);
// "simulation:<id>:<region>:<canonical adjustments>"; adjustments that are not an object count
// as {}.
std::string simulation_cache_key(std::int64_t account_id, std::string_view region,
                                 const nlohmann::json& adjustments);
// {"region": region} with every non-null adjustment (an adjustment "region" replaces it).
nlohmann::json simulation_request_body(std::string_view region, const nlohmann::json& adjustments);

// Ids above 0, first occurrence kept, in first-seen order.
std::vector<std::int64_t> prepare_ship_ids(const std::vector<std::int64_t>& ids);
// Pairs with both ids above 0, first occurrence kept, in order.
std::vector<AccountShip> prepare_account_ships(const std::vector<AccountShip>& pairs);
// Tags trimmed and upper-cased, blanks and repeats dropped, in order.
std::vector<std::string> prepare_clan_tags(const std::vector<std::string>& tags);
// "ship_builds:<region>:<ids ascending, joined by ",">".
std::string ship_builds_cache_key(std::string_view region, std::vector<std::int64_t> ids);

// {"ready": true, "builds": {}}.
nlohmann::json empty_ship_builds();

}  // namespace tidebell
