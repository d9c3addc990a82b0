// The four self-tests that show without logs whether the program works on this machine: the
// game-patch check, the builds upload, the live statistics and the publisher connection.
//
// Each test runs on a named thread of its own and writes its outcome into its slot of the
// `ApiState`; the window polls the slots. All four slots sit behind `diag_lock`, and a start
// checks "running" and switches to running under that one lock, so two quick clicks start at
// most one thread per test. A thread that cannot be started finishes its slot at once with the
// reason, so a later click tries again instead of the slot staying "running" for the whole run.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands/api_state.hpp"
#include "core/failure.hpp"

namespace tidebell {

class StatsProvider;

inline constexpr const char* kSelftestRunningMessage = "Testing\u2026";

// --- Commands (window thread) -----------------------------------------------------------------

// Starts the game-patch check unless one is running; its slot holds {"running": true, "done":
// false} until the check's result object replaces it.
void start_patch_selftest(const std::shared_ptr<ApiState>& state,
                          const ThreadStarter& start = spawn_named_thread);
// Each answers {"running": true}, also when the test was already running (nothing else happens
// then).
nlohmann::json start_builds_selftest(const std::shared_ptr<ApiState>& state,
                                     const ThreadStarter& start = spawn_named_thread);
nlohmann::json start_livestats_selftest(const std::shared_ptr<ApiState>& state,
                                        const ThreadStarter& start = spawn_named_thread);
nlohmann::json start_conn_diag(const std::shared_ptr<ApiState>& state, const std::string& region,
                               const ThreadStarter& start = spawn_named_thread);

// {"running", "done", "ok", "message"} of the slot, copied under the lock.
nlohmann::json builds_selftest_status(ApiState& state);
nlohmann::json livestats_selftest_status(ApiState& state);
nlohmann::json conn_diag_status(ApiState& state);
// The patch slot's whole value.
nlohmann::json patch_selftest_status(ApiState& state);

// Forgets a finished connection report (back to idle); a running test is left alone.
void reset_conn_diag_status(ApiState& state);

// --- Thread bodies ----------------------------------------------------------------------------

// The player the live-statistics test asks for.
struct SelftestPlayer {
    std::string nickname;
    std::int64_t account_id = 0;
};

// The signed-in account when its id is at least 1 and its nickname is not blank, else the
// built-in eu sample player.
SelftestPlayer livestats_selftest_player();

// One statistics request for the player through the provider, and the verdict on its answer.
DiagStatus livestats_selftest_outcome(StatsProvider& provider, const SelftestPlayer& player);

// The connection report for the region: several lines, each unreachable endpoint marked
// "FAILED".
std::string conn_diag_report(const std::string& region);

// ok exactly when the report holds no "FAILED" (case-sensitive); the message is the report.
DiagStatus conn_diag_outcome(const std::string& report);

}  // namespace tidebell
