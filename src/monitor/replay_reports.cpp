/*
 * Decodes replay files into the JSON reports and lists that the rest of the program shows and
 * records. read_replay_battle_file is the core: it builds the roster from the header, joins the
 * post-battle results by player name, and settles the outcome. The functions taking a BattleReader
 * resolve the folder and check the name before they call it. The header index is a cache beside
 * this: refresh_replay_header_index fills it from headers alone, and list_replay_battles answers
 * from it under its lock without opening a file.
 */
#include "monitor/replay_reports.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "battlelog/cb_capture.hpp"
#include "core/crash_log.hpp"
#include "core/json_members.hpp"
#include "game/paths.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_monitor.hpp"
#include "monitor/stats_enrichment.hpp"
#include "players/rating.hpp"
#include "replay/replay_results.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

// --- File names -------------------------------------------------------------------------------

bool is_plain_replay_name(std::string_view name) {
    // The name gets joined to a folder later, so it must be a single path component: no
    // separators, no NUL and no two dots in a row.
    if (name.empty() || name == "." || name == "..") return false;
    // The length is given because the literal contains a NUL, where a plain C string would end.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    if (name.find("..") != std::string_view::npos) return false;
    const std::size_t dot = name.rfind('.');
    // A dot at index 0 is refused, so a name that is nothing but an extension does not pass.
    return dot != std::string_view::npos && dot > 0 && is_replay_extension(name.substr(dot + 1));
}

// --- Schema drift -----------------------------------------------------------------------------

namespace {

// Both flags are atomics because they are shared without a lock. They are set and not cleared
// here, so drift once seen stays reported.
std::atomic<bool> schema_drift{false};
std::atomic<bool> schema_drift_reported{false};

}  // namespace

bool replay_schema_drift() {
    return schema_drift;
}

void note_replay_schema_drift(std::string_view version, std::size_t array_length) {
    schema_drift = true;
    const std::string message =
        fmt::format("post-battle data of game {} has an unknown layout (player array length {})",
                    version, array_length);
    log_error("battle_reader", message);
    // exchange returns the previous value, so only the first caller gets to report_critical, even
    // when two threads arrive together. The log line above is written on every call.
    if (!schema_drift_reported.exchange(true)) report_critical("schema-drift", message);
}

// --- One replay -------------------------------------------------------------------------------

