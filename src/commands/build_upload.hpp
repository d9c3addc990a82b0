// The uploads of what the program logged about battles: one battle's players and ships for the
// service's builds API, the recent clan-battle matchups and the anonymous match samples, and
// the builds upload's self-test. Each runs on its caller's thread and blocks until sent.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/stats_endpoint.hpp"
#include "monitor/stats_enrichment.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// The builds upload body {"builds", "meta": {"map", "mode", "players"}, "sourceKey"} of the
// battle's players: allies then enemies, humans with an account id above 0, a name and a ship
// that is not a test ship. None when no player qualifies.
std::optional<nlohmann::json> battle_builds_body(const std::string& battle_key,
                                                 std::string_view mode, std::string_view map,
                                                 const std::vector<PlayerRow>& allies,
                                                 const std::vector<PlayerRow>& enemies);

// Sends the battle's players to "/api/monitor/builds". None when nothing was sent (no player);
// the caller records and logs the outcome.
std::optional<BuildUploadResult> upload_battle_builds(const std::string& battle_key,
                                                      std::string_view mode, std::string_view map,
                                                      const std::vector<PlayerRow>& allies,
                                                      const std::vector<PlayerRow>& enemies);

// Sends the last 100 captured clan-battle matchups with the region (trimmed, lower-cased) to
// "/api/monitor/cb-matchups". Nothing without matchups; the answer is dropped.
void upload_cb_matchups(const std::string& region);

// Sends the match log's anonymous samples to "/api/monitor/match-samples". Nothing without
// samples; the answer is dropped.
void upload_match_samples();

// The builds upload's self-test: an empty upload, whatever the consent, and the advice its
// answer gives for whoever runs the service.
ServiceOutcome check_builds_endpoint();

}  // namespace tidebell
