/*
 * Runs the loop that watches the replays folder for the game's roster file and turns what it finds
 * into the reader's battle state. Each turn calls monitor_tick inside a guard, then waits the
 * seconds it returned or as the roster watch decides. A tick settles the folder first, then looks
 * at the roster file, and only a changed file is parsed and published as a battle. MonitorState
 * carries what one tick must remember for the next, while the shared battle is read under the
 * reader's lock and changed through update_battle. Outside effects go through MonitorHooks, so
 * empty hooks switch off their part.
 */
#include "monitor/battle_monitor.hpp"

#include <mutex>
#include <thread>

#include "core/crash_log.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "core/worker_pool.hpp"
#include "monitor/stats_enrichment.hpp"
#include "players/battle_clans.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Takes services by value and moves its callbacks into the hooks. Callbacks left empty stay empty,
// and the tick tests for that before it uses them.
MonitorHooks default_monitor_hooks(MonitorServices services) {
    MonitorHooks hooks;
    hooks.now = [] { return Clock::now(); };
    hooks.sleep = [](double secs) {
        std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    };
    hooks.watch_roster = platform_roster_watch;
    hooks.find_replays_dir = [] { return find_replays_dir(); };
    hooks.detect_replays_dir = [] { return detect_replays_dir(); };
    hooks.running_game_dirs = [] { return running_game_dir(); };
    hooks.game_replays_dirs = [](const fs::path& dir) { return game_replays_dirs(dir); };
    hooks.ships = ship_db_shared();
    // A job that cannot be queued is logged and dropped; the caller gets no error back.
    hooks.run_in_background = [](std::function<void()> job) {
        if (std::string error = bg_worker_pool()->send(BackgroundJob(std::move(job)));
            !error.empty())
            log_error("battle_reader", "background job not queued: " + error);
    };
    hooks.upload_finished_replay = std::move(services.upload_finished_replay);
    hooks.wg_auth_status = std::move(services.wg_auth_status);
    // Stays null when no build upload is given, and start_battle_stats receives that null.
    // Otherwise one object is captured by the hook and so shared by all battles.
    std::shared_ptr<BuildUploads> uploads;
    if (services.upload_battle_builds) {
        uploads = std::make_shared<BuildUploads>();
        uploads->upload = std::move(services.upload_battle_builds);
    }
    // shared_from_this needs a reader already owned by a shared_ptr; a reader on the stack would
    // throw here.
    hooks.on_new_battle = [uploads](BattleReader& reader, const std::string& key) {
        start_battle_stats(reader.shared_from_this(), key, spawn_named_thread, uploads);
    };
    // Kept in the hook rather than in MonitorState, so it outlives the state being rebuilt after a
    // reset, and copies of the hook share it.
    auto preload = std::make_shared<PreloadState>();
    hooks.on_same_roster = [preload, run = hooks.run_in_background](BattleReader& reader,
                                                                    Clock::time_point now) {
        keep_preload_going(reader.shared_from_this(), *preload, now, preload_jitter_secs(), run);
    };
    hooks.spawn = [](std::string name, std::function<void()> body) {
        return spawn_named_thread(std::move(name), std::move(body));
    };
    return hooks;
}

// --- The tick ---------------------------------------------------------------------------------