namespace {

// The common shape of a failed read. Callers recognise a failure by the "error" key; "available"
// says whether there is a replays folder at all.
json failure(std::string_view error, bool available = true) {
    return json{{"available", available}, {"error", error}};
}

bool results_era(const std::optional<GameVersion>& version) {
    // True from 12.6 on: 12.5 fails, 12.6 and 13.0 pass. An unknown version counts as older.
    return version && ((*version)[0] > 12 || ((*version)[0] == 12 && (*version)[1] >= 6));
}

// Whole seconds, or the value as it is when it is not a finite number.
json whole_seconds(double seconds) {
    // llround has no meaningful result for NaN or infinity, so those become null. A duration of
    // 1199.6 becomes 1200.
    if (!std::isfinite(seconds)) return nullptr;
    return static_cast<std::int64_t>(std::llround(seconds));
}

json header_duration(const json& arena) {
    if (auto duration = finite_member(arena, "duration")) return whole_seconds(*duration);
    return nullptr;
}

json finite_or_null(double value) {
    // JSON has no form for NaN or infinity, so such a value is written as null while its key stays
    // present.
    return std::isfinite(value) ? json(value) : json(nullptr);
}

std::string self_ship_name(const BattleData& battle) {
    // Relation 0 marks the user's own row, which is looked for among the allies only. Without one
    // the name is empty.
    for (const PlayerRow& row : battle.allies) {
        if (row.relation == 0) return row.ship_name;
    }
    return {};
}

void add_result_keys(json& object, const PlayerBattleResult& result, const PlayerRow& row,
                     std::optional<std::int64_t> winner) {
    object["has_battle_result"] = true;
    object["survived"] = result.survived;
    // With no recorded winner the battle is rated like a loss, because the rating needs a win
    // rate: 100 for a won battle, 0 otherwise.
    const bool won = winner && *winner == result.team;
    const ShipRating pr = ship_personal_rating(row.ship_id, row.tier, row.ship_class, result.damage,
                                               won ? 100.0 : 0.0, result.frags);
    // Bots get no rating: the live roster and the share card show none for them either.
    if (!row.is_bot && std::isfinite(pr.rating)) {
        object["battle_pr"] = pr.rating;
        object["battle_pr_estimated"] = pr.fallback_used;
    }
    object["damage"] = finite_or_null(result.damage);
    object["dmg_main"] = finite_or_null(result.dmg_main);
    object["dmg_secondary"] = finite_or_null(result.dmg_secondary);
    object["dmg_torpedo"] = finite_or_null(result.dmg_torpedo);
    object["dmg_fire"] = finite_or_null(result.dmg_fire);
    object["xp"] = finite_or_null(result.xp);
    object["base_xp"] = finite_or_null(result.base_xp);
    object["frags"] = finite_or_null(result.frags);
    object["hits"] = finite_or_null(result.hits);
    object["spotting_damage"] = finite_or_null(result.spotting_damage);
    object["potential_damage"] = finite_or_null(result.potential_damage);
    object["received_damage"] = finite_or_null(result.received_damage);
    object["distance"] = finite_or_null(result.distance);
    object["battle_survival"] = finite_or_null(result.survival_time);
    object["citadels"] = result.citadels;
    object["fires"] = result.fires;
    object["floods"] = result.floods;
    object["crits"] = result.crits;
    object["torpedo_hits"] = result.torpedo_hits;
    object["secondary_hits"] = result.secondary_hits;
    object["planes_killed"] = result.planes_killed;
    object["spotted"] = result.spotted;
}

// Header rows joined by name with the results: human rows take the results' account id and clan.
void join_results(std::vector<PlayerRow>& rows, const std::vector<PlayerBattleResult>& results) {
    for (PlayerRow& row : rows) {
        // A bot is left alone even if a result carries its name, so it keeps the header's account
        // id and clan.
        if (row.is_bot) continue;
        for (const PlayerBattleResult& result : results) {
            if (result.name != row.name) continue;
            // A result without a positive id does not overwrite the header's id. The clan tag is
            // taken over even when it is empty.
            if (result.account_id > 0) row.account_id = result.account_id;
            row.clan_tag = result.clan_tag;
        }
    }
}

const PlayerBattleResult* result_for(const std::vector<PlayerBattleResult>& results,
                                     const std::string& name) {
    // The pointer leads into the caller's vector and is valid only while that vector stays
    // unchanged. Null means that the player has no result.
    for (const PlayerBattleResult& result : results) {
        if (result.name == name) return &result;
    }
    return nullptr;
}

// Sums over the rows with a result. Test ships add no damage but do count as survivors.
struct SideTotals {
    double damage = 0.0;
    int survivors = 0;
};

std::string version_text(const GameVersion& version) {
    return fmt::format("{}.{}", version[0], version[1]);
}

}  // namespace

