// The Matchmaking tab's commands: the player's own analysis (from the replays, the statistics
// service, or a seeded estimate marked as a sample) and the server-wide sample of a region; and
// the ship builds of a battle's ships. Each answers at once from the 60 s result cache or with a
// loading answer while one background job per key fetches it; demo mode answers built-in data.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/api_state.hpp"

namespace tidebell {

// --- Personal analysis ------------------------------------------------------------------------

// The analysis of the given account (0: the user's own) in the given region (blank: the
// battle's, else the sign-in's, else "eu"). Never fails: an unexpected failure answers an empty
// "eu" analysis with "Matchmaking error: " and the failure text, and "account_id" 0.
nlohmann::json get_matchmaking_analysis(const std::shared_ptr<ApiState>& state,
                                        std::int64_t account_id, std::string_view region);

// The work of its job: the replays' analysis, else the service's usable one, else the estimate,
// with the base win rate and battle count the publisher or the service know.
nlohmann::json mm_analysis_job(ApiState& state, std::int64_t account_id, const std::string& region);

// --- Server-wide sample -----------------------------------------------------------------------

// The region's sample ("mm_global:" + the region trimmed and lower-cased), or the built-in one in
// demo mode.
nlohmann::json request_mm_global(const std::shared_ptr<ApiState>& state, std::string_view region);

// The work of its job: one GET on the shared client (20 s, no queue, no breaker); every failure
// and every answer that is not a JSON object becomes {"ready": true, "error": text}.
nlohmann::json mm_global_job(const std::string& region);

// The demo sample: 14,820 matches, per class and per skill group.
nlohmann::json builtin_mm_global_sample();

// --- Ship builds ------------------------------------------------------------------------------

// The builds of the battle's ships under "ship_builds:" + the battle label; the sample build for
// every ship in demo mode; {"ready": false} without ships.
nlohmann::json request_ship_builds(const std::shared_ptr<ApiState>& state,
                                   const std::string& battle_label,
                                   const std::vector<std::int64_t>& ship_ids,
                                   const std::string& region);

}  // namespace tidebell