namespace {

// The error_code overload does not throw: a path that cannot be examined counts as no folder, and
// so does an empty one.
bool folder_exists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool file_exists(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// True when the thing was never done. With a 30 s interval and a last run at 100 s, 129 s is too
// early and 130 s passes.
bool interval_passed(const std::optional<Clock::time_point>& last, Clock::time_point now) {
    return !last || now - *last >= kFolderSearchInterval;
}

// The folder the user named: TIDEBELL_REPLAYS_PATH, else "replays_path" when marked manual.
std::string user_chosen_folder(const fs::path& watched) {
    // The variable counts only if it leads to the folder being watched. Otherwise the stored
    // setting is tried, and an empty result means the folder was found automatically.
    if (auto env = env_override("TIDEBELL_REPLAYS_PATH")) {
        if (qualifying_replays_dir(*env) == watched) return watched.string();
    }
    const nlohmann::json settings = load_config();
    if (bool_member(settings, "replays_path_manual")) {
        if (auto stored = configured_replays_path();
            stored && qualifying_replays_dir(*stored) == watched)
            return watched.string();
    }
    return {};
}

// A replays folder while none is known: the user's folders every tick, the full search at most
// every 30 s.
std::optional<fs::path> find_watched_folder(MonitorState& state, const MonitorHooks& hooks,
                                            Clock::time_point now) {
    std::optional<fs::path> found;
    // The order is the precedence: the environment variable, then the stored path, then the
    // searches. A named folder that does not qualify leaves `found` empty, so the next source gets
    // its turn.
    if (auto env = env_override("TIDEBELL_REPLAYS_PATH")) found = qualifying_replays_dir(*env);
    if (!found) {
        if (auto stored = configured_replays_path()) found = qualifying_replays_dir(*stored);
    }
    if (!found && interval_passed(state.last_search, now)) {
        // Stamped before the search runs, so a search that finds nothing also waits out the
        // interval.
        state.last_search = now;
        if (hooks.find_replays_dir) found = hooks.find_replays_dir();
        if (!found && hooks.detect_replays_dir) found = hooks.detect_replays_dir();
    }
    return found;
}

// The replays folder to watch: the known one while it exists, else a newly found one (a vanished
// folder is dropped), published with its texts.
std::optional<fs::path> resolve_watched_folder(BattleReader& reader, MonitorState& state,
                                               const MonitorHooks& hooks, Clock::time_point now) {
    // The usual tick ends two lines down, with the known folder still there and nothing published.
    // The search and the settings are read without holding the lock, which is taken only to store
    // the result.
    fs::path watched = watched_replays_dir(reader);
    if (folder_exists(watched)) return watched;
    const std::optional<fs::path> found = find_watched_folder(state, hooks, now);
    const std::string chosen = found ? user_chosen_folder(*found) : std::string();
    {
        std::lock_guard guard(reader.lock);
        // An empty path here is what drops a vanished folder, so the next tick searches again.
        reader.replays_dir = found.value_or(fs::path());
    }
    if (!found) {
        update_battle(reader, [&](BattleData& battle) {
            if (reader.demo) return;  // a demo battle is never ended by the folder
            battle.replays_path_missing = true;
            battle.replays_path_configured.clear();
            battle.replays_path_watched.clear();
            battle.message = kReplaysMissingMessage;
            if (battle.active) {
                // The roster file went with its folder: the battle has ended for us.
                battle.active = false;
                battle.ended = true;
                battle.roster_enriching = false;
                battle.loading = false;
            }
        });
        return std::nullopt;
    }
    // Makes check_running_clients run in this same tick against the new folder, instead of waiting
    // for the rest of its interval.
    state.last_client_check.reset();
    update_battle(reader, [&](BattleData& battle) {
        battle.replays_path_missing = false;
        battle.replays_path_configured = chosen;
        battle.replays_path_watched = found->string();
    });
    return found;
}

// Compares what running clients write with the watched folder, at most once per interval. With no
// client running the list is empty, the text comes out empty, and an earlier warning is cleared.
void check_running_clients(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks,
                           const fs::path& watched, Clock::time_point now) {
    if (!interval_passed(state.last_client_check, now)) return;
    state.last_client_check = now;
    std::vector<GameReplaySettings> clients;
    if (hooks.running_game_dirs && hooks.game_replays_dirs) {
        for (const fs::path& dir : hooks.running_game_dirs())
            clients.push_back(hooks.game_replays_dirs(dir));
    }
    const std::string warning = watch_warning_text(watched, clients);
    {
        std::lock_guard guard(reader.lock);
        // An unchanged warning ends here, so the battle is updated only when the text differs.
        if (reader.battle.watch_warning == warning) return;
    }
    update_battle(reader, [&](BattleData& battle) { battle.watch_warning = warning; });
}

void queue_finished_replay_upload(MonitorState& state, const MonitorHooks& hooks,
                                  const fs::path& watched) {
    if (!hooks.upload_finished_replay || !hooks.run_in_background) return;
    // exchange returns the old value: true means a job already holds the flag and this call
    // leaves, false means this call has just taken it.
    if (state.upload_running->exchange(true)) return;  // one at a time
    // The job gets its own shared_ptr to the flag, because MonitorState may be rebuilt while the
    // upload is still running.
    auto running = state.upload_running;
    auto upload = hooks.upload_finished_replay;
    hooks.run_in_background([running, upload, watched] {
        // The destructor clears the flag when the job ends, whether the upload returns or throws,
        // so the next one can start.
        struct Release {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Release() { *flag = false; }
        } release{running};
        upload(watched);
    });
}

// Called on each tick that has the hook, so an equal status must leave early or each tick would
// update the battle.
void refresh_wg_auth(BattleReader& reader, nlohmann::json status) {
    {
        std::lock_guard guard(reader.lock);
        if (reader.battle.wg_auth == status) return;
    }
    update_battle(reader, [&](BattleData& battle) { battle.wg_auth = std::move(status); });
}

// Runs on every tick that has a folder but no roster file, not just the first after a battle, so
// it must give the same result when repeated.
double no_roster_file(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks,
                      const fs::path& watched, bool client_running) {
    queue_finished_replay_upload(state, hooks, watched);
    // Forgetting the stamps and the key makes the next file count as new, even one with the same
    // time, size and battle as the last.
    state.arena_stamp.reset();
    state.failed_stamp.reset();
    state.battle_key.clear();
    const std::string watching = "Watching " + watched.string();
    update_battle(reader, [&](BattleData& battle) {
        battle.loading = false;
        battle.source_connected = client_running;
        if (battle.active) {
            battle.active = false;
            battle.ended = true;
            battle.roster_enriching = false;
        }
        // `ended` is left as it is here, so the last roster's message stays tick after tick until
        // another roster is being read or the battle is replaced.
        battle.message = battle.ended ? "Battle ended — last roster. " + watching : watching;
    });
    return kIdleTickSecs;
}

// Keeps the History list's header index current and reads the replays of ended battles.
void watch_finished_replays(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks,
                            const fs::path& watched, Clock::time_point now) {
    ReplayHeaderIndex& index = replay_header_index(reader);
    refresh_replay_header_index(index, watched, hooks.ships);
    // With no ended battle waiting for its replay, only the header index is refreshed.
    if (!state.finished.pending.empty())
        check_finished_replays(state.finished, index, watched, now,
                               {hooks.ships, load_last_seen_game_version()});
}

// The roster file went away: an active battle has ended and its replay is awaited.
void note_battle_end(BattleReader& reader, MonitorState& state, Clock::time_point now) {
    // Must run before no_roster_file, which clears both the active flag and the arena stamp used
    // below. The flag also makes this a one-time step, since later ticks find it false.
    std::string date_time;
    {
        std::lock_guard guard(reader.lock);
        if (!reader.battle.active) return;
        date_time = reader.battle.date_time;
    }
    // The roster file's write time stands for the start of the battle; without a stamp the current
    // file-clock time is used.
    const auto began =
        state.arena_stamp ? state.arena_stamp->first : fs::file_time_type::clock::now();
    note_ended_battle(state.finished, std::move(date_time), now, began);
}

}  // namespace

std::string watch_warning_text(const fs::path& watched,
                               const std::vector<GameReplaySettings>& clients) {
    // Two passes, so that switched-off replays outrank a wrong folder whatever the order: if the
    // first client saves elsewhere and the second has replays off, the second one's warning is
    // returned.
    for (const GameReplaySettings& client : clients) {
        if (client.replays_disabled) return std::string(kReplaysOffWarning);
    }
    for (const GameReplaySettings& client : clients) {
        // Both sides are made canonical before comparing. One client saving elsewhere is enough
        // for the warning, even if another saves to the watched folder.
        if (canonical_path(client.folder) != canonical_path(watched))
            return "The running game saves replays to " + client.folder.string() +
                   ", not to the watched folder.";
    }
    return {};
}

// Does one round of work and returns the seconds to wait before the next. The early returns are in
// order: demo, no folder, no file, unchanged file, unreadable file, same battle; what is left is a
// new battle.
double monitor_tick(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks) {
    const Clock::time_point now = hooks.now ? hooks.now() : Clock::now();

    if (reader.first_run_demo) {
        // The demo stays on screen: look for the folder without publishing anything.
        const fs::path watched = watched_replays_dir(reader);
        const std::optional<fs::path> folder = folder_exists(watched)
                                                   ? std::optional(watched)
                                                   : find_watched_folder(state, hooks, now);
        if (folder && *folder != watched) {
            std::lock_guard guard(reader.lock);
            reader.replays_dir = *folder;
        }
        // A roster file means a real battle, which ends the first-run demo. With `demo` cleared
        // too, this same tick goes on below and can read that file.
        if (folder && file_exists(*folder / kArenaFileName)) {
            set_first_run_done(true);
            reader.first_run_demo = false;
            reader.demo = false;
            battle_state_reset(reader);
        }
    }
    if (reader.demo) return kActiveTickSecs;
    if (const unsigned resets = reader.resets; resets != state.resets_seen) {
        // The battle was forgotten: read the folder and the roster afresh.
        state = MonitorState{.ships_loaded = state.ships_loaded,
                             .resets_seen = resets,
                             .upload_running = state.upload_running};
        std::lock_guard guard(reader.lock);
        reader.replays_dir.clear();
    }

    if (hooks.wg_auth_status) refresh_wg_auth(reader, hooks.wg_auth_status());

    const bool client_running = hooks.running_game_dirs && !hooks.running_game_dirs().empty();
    const std::optional<fs::path> watched = resolve_watched_folder(reader, state, hooks, now);
    if (!watched) {
        // No folder, so no roster file: only a running client connects us to the game.
        bool changed = false;
        {
            std::lock_guard guard(reader.lock);
            // Compared first, so waiting without a folder does not update the battle on each idle
            // tick.
            changed = reader.battle.source_connected != client_running;
        }
        if (changed)
            update_battle(reader,
                          [&](BattleData& battle) { battle.source_connected = client_running; });
        return kIdleTickSecs;
    }
    check_running_clients(reader, state, hooks, *watched, now);
    // Placed before the roster check, so replays of earlier battles are picked up during a battle
    // as well as between battles.
    watch_finished_replays(reader, state, hooks, *watched, now);

    const fs::path arena_path = *watched / kArenaFileName;
    std::error_code error;
    const bool exists = fs::is_regular_file(arena_path, error);
    // A missing file is the normal state between battles, so only other errors are worth a log
    // line.
    if (error && error != std::errc::no_such_file_or_directory)
        log_error("replays", "tempArenaInfo.json read failed: " + error.message());
    if (!exists) {
        note_battle_end(reader, state, now);
        return no_roster_file(reader, state, hooks, *watched, client_running);
    }

    const auto modified = fs::last_write_time(arena_path, error);
    const auto size = error ? 0 : fs::file_size(arena_path, error);
    // Taken before the contents are read. If the game writes the file afterwards, the next tick
    // sees a different time or size and reads it again.
    const MonitorState::Stamp stamp{modified, size};
    // arena_stamp is set only after a successful parse, so a file that failed does not match here
    // and is tried again on the next tick.
    if (state.arena_stamp == stamp) {
        if (hooks.on_same_roster) hooks.on_same_roster(reader, now);
        // A roster read before the ship database arrived (a first start) gets its ship names,
        // classes and tiers once the database has them.
        bool unknown_ships = false;
        {
            std::lock_guard guard(reader.lock);
            if (!reader.battle.active) return kIdleTickSecs;
            // The fill is tried on a copy of the rows, because it changes what it is given and
            // here the answer alone is wanted: would any row change?
            BattleData probe;
            probe.allies = reader.battle.allies;
            probe.enemies = reader.battle.enemies;
            unknown_ships = fill_known_ships(probe, hooks.ships);
        }
        if (unknown_ships)
            update_battle(reader, [&](BattleData& battle) {
                // Filled again on the live battle, which may have been replaced since the lock was
                // released; the analyses are redone only if rows really changed.
                if (fill_known_ships(battle, hooks.ships)) refresh_battle_analyses(battle, false);
            });
        return kActiveTickSecs;
    }

    const ArenaRead read = read_arena_file(arena_path);
    if (!read.arena) {
        // The game may still be writing: try again next tick, log once per version of the file.
        // A file that stays as it is and still fails is not being written: say why.
        if (state.failed_stamp != stamp) {
            log_error("replays", read.error);
            state.failed_stamp = stamp;
            state.failed_ticks = 0;
        }
        // Counts failed ticks for one stamp, the first making it 1. If the limit were 3, ticks 1
        // and 2 would show the loading message and tick 3 the reason; a rewritten file starts over
        // from 0.
        ++state.failed_ticks;
        const std::string message = state.failed_ticks >= kUnreadableRosterTicks
                                        ? std::string(kUnreadableRosterPrefix) + read.reason
                                        : std::string(kRosterLoadingMessage);
        update_battle(reader, [&](BattleData& battle) {
            battle.loading = true;
            battle.source_connected = true;
            // A roster on its way is the next battle: the last one's end is over, and the
            // Battle tab shows the roster being read, as the status bar does.
            if (!battle.active) battle.ended = false;
            battle.message = message;
        });
        return kIdleTickSecs;
    }
    // From here the file counts as read, so later ticks take the unchanged path until its time or
    // size differs.
    state.arena_stamp = stamp;
    state.failed_stamp.reset();
    state.failed_ticks = 0;
    if (auto version = arena_game_version(*read.arena)) note_game_version(*version);

    const std::string key = arena_battle_key(*read.arena);
    bool same_battle = false;
    bool was_loading = false;
    {
        std::lock_guard guard(reader.lock);
        // An empty key matches nothing, so a roster without vehicles is rebuilt on each new read.
        // An inactive battle is rebuilt too, even with a known key.
        same_battle = !key.empty() && key == state.battle_key && reader.battle.active;
        was_loading = reader.battle.loading;
    }
    if (same_battle) {
        // A re-read of the same battle keeps its statistics; a read that failed meanwhile is over.
        if (was_loading)
            update_battle(reader, [](BattleData& battle) {
                battle.loading = false;
                battle.message = battle.mode + " in progress";
            });
        return kActiveTickSecs;
    }

    // Loaded at the first new battle rather than at start, and once only, as the flag is carried
    // through resets.
    if (!state.ships_loaded) {
        load_ship_db(hooks.ships);
        state.ships_loaded = true;
    }
    // Built as a local value without the lock and put in place in one step below, so readers of
    // the battle do not see a half-filled roster.
    BattleData battle = parse_arena_info(*read.arena, hooks.ships);
    battle.stats_configured = reader.provider && reader.provider->stats_configured();
    battle.source_connected = true;
    battle.battle_key = key;
    // Set only when the hook below will really be called; otherwise nothing would be at work to
    // finish the enriching.
    battle.roster_enriching = !key.empty() && static_cast<bool>(hooks.on_new_battle);
    battle.self_clan_tag =
        resolve_own_clan_tag(battle.allies, battle.enemies, battle.self_name,
                             config_get_str(load_config(), "clan_tag").value_or(""), "", 0);
    refresh_battle_analyses(battle, false);
    state.battle_key = key;
    update_battle(reader, [&](BattleData& current) {
        // The folder texts, the warning and the sign-in status do not come from the roster, so
        // they are taken from the current battle before it is overwritten. Fields not copied here
        // start afresh with the new battle.
        battle.replays_path_configured = current.replays_path_configured;
        battle.replays_path_watched = current.replays_path_watched;
        battle.watch_warning = current.watch_warning;
        battle.wg_auth = current.wg_auth;
        if (battle.self_name.empty()) battle.self_name = current.self_name;
        current = std::move(battle);
    });
    // Called after the battle is in place, because statistics are matched by battle_key and those
    // arriving for another key are dropped.
    if (!key.empty() && hooks.on_new_battle) hooks.on_new_battle(reader, key);
    return kActiveTickSecs;
}

// Keeps the thread alive: a tick that fails is logged and followed by an idle wait, with the state
// kept as far as the tick had changed it.
double guarded_monitor_tick(BattleReader& reader, MonitorState& state, const MonitorHooks& hooks) {
    double secs = kIdleTickSecs;
    if (run_guarded([&] { secs = monitor_tick(reader, state, hooks); })) {
        log_error("battle_reader", "monitor tick panicked; continuing");
        return kIdleTickSecs;
    }
    return secs;
}

// --- The thread -------------------------------------------------------------------------------

void monitor_thread_turn(BattleReader& reader, MonitorState& state, RosterWatch& watch,
                         const MonitorHooks& hooks) {
    const double secs = guarded_monitor_tick(reader, state, hooks);
    // The folder is asked for after the tick, which may just have found, changed or dropped it.
    wait_for_next_tick(watch, watched_replays_dir(reader), secs, hooks.watch_roster, hooks.sleep);
}

void spawn_monitor_thread(const std::shared_ptr<BattleReader>& reader, MonitorHooks hooks) {
    // exchange lets only the first caller through, so repeated calls do not start a second thread.
    if (reader->started.exchange(true)) return;
    auto shared_hooks = std::make_shared<MonitorHooks>(std::move(hooks));
    if (!reader->demo) {  // a demo's ticks look for the folder without publishing
        // A throwaway state for one lookup on the caller's thread, so the folder is known and
        // published before the thread starts. The thread begins with its own fresh state.
        MonitorState probe;
        probe.last_search.reset();
        resolve_watched_folder(*reader, probe, *shared_hooks,
                               shared_hooks->now ? shared_hooks->now() : Clock::now());
    }
    // The thread's function holds shared pointers to the reader and the hooks, and its loop has no
    // exit, so both live as long as it runs.
    const ThreadStart start = shared_hooks->spawn("battle-reader", [reader, shared_hooks] {
        MonitorState state;
        RosterWatch watch;
        for (;;)
            monitor_thread_turn(*reader, state, watch, *shared_hooks);
    });
    if (!start) {
        log_error("battle_reader", "monitor thread could not be started: " + start.error);
        // Lets a later call try to start the thread again.
        reader->started = false;
    }
}

// --- Game version -----------------------------------------------------------------------------

namespace {

std::mutex& version_lock() {
    static std::mutex lock;
    return lock;
}
// Returns a reference to the shared value, so callers must hold version_lock for as long as they
// use it.
std::optional<GameVersion>& seen_version() {
    static std::optional<GameVersion> version;
    return version;
}

}  // namespace

std::optional<GameVersion> detected_game_version() {
    // Does not wait: none can mean that no version was seen yet or that another thread holds the
    // lock at this moment.
    std::unique_lock guard(version_lock(), std::try_to_lock);
    if (!guard) return std::nullopt;
    return seen_version();
}

// The version seen in this run wins over the stored one, and the fourth part is dropped:
// "12.3.1.6965290" gives {12, 3, 1}. The settings are read after the lock is released.
std::optional<std::array<std::uint32_t, 3>> load_last_seen_game_version() {
    std::optional<GameVersion> version;
    {
        std::lock_guard guard(version_lock());
        version = seen_version();
    }
    if (!version)
        version = parse_game_version(text_member(load_config(), "last_seen_game_version"));
    if (!version) return std::nullopt;
    return std::array<std::uint32_t, 3>{(*version)[0], (*version)[1], (*version)[2]};
}

void note_game_version(const GameVersion& version) {
    {
        std::lock_guard guard(version_lock());
        // A version already noted in this run stops here, before the settings are touched. The
        // first one is still compared with the stored text below, so the settings are written only
        // when it differs.
        if (seen_version() == version) return;
        seen_version() = version;
    }
    const std::string text = game_version_text(version);
    if (text_member(load_config(), "last_seen_game_version") != text)
        set_last_seen_game_version(text);
}

}  // namespace tidebell