json read_replay_battle_file(const fs::path& path, const ReplayReadContext& context) {
    // Each early return below gives an object with "error" and no roster, so callers check that
    // key before using anything else.
    ReplayFileRead read = read_replay_file(path);
    if (read.failure == ReplayReadFailure::Missing) return failure(kReplayNotFound);
    if (!read.file) return failure(read.error);
    const ReplayFile& file = *read.file;
    const json& arena = file.header.arena;

    BattleData battle = parse_arena_info(arena, context.ships);
    // Without players on either side there is nothing to report, so this counts as a failure and
    // not as an empty battle.
    if (battle.allies.empty() && battle.enemies.empty()) return failure(kEmptyReplayRoster);

    const std::optional<GameVersion> version = arena_game_version(arena);
    // The version decides where the outcome comes from: the results packet in newer replays, the
    // end-of-battle call in the recorded stream in older ones.
    const bool newer = results_era(version);
    std::optional<BattleResults> results;
    bool patch_hint = false, stats_pending = false;
    if (newer) {
        ReplayResultsRead packet = replay_results_packet(file);
        // Three cases are kept apart here. A packet error fails the whole read, a missing packet
        // only marks the results as pending, and a packet of unknown layout keeps the roster and
        // sets the patch hint.
        if (!packet.error.empty()) return failure(replay_corrupt_error(packet.error));
        if (packet.results) {
            results = read_battle_results(*packet.results);
            if (!results->known_layout) {
                patch_hint = true;
                const auto& current = context.current_version;
                // Drift is noted only when the replay is of the current major and minor version.
                // With 13.4 current, an unknown layout in a 13.2 replay sets the hint but not the
                // global flag. A context without a version notes nothing.
                if (current && (*current)[0] == (*version)[0] && (*current)[1] == (*version)[1])
                    note_replay_schema_drift(version_text(*version), results->array_length);
            }
        } else {
            stats_pending = true;
        }
    }
    // An unknown layout counts as no results, so its player values are not used below.
    const bool has_results = results && results->known_layout;
    if (has_results) {
        // The join comes before the rows are serialized, because the report and the MVP id take
        // their account ids from the rows.
        join_results(battle.allies, results->players);
        join_results(battle.enemies, results->players);
    }

    json report = json::object();
    report["available"] = true;
    report["intel"] = true;
    report["file"] = path.filename().string();
    report["map_name"] = battle.map_name;
    report["mode"] = battle.mode;
    report["date_time"] = battle.date_time;
    report["self_name"] = battle.self_name;
    report["self_ship"] = self_ship_name(battle);
    report["has_results"] = has_results;
    report["stats_pending"] = stats_pending;
    report["patch_hint"] = patch_hint;
    // The results' own duration goes first; the header's value is the fallback.
    report["duration"] = has_results && results->duration ? whole_seconds(*results->duration)
                                                          : header_duration(arena);

    SideTotals allies, enemies;
    std::int64_t mvp = 0;
    // Starting below zero lets a player with 0 damage become MVP. If no row qualifies, the id
    // stays 0.
    double mvp_damage = -1.0;
    const std::optional<std::int64_t> winner = results ? results->winner_team : std::nullopt;
    // Builds one side's rows and, in the same pass, adds up its totals. The MVP values are shared
    // by both calls, so the search runs over the whole battle.
    const auto team_rows = [&](const std::vector<PlayerRow>& rows, SideTotals& side) {
        json list = json::array();
        for (const PlayerRow& row : rows) {
            json object = serialize_player_row(row);
            const PlayerBattleResult* result =
                has_results ? result_for(results->players, row.name) : nullptr;
            if (result) {
                add_result_keys(object, *result, row, winner);
                if (result->survived) ++side.survivors;
                if (!row.ship_is_test) {
                    side.damage += result->damage;
                    // A later row wins a tie, and since the enemies are handled second, an enemy
                    // wins a tie with an ally.
                    if (result->damage >= mvp_damage) {
                        mvp_damage = result->damage;
                        mvp = row.account_id;
                    }
                }
            }
            list.push_back(std::move(object));
        }
        return list;
    };
    report["allies"] = team_rows(battle.allies, allies);
    report["enemies"] = team_rows(battle.enemies, enemies);

    // The outcome: the recorded result; with per-player results but none recorded, one inferred
    // from the survivors (marked so); otherwise nothing, rather than a guess shown as fact.
    std::optional<ReplayOutcome> outcome;
    bool inferred = false;
    // This asks only for the two team numbers, so a recorded outcome is used even where the layout
    // of the player data is unknown.
    if (results && results->winner_team && results->recorder_team)
        outcome = outcome_from_teams(*results->winner_team, *results->recorder_team);
    if (!newer && version) {
        // A winner of -1 is a draw and needs no team. Any other winner can only be judged against
        // the recorder's team, so without that the outcome stays open.
        if (auto end = end_of_battle_call(file, (*version)[0], (*version)[1])) {
            const std::optional<std::int64_t> team =
                recorder_team_from_stream(file, text_member(arena, "playerName"));
            outcome = end->winner == -1 ? std::optional(ReplayOutcome::Draw)
                      : team            ? outcome_from_teams(end->winner, *team)
                                        : std::nullopt;
        }
    }
    // Survivors decide first and damage breaks the tie. With 5 against 3 ships left it is a
    // victory; with 4 against 4 and 610000 against 580000 damage it is one too. If both values are
    // equal, nothing is inferred, not even a draw.
    if (!outcome && has_results &&
        (allies.survivors != enemies.survivors || allies.damage != enemies.damage)) {
        inferred = true;
        outcome = allies.survivors > enemies.survivors ||
                          (allies.survivors == enemies.survivors && allies.damage >= enemies.damage)
                      ? ReplayOutcome::Victory
                      : ReplayOutcome::Defeat;
    }
    report["outcome"] = outcome ? replay_outcome_text(*outcome) : std::string();
    report["outcome_reason"] =
        outcome && has_results
            ? fmt::format("{} ships survived vs {}", allies.survivors, enemies.survivors)
            : std::string();
    // report_player_result relies on this key to refuse inferred outcomes. It is absent, not
    // false, in the other cases.
    if (inferred) report["outcome_inferred"] = true;
    if (has_results) {
        report["ally_damage"] = finite_or_null(allies.damage);
        report["enemy_damage"] = finite_or_null(enemies.damage);
        report["mvp_account_id"] = mvp;
    }
    return report;
}

