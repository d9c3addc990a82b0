// The CB Live tab's three commands: a region's clan-battle ladder, the recent games of a region
// or of one clan, and the end screen of one game. Each answers at once from its cache or with a
// loading answer while one background job per key asks the statistics service; demo mode
// answers empty lists so the view shows its built-in demo data.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/api_state.hpp"

namespace tidebell {

// The ladder under "cb_ladder:" + the region trimmed and lower-cased: a delivered ladder stays
// 300 s in the standings cache, which is asked before the result cache.
nlohmann::json request_cb_ladder(const std::shared_ptr<ApiState>& state, std::string_view region);

// The games under "cb_matchups:" + region + ":" + clan, the clan trimmed and upper-cased; an
// empty clan asks for the whole region.
nlohmann::json request_cb_matchups(const std::shared_ptr<ApiState>& state, std::string_view region,
                                   std::string_view clan);

// The end screen of one game under "cb_detail:" + id; {"ready": true} for ids of 0 or less.
nlohmann::json request_cb_detail(const std::shared_ptr<ApiState>& state, std::int64_t game_id);

// The CB Live tab's choices, saved in the settings: its region chip ("eu", "na", "asia") and
// its tab ("ladder", "matches").
void save_cb_region(std::string_view region);
void save_cb_view(std::string_view view);

// The jobs' work: one GET each on the shared client. A body that is not a JSON object becomes
// {"ready": true, "error": "Bad response"} (with the job's empty list), so it is cached like any
// failure instead of being asked for again on every refresh.
nlohmann::json cb_standings_job(ApiState& state, const std::string& region, const std::string& key);
nlohmann::json cb_matchups_job(const std::string& region, const std::string& clan);
nlohmann::json cb_detail_job(std::int64_t game_id);

}  // namespace tidebell
