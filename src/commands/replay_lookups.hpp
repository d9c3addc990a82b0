// Look-ups that need slow work: the History list's battle outcomes, the two report requests
// (players' ratings and the battle summary of one replay), the History list itself, and one
// account's statistics for the what-if and matchmaking jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/api_state.hpp"
#include "players/player_stats.hpp"

namespace tidebell {

struct BattleReader;

// The per-player ratings of one replay's report: the cached answer, else one queued job and
// {"loading": true, "kind": "replay_pr", "file"}. {"ready": false} in demo mode or without a
// file name.
nlohmann::json request_replay_pr(const std::shared_ptr<ApiState>& state, const std::string& file);

// The battle summary of one replay, the same way; {"available": true, "intel": false} in demo
// mode or without a file name.
nlohmann::json request_battle_intel(const std::shared_ptr<ApiState>& state,
                                    const std::string& file);

// The in-game chat of one replay, uploaded to the service's chat reader: the cached answer,
// else one queued job and {"loading": true, "kind": "replay_chat", "file"}. {"ready": true,
// "chat": []} in demo mode or without a file name. The window asks while the answer lacks
// "ready" true.
nlohmann::json request_replay_chat(const std::shared_ptr<ApiState>& state, const std::string& file);

// The players' ship builds of one replay, the same way with "replay_builds" and "builds"; the
// built-in build in demo mode, {"ready": true, "builds": []} without a file name.
nlohmann::json request_replay_builds(const std::shared_ptr<ApiState>& state,
                                     const std::string& file);

// The built-in build of demo mode: {"ready": true, "builds": [one battleship's build]}.
nlohmann::json demo_replay_builds();

// The outcomes already known for the listed replays ({name: "victory" | "defeat" | "draw" |
// "unknown"}); each name neither known nor in flight gets one look-up job. {} in demo mode.
nlohmann::json request_replay_player_lookups(const std::shared_ptr<ApiState>& state,
                                             const std::vector<std::string>& files);

// The look-up job: reads the replay's outcome ("unknown" when it cannot) and stores it before
// releasing the name.
void replay_header_job(ApiState& state, const std::string& file);

// The History list: the demo battle's entry in demo mode, else the newest 20 replay battles, or
// {"available": false} without a replays folder.
nlohmann::json request_history_list(ApiState& state);

// One account's statistics from the monitor's provider (account-wide) and, for the signed-in
// player, the own statistics from the publisher; either half may be missing.
struct AccountLookup {
    std::optional<PlayerStats> stats;
    std::optional<nlohmann::json> own_stats;
};
AccountLookup player_stats_lookup(const BattleReader& reader, std::int64_t account_id,
                                  const std::string& nickname, const std::string& region,
                                  bool own_player);

}  // namespace tidebell