std::optional<json> replay_list_entry(const std::string& file, const ReplayHeader& header,
                                      const ShipDb& ships) {
    // Uses the header alone, so account ids and clans are the header's and no result is joined.
    BattleData battle = parse_arena_info(header.arena, ships);
    // The index stores this none as an entry without a summary, and the list then skips the file.
    if (battle.allies.empty() && battle.enemies.empty()) return std::nullopt;
    json entry = json::object();
    entry["file"] = file;
    std::string date_time = battle.date_time;
    if (const std::size_t blank = date_time.find(' '); blank != std::string::npos) {
        // "dd.mm.yyyy hh:mm:ss": date and time joined by exactly one blank.
        const std::size_t time = date_time.find_first_not_of(' ', blank);
        // If only blanks follow, the text stays as it was.
        if (time != std::string::npos)
            date_time = date_time.substr(0, blank) + " " + date_time.substr(time);
    }
    entry["date_time"] = date_time;
    entry["map_name"] = battle.map_name;
    entry["mode"] = battle.mode;
    entry["duration"] = header_duration(header.arena);
    entry["self_name"] = battle.self_name;
    entry["self_ship"] = self_ship_name(battle);
    json allies = json::array(), enemies = json::array();
    for (const PlayerRow& row : battle.allies)
        allies.push_back(serialize_player_row(row));
    for (const PlayerRow& row : battle.enemies)
        enemies.push_back(serialize_player_row(row));
    entry["allies"] = std::move(allies);
    entry["enemies"] = std::move(enemies);
    // Judged by the number of blocks in the file, without decoding them. The full report, which
    // does decode, sets its own value under the same key.
    entry["has_results"] = header.block_count >= 3;
    return entry;
}

std::optional<std::string> report_player_result(const json& report) {
    // An inferred outcome is good enough to show but not to count, so callers that keep statistics
    // get none for it.
    if (bool_member(report, "outcome_inferred")) return std::nullopt;
    const std::string outcome = text_member(report, "outcome");
    if (outcome == "Victory") return "victory";
    if (outcome == "Defeat") return "defeat";
    if (outcome == "Draw") return "draw";
    return std::nullopt;
}

// --- Operations on the reader -----------------------------------------------------------------

fs::path replay_folder_of(const BattleReader& reader) {
    // The watched folder is used if it exists on disk, otherwise the configured one. An empty path
    // means that there is neither, which callers must check.
    fs::path folder = watched_replays_dir(reader);
    std::error_code error;
    if (!folder.empty() && fs::is_directory(folder, error)) return folder;
    return configured_replays_path().value_or(fs::path());
}

namespace {

ShipDb loaded_shared_ships() {
    ShipDb ships = ship_db_shared();
    // Loading comes first because ships are looked up while the roster is parsed.
    load_ship_db(ships);
    return ships;
}

}  // namespace

json read_replay_battle(const BattleReader& reader, std::string_view file) {
    return read_replay_battle(reader, file, loaded_shared_ships());
}

std::optional<std::string> read_replay_player_results(const BattleReader& reader,
                                                      std::string_view file) {
    return read_replay_player_results(reader, file, loaded_shared_ships());
}

json load_replay_report(const BattleReader& reader, std::string_view file) {
    return load_replay_report(reader, file, loaded_shared_ships());
}

