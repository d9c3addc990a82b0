// The monitor thread "battle-reader": one tick every few seconds finds the replays folder, notices
// the roster file "tempArenaInfo.json" appearing, changing and vanishing, and publishes the battle
// through the reader. Everything the tick asks of the outside (clock, folder search, running
// clients, background work) is a hook, so tests drive ticks on a manual clock.
//
// Sections: hooks and state · the tick · the thread · game version.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "game/paths.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/finished_replay.hpp"
#include "monitor/roster_watch.hpp"
#include "monitor/stats_enrichment.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell {

// --- Hooks and state --------------------------------------------------------------------------

inline constexpr double kActiveTickSecs = 4.0;
inline constexpr double kIdleTickSecs = 3.0;
// Full folder searches and running-client checks happen at most this often.
inline constexpr std::chrono::seconds kFolderSearchInterval{30};

inline constexpr std::string_view kReplaysMissingMessage =
    "Replays folder not found — choose your World of Warships folder";
inline constexpr std::string_view kRosterLoadingMessage = "Reading the battle roster…";
// After this many ticks on the same unchanged file that cannot be read, the status says why:
// "The battle roster can't be read: " + the reason.
inline constexpr unsigned kUnreadableRosterTicks = 3;
inline constexpr std::string_view kUnreadableRosterPrefix = "The battle roster can't be read: ";
inline constexpr std::string_view kReplaysOffWarning =
    "Replays are turned off in the game's settings — turn them on so battles can be detected.";

struct MonitorHooks {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(double secs)> sleep;
    // A watch of the roster file in the watched folder, waited on between ticks in place of the
    // sleep; empty, or nothing made, and the monitor sleeps.
    RosterWatchMaker watch_roster;
    std::function<std::optional<std::filesystem::path>()> find_replays_dir;
    std::function<std::optional<std::filesystem::path>()> detect_replays_dir;
    std::function<std::vector<std::filesystem::path>()> running_game_dirs;
    std::function<GameReplaySettings(const std::filesystem::path&)> game_replays_dirs;
    ShipDb ships;
    // Runs a job on a background worker; the tick never waits for it.
    std::function<void(std::function<void()>)> run_in_background;
    // Sends the newest finished replay of the folder, if any.
    std::function<void(const std::filesystem::path& replays_dir)> upload_finished_replay;
    // The publisher sign-in status, published as "wg_auth".
    std::function<nlohmann::json()> wg_auth_status;
    // A new battle with this key was published.
    std::function<void(BattleReader&, const std::string& battle_key)> on_new_battle;
    // The roster file is unchanged: keep the statistics preload going.
    std::function<void(BattleReader&, std::chrono::steady_clock::time_point now)> on_same_roster;
    ThreadStarter spawn;
};

// What the monitor asks of the modules above it, handed in by start-up: the two uploads and the
// sign-in status. Left empty, nothing is uploaded and "wg_auth" stays as it is.
struct MonitorServices {
    std::function<void(const std::filesystem::path& replays_dir)> upload_finished_replay;
    BattleBuildsUploader upload_battle_builds;
    std::function<nlohmann::json()> wg_auth_status;
};

// The real clock, sleeps, folder searches, process scan, background pool and thread start, with
// the given services; the builds uploads of all battles share one record of the battles sent.
MonitorHooks default_monitor_hooks(MonitorServices services = {});

// What the monitor thread remembers between ticks.
struct MonitorState {
    using Stamp = std::pair<std::filesystem::file_time_type, std::uintmax_t>;
    std::optional<Stamp> arena_stamp;   // of the roster last read
    std::optional<Stamp> failed_stamp;  // of the last failed read, logged once
    unsigned failed_ticks = 0;          // ticks that found the file at `failed_stamp` unreadable
    std::string battle_key;
    std::optional<std::chrono::steady_clock::time_point> last_search;
    std::optional<std::chrono::steady_clock::time_point> last_client_check;
    bool ships_loaded = false;
    unsigned resets_seen = 0;  // the reader's reset count this state belongs to
    // Set while a finished-replay upload runs, so at most one is queued.
    std::shared_ptr<std::atomic<bool>> upload_running = std::make_shared<std::atomic<bool>>(false);
    // Ended battles whose replays are still to be read.
    FinishedReplayWatch finished;
};

// --- The tick ---------------------------------------------------------------------------------

// One pass; returns the seconds to sleep: 4.0 while a battle is active or a demo shows, else 3.0.
double monitor_tick(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks);

// monitor_tick at the thread's failure boundary: an exception is recorded, logged as
// "monitor tick panicked; continuing" and answered with 3.0.
double guarded_monitor_tick(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks);

// The watched-folder warning: replays turned off in a running client, or a client saving to
// another folder; empty when all is well.
std::string watch_warning_text(const std::filesystem::path& watched,
                               const std::vector<GameReplaySettings>& clients);

// --- The thread -------------------------------------------------------------------------------

// One turn of the thread: a guarded tick, then the wait for the next one on the roster file's
// watch of the folder the tick left in the reader (or the sleep).
void monitor_thread_turn(BattleReader& reader, MonitorState& state, RosterWatch& watch,
                         const MonitorHooks& hooks);

// Starts the "battle-reader" thread once per reader: it ticks and waits forever. A thread that
// cannot be started is logged and the started flag cleared, so a later call tries again.
void spawn_monitor_thread(const std::shared_ptr<BattleReader>& reader,
                          MonitorHooks hooks = default_monitor_hooks());

// --- Game version -----------------------------------------------------------------------------

// The version of the latest roster seen in this run; none while none was seen or the lock is busy.
std::optional<GameVersion> detected_game_version();
// The latest version seen, else the "last_seen_game_version" setting; its first three parts.
std::optional<std::array<std::uint32_t, 3>> load_last_seen_game_version();
// Remembers the version and writes the setting when it differs from the stored one.
void note_game_version(const GameVersion& version);

}  // namespace tidebell
