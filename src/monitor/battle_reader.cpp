/*
 * Keeps the shared battle and its three JSON statuses in step. Changes made here go through
 * update_battle, which edits the battle and rebuilds the statuses in one hold of the lock, then
 * passes copies to the listener. Creation, reset and the demo switch all build on it, so each of
 * them publishes. Readers take the same lock and get a copy of a cached status without rebuilding
 * it. The file hash at the end uses no reader state.
 */
#include "monitor/battle_reader.hpp"

#include <fstream>

#include "core/fnv1a.hpp"
#include "monitor/demo.hpp"
#include "players/player_row.hpp"

namespace tidebell {

using nlohmann::json;

// Publishing before the return fills the cached statuses, so a first snapshot is never null. The
// listener therefore runs before the caller holds the reader.
std::shared_ptr<BattleReader> new_battle_reader(StatusListener listener,
                                                std::shared_ptr<StatsProvider> provider) {
    auto reader = std::make_shared<BattleReader>();
    reader->listener = std::move(listener);
    reader->provider = provider ? std::move(provider) : create_stats_client();
    publish_status(*reader);
    return reader;
}

// --- Status builders --------------------------------------------------------------------------

namespace {

json rows_json(const std::vector<PlayerRow>& rows) {
    json list = json::array();
    for (const PlayerRow& row : rows)
        list.push_back(serialize_player_row(row));
    return list;
}

}  // namespace

// Takes no lock itself: for a shared battle the caller must hold the reader's lock, as
// update_battle does.
json build_status_json(const BattleData& b) {
    json s = json::object();
    s["active"] = b.active;
    s["ended"] = b.ended;
    s["loading"] = b.loading;
    s["message"] = b.message;
    s["source_connected"] = b.source_connected;
    s["roster_enriching"] = b.roster_enriching;
    s["allies"] = rows_json(b.allies);
    s["enemies"] = rows_json(b.enemies);
    s["ally_summary"] = b.ally_summary;
    s["enemy_summary"] = b.enemy_summary;
    s["date_time"] = b.date_time;
    s["mode"] = b.mode;
    s["map_name"] = b.map_name;
    s["season"] = b.season;
    s["self_name"] = b.self_name;
    s["self_clan_tag"] = b.self_clan_tag;
    s["stats_error"] = b.stats_error;
    s["stats_mock"] = b.stats_mock;
    s["stats_configured"] = b.stats_configured;
    s["replays_path_missing"] = b.replays_path_missing;
    s["replays_path_configured"] = b.replays_path_configured;
    s["replays_path_watched"] = b.replays_path_watched;
    s["watch_warning"] = b.watch_warning;
    s["is_clan_battle"] = b.is_clan_battle;
    s["clan_battle"] = b.clan_battle;
    s["match_quality"] = b.match_quality;
    s["battle_narrative"] = b.battle_narrative;
    s["wg_auth"] = b.wg_auth;
    return s;
}

json build_lite_status_json(const BattleData& battle) {
    json s = build_status_json(battle);
    s.erase("season");
    s.erase("stats_configured");
    return s;
}

// Starts from the full status, so the message, folder texts and flags survive. Emptied values keep
// their JSON type, array or object.
json build_idle_status_json(const BattleData& battle) {
    json s = build_status_json(battle);
    s["allies"] = json::array();
    s["enemies"] = json::array();
    for (const char* key : {"ally_summary", "enemy_summary", "match_quality", "battle_narrative"})
        s[key] = json::object();
    return s;
}

// --- Changing and reading ---------------------------------------------------------------------

void update_battle(BattleReader& reader, const std::function<void(BattleData&)>& change) {
    // The listener gets these local copies because another thread may rebuild the cached statuses
    // once the lock is released. A status without a listener is not copied.
    json full, lite, idle;
    {
        std::lock_guard guard(reader.lock);
        // Runs with the lock held, and std::mutex is not recursive: a change that called
        // update_battle or status_snapshot on this reader would deadlock.
        if (change) change(reader.battle);
        reader.full_status = build_status_json(reader.battle);
        reader.lite_status = build_lite_status_json(reader.battle);
        reader.idle_status = build_idle_status_json(reader.battle);
        if (reader.listener.full) full = reader.full_status;
        if (reader.listener.lite) lite = reader.lite_status;
        if (reader.listener.idle) idle = reader.idle_status;
    }
    if (reader.listener.full) reader.listener.full(full);
    if (reader.listener.lite) reader.listener.lite(lite);
    if (reader.listener.idle) reader.listener.idle(idle);
}

void publish_status(BattleReader& reader) {
    update_battle(reader, nullptr);
}

json status_snapshot(const BattleReader& reader) {
    std::lock_guard guard(reader.lock);
    return reader.full_status;
}

json select_status_snapshot(const BattleReader& reader, bool full) {
    // The flags and the status are read in one hold of the lock, so the choice fits the status
    // returned.
    std::lock_guard guard(reader.lock);
    if (reader.battle.active || reader.battle.ended)
        return full ? reader.full_status : reader.lite_status;
    return reader.idle_status;
}

std::filesystem::path watched_replays_dir(const BattleReader& reader) {
    std::lock_guard guard(reader.lock);
    return reader.replays_dir;
}

void battle_state_reset(BattleReader& reader) {
    // Raised before the battle is cleared, so a thread that sees the cleared battle also finds the
    // new count.
    ++reader.resets;
    update_battle(reader, [](BattleData& battle) {
        // Only the fields copied here outlive a reset; a new field of BattleData falls back to its
        // default unless it is added to this list.
        BattleData fresh;
        fresh.replays_path_missing = battle.replays_path_missing;
        fresh.replays_path_configured = battle.replays_path_configured;
        fresh.replays_path_watched = battle.replays_path_watched;
        fresh.watch_warning = battle.watch_warning;
        fresh.source_connected = battle.source_connected;
        fresh.wg_auth = battle.wg_auth;
        fresh.self_name = battle.self_name;
        battle = std::move(fresh);
    });
}

json set_demo_battle(BattleReader& reader, bool on) {
    if (on) {
        reader.demo = true;
        update_battle(reader, [](BattleData& battle) { battle = demo_clan_battle(); });
    } else {
        // Turning the demo off publishes twice: the reset carries source_connected over, so a
        // second update has to clear it.
        reader.first_run_demo = false;
        reader.demo = false;
        battle_state_reset(reader);
        // The demo's connection was made up: whether a game client runs is for the monitor's
        // next look at the processes to say, not the demo's stale "connected".
        update_battle(reader, [](BattleData& battle) { battle.source_connected = false; });
    }
    return status_snapshot(reader);
}

// --- Replay files -----------------------------------------------------------------------------

std::optional<std::string> replay_source_key(const std::filesystem::path& path) {
    std::error_code error;
    // The error code overload reports a missing path as false instead of throwing, and folders are
    // turned away here too.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t hash = kFnv1aOffsetBasis;
    char buffer[64 * 1024];
    // A short last block makes read fail although bytes arrived, so gcount decides. A file of
    // 100,000 bytes gives 65,536, then 34,464 with the end reached.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        hash =
            fnv1a64_update(hash, std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        if (in.eof()) break;
    }
    // Separates a read error from the normal end of the file, so a hash of half a file is not
    // returned as a key.
    if (in.bad()) return std::nullopt;
    return fnv1a64_hex(hash);
}

}  // namespace tidebell