json read_replay_battle(const BattleReader& reader, std::string_view file, const ShipDb& ships) {
    const fs::path folder = replay_folder_of(reader);
    // Only this failure sets "available" to false; a missing or damaged file still counts as
    // available.
    if (folder.empty()) return failure(kReplaysFolderNotFound, false);
    // The name is checked before it is joined to the folder, so nothing but a plain replay name
    // reaches the disk.
    if (!is_plain_replay_name(file)) return failure(kReplayNotFound);
    std::error_code error;
    if (!fs::is_regular_file(folder / file, error)) return failure(kReplayNotFound);
    // Passing the last seen version lets this read notice schema drift, unlike reads that pass
    // none.
    json report = read_replay_battle_file(folder / file, {ships, load_last_seen_game_version()});
    // A failed report has no roster to record, so it is kept out of the clan-battle log.
    if (!report.contains("error")) cb_matchup_record(report);
    return report;
}

std::optional<std::string> read_replay_player_results(const BattleReader& reader,
                                                      std::string_view file, const ShipDb& ships) {
    const fs::path folder = replay_folder_of(reader);
    if (folder.empty() || !is_plain_replay_name(file)) return std::nullopt;
    std::error_code error;
    if (!fs::is_regular_file(folder / file, error)) return std::nullopt;
    const json report =
        read_replay_battle_file(folder / file, {ships, load_last_seen_game_version()});
    // Only a corrupt body gets its own text; other failures look the same as a replay without an
    // outcome.
    if (report.contains("error")) {
        // The History list says so for a file whose body is cut short or corrupt.
        if (is_replay_corrupt_error(text_member(report, "error")))
            return std::string(kDamagedReplayOutcome);
        return std::nullopt;
    }
    return report_player_result(report);
}

json load_replay_report(const BattleReader& reader, std::string_view file, const ShipDb& ships) {
    // A failure has the same keys as a success, with empty maps, so a reader can use both answers
    // alike.
    const auto failed = [](std::string_view error) {
        return json{{"ready", true},
                    {"by_name", json::object()},
                    {"badges_by_name", json::object()},
                    {"error", error}};
    };
    const fs::path folder = replay_folder_of(reader);
    if (folder.empty()) return failed("no replays folder configured");
    std::error_code error;
    if (!is_plain_replay_name(file) || !fs::is_regular_file(folder / file, error))
        return failed("replay file missing");
    const fs::path path = folder / file;
    ReplayHeaderRead header = read_replay_header_file(path);
    if (!header.header) return failed("replay header unreadable");

    BattleData battle = parse_arena_info(header.header->arena, ships);
    // The results' account ids when the replay decodes with them, else the header's.
    const std::optional<GameVersion> version = arena_game_version(header.header->arena);
    // This step is optional: if the body can't be read or has no known results, the roster keeps
    // the header's ids and the answer is still built.
    if (results_era(version)) {
        ReplayFileRead read = read_replay_file(path);
        if (read.file) {
            if (auto packet = replay_results_packet(*read.file); packet.results) {
                BattleResults results = read_battle_results(*packet.results);
                if (results.known_layout) {
                    join_results(battle.allies, results.players);
                    join_results(battle.enemies, results.players);
                }
            }
        }
    }
    std::shared_ptr<StatsProvider> provider;
    {
        // Only the pointer is copied under the lock. The copy keeps the provider alive while the
        // statistics are applied without holding the reader's lock.
        std::lock_guard guard(reader.lock);
        provider = reader.provider;
    }
    json answer{{"ready", true}, {"by_name", json::object()}, {"badges_by_name", json::object()}};
    // This comes after the join, so that the provider sees the corrected account ids. Without a
    // provider the step is skipped and the answer is still complete.
    if (provider) apply_roster_stats(*provider, battle.allies, battle.enemies, battle.mode);
    const auto optional_json = [](const auto& value) {
        return value ? json(*value) : json(nullptr);
    };
    for (const auto* rows : {&battle.allies, &battle.enemies}) {
        for (const PlayerRow& row : *rows) {
            // A player without statistics is missing from "by_name" but still has an entry in
            // "badges_by_name", with null for each badge that is not set.
            if (row.stats) answer["by_name"][row.name] = serialize_player_stats(*row.stats);
            answer["badges_by_name"][row.name] = {
                {"ship_leaderboard_rank", optional_json(row.ship_leaderboard_rank)},
                {"ranked_league", optional_json(row.ranked_league)},
                {"ranked_rank", optional_json(row.ranked_rank)},
                {"ranked_stars", optional_json(row.ranked_stars)}};
        }
    }
    return answer;
}

// --- Header index -----------------------------------------------------------------------------

