// The uploads to the statistics service that run between and after battles: the finished replay
// and the battle's ship builds. Both run on the caller's thread and block until done; the
// monitor decides when to call them and records what was sent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/stats_enrichment.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// Sends the newest finished replay of the watched folder when the user agreed. Nothing is sent
// yet.
void upload_finished_replay(const std::filesystem::path& replays_dir);

// Sends the battle's players and ships to the statistics service's builds API. Nothing is sent
// yet: the answer is always "nothing sent" (none), so the caller records no battle.
std::optional<BuildUploadResult> upload_battle_builds(const std::string& battle_key,
                                                      std::string_view mode, std::string_view map,
                                                      const std::vector<PlayerRow>& allies,
                                                      const std::vector<PlayerRow>& enemies);

// Sends the anonymous matchmaking samples built from the match log. Nothing is sent yet.
void upload_match_samples();

// Sends the captured clan-battle matchups for the region. Nothing is sent yet.
void upload_cb_matchups(const std::string& region);

}  // namespace tidebell
