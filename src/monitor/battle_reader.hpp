// The battle reader: the one shared object behind the live battle view. It holds the current
// battle, the three status values built from it (full, lite, idle), the statistics provider,
// the watched replays folder and the demo flags, and tells a listener after every change.
//
// Locking: `lock` guards `battle`, the three statuses and `replays_dir`; the listener is called
// after the lock is released. The flags are atomics, read without the lock.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/battle_data.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// Receives the new full, lite and idle status after every publish (each its own copy).
struct StatusListener {
    std::function<void(const nlohmann::json&)> full;
    std::function<void(const nlohmann::json&)> lite;
    std::function<void(const nlohmann::json&)> idle;
};

struct ReplayHeaderIndex;

struct BattleReader : std::enable_shared_from_this<BattleReader> {
    mutable std::mutex lock;
    BattleData battle;
    nlohmann::json full_status;
    nlohmann::json lite_status;
    nlohmann::json idle_status;
    std::filesystem::path replays_dir;  // empty while none is known
    // The finished replays' headers for the History list (replay_header_index creates it).
    mutable std::shared_ptr<ReplayHeaderIndex> replay_index;

    std::shared_ptr<StatsProvider> provider;  // kept for the reader's whole life
    StatusListener listener;

    std::atomic<bool> demo{false};            // a demo battle drives the status
    std::atomic<bool> first_run_demo{false};  // ...shown on a fresh install until a roster lands
    std::atomic<bool> started{false};         // the monitor thread was started
    std::atomic<unsigned> resets{0};          // battle_state_reset calls, seen by the monitor
};

// A reader looking for the game, its status already published. Without a provider it creates
// the program's own (create_stats_client).
std::shared_ptr<BattleReader> new_battle_reader(StatusListener listener,
                                                std::shared_ptr<StatsProvider> provider = nullptr);

// --- Status builders --------------------------------------------------------------------------

nlohmann::json build_status_json(const BattleData& battle);
// The full status without "season" and "stats_configured", which no view reads.
nlohmann::json build_lite_status_json(const BattleData& battle);
// The status of the battle with its roster left out (rows empty, summaries and analyses {}):
// every key present for the standby page.
nlohmann::json build_idle_status_json(const BattleData& battle);

// --- Changing and reading ---------------------------------------------------------------------

// Changes the battle under the lock, rebuilds the three statuses, then tells the listener.
void update_battle(BattleReader& reader, const std::function<void(BattleData&)>& change);
// Rebuilds and tells without a change.
void publish_status(BattleReader& reader);

// A copy of the full status.
nlohmann::json status_snapshot(const BattleReader& reader);
// The full (or lite) status while a battle is active or ended, otherwise the idle status.
nlohmann::json select_status_snapshot(const BattleReader& reader, bool full);
// The watched folder; empty while none is known.
std::filesystem::path watched_replays_dir(const BattleReader& reader);

// Forgets the current battle (rows, summaries, state flags), keeping the watched folder and its
// texts, so the next tick reads the folder and the roster afresh.
void battle_state_reset(BattleReader& reader);

// On: the demo flag set and the whole battle replaced by the demo battle (built under the lock).
// Off: both demo flags cleared and the battle reset. Returns the new full status.
nlohmann::json set_demo_battle(BattleReader& reader, bool on);

// --- Replay files -----------------------------------------------------------------------------

// FNV-1a of the whole file as 16 hex digits; none when it cannot be read.
std::optional<std::string> replay_source_key(const std::filesystem::path& path);

}  // namespace tidebell