void refresh_replay_header_index(ReplayHeaderIndex& index, const fs::path& folder,
                                 const ShipDb& ships) {
    // Size and time together stand for one version of a file: if either differs from the cached
    // entry, the header is read again.
    struct Listed {
        std::string name;
        std::uintmax_t size;
        fs::file_time_type modified;
    };
    std::vector<Listed> listed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_plain_replay_name(name)) continue;
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error)) continue;
        const std::uintmax_t size = it->file_size(entry_error);
        const fs::file_time_type modified = it->last_write_time(entry_error);
        // A file that vanished or can't be queried is left out of this round.
        if (entry_error) continue;
        listed.push_back({name, size, modified});
    }
    // The comparison with the index below goes position by position, so equal times need a fixed
    // order too. The cut to kReplayIndexSize also relies on the newest coming first.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    if (listed.size() > kReplayIndexSize) listed.resize(kReplayIndexSize);

    // Headers are read outside the lock, so the list never waits for a file; the monitor thread
    // is the only writer.
    std::map<std::string, ReplayHeaderIndex::Entry> entries;
    {
        std::lock_guard guard(index.lock);
        bool unchanged = index.folder == folder && index.order.size() == listed.size();
        for (std::size_t i = 0; unchanged && i < listed.size(); ++i) {
            const auto found = index.entries.find(listed[i].name);
            unchanged = index.order[i] == listed[i].name && found != index.entries.end() &&
                        found->second.size == listed[i].size &&
                        found->second.modified == listed[i].modified;
        }
        // The usual quiet tick ends here, without reading a header or replacing anything.
        if (unchanged) return;
        for (const Listed& file : listed) {
            const auto old = index.entries.find(file.name);
            // The folder is compared as well, because a file of the same name elsewhere is a
            // different replay. Files no longer listed are not carried over and so drop out of the
            // index.
            if (index.folder == folder && old != index.entries.end() &&
                old->second.size == file.size && old->second.modified == file.modified)
                entries.emplace(file.name, old->second);
        }
    }
    std::vector<std::string> order;
    std::uint64_t reads = 0;
    for (const Listed& file : listed) {
        order.push_back(file.name);
        // Carried over above, so there is no need to read it. With 200 files listed and one of
        // them new, a single header is read.
        if (entries.count(file.name)) continue;
        // The ships are named in the entries, which are kept: load them before the first read.
        if (reads == 0) load_ship_db(ships);
        ReplayHeaderIndex::Entry entry{file.size, file.modified, std::nullopt};
        ++reads;
        if (ReplayHeaderRead header = read_replay_header_file(folder / file.name); header.header)
            entry.summary = replay_list_entry(file.name, *header.header, ships);
        else  // kept without a summary, so this version of the file is not read (or logged) again
            log_error("replay_index",
                      fmt::format("skipped {} ({} bytes): {}", file.name, file.size, header.error));
        entries.emplace(file.name, std::move(entry));
    }
    // Folder, order and entries are replaced under one lock, so a reader does not see names from
    // one state with entries from another.
    std::lock_guard guard(index.lock);
    index.folder = folder;
    index.order = std::move(order);
    index.entries = std::move(entries);
    index.header_reads += reads;
}

json list_replay_battles(ReplayHeaderIndex& index, bool folder_known, std::size_t limit) {
    if (!folder_known) return json{{"available", false}};
    json battles = json::array();
    std::lock_guard guard(index.lock);
    for (const std::string& name : index.order) {
        // The limit counts listed battles, so files without a summary do not use up a place.
        if (battles.size() >= limit) break;
        const auto found = index.entries.find(name);
        if (found != index.entries.end() && found->second.summary)
            battles.push_back(*found->second.summary);
    }
    return json{{"available", true}, {"battles", std::move(battles)}};
}

ReplayHeaderIndex& replay_header_index(const BattleReader& reader) {
    // Created on first use under the reader's lock, so two callers can't create two indexes. The
    // reference outlives the lock because the reader keeps the shared pointer.
    std::lock_guard guard(reader.lock);
    if (!reader.replay_index) reader.replay_index = std::make_shared<ReplayHeaderIndex>();
    return *reader.replay_index;
}

json list_replay_battles(const BattleReader& reader, std::size_t limit) {
    // Availability depends on the watched folder alone here, without the configured fallback of
    // replay_folder_of.
    return list_replay_battles(replay_header_index(reader), !watched_replays_dir(reader).empty(),
                               limit);
}

}  // namespace tidebell
