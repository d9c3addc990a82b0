/*
 * Fills the player rows of a running battle with statistics, badges and clan ratings from the
 * reader's provider. The enrichment copies both teams under the reader's lock, queries the
 * provider without that lock, and writes the rows back through update_battle only if the battle
 * key still matches. Account ids are resolved first, because later queries and answers are keyed
 * by them; the statistics then supply clan tags and regions for the clan and badge lookups. A
 * separate preload pass, repeated with a minimum gap, asks again for rows still marked as
 * preloading. Rosters can also be uploaded once per battle key.
 */
#include "monitor/stats_enrichment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/crash_log.hpp"
#include "core/fan_out.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/clan_ratings.hpp"
#include "players/battle_clans.hpp"
#include "players/stats_mapping.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"

namespace tidebell {

using nlohmann::json;

// Bots and rows without a positive account id are left out, so positions in the result do not line
// up with the rows; answers have to be matched by account id.
std::vector<PlayerQuery> roster_queries(const std::vector<PlayerRow>& allies,
                                        const std::vector<PlayerRow>& enemies) {
    std::vector<PlayerQuery> queries;
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (row.is_bot || row.account_id <= 0) continue;
            queries.push_back({row.name, row.account_id, row.ship_id});
        }
    }
    return queries;
}

// The status flags are overwritten by every record, but the statistics, nickname and region change
// only when the record brings them. An unresolved answer therefore updates the flags without
// erasing statistics the row already has.
void apply_stats_record(PlayerRow& row, const PlayerStats& record) {
    const bool resolved = player_stats_resolved(record);
    if (resolved) row.stats = record;
    row.stats_hidden = record.hidden;
    row.no_ship_battles = record.no_ship_stats;
    row.no_pvp_stats = record.no_pvp_stats;
    row.stats_pending = record.baseline_only;
    // keep_preload_going picks its rows by this flag, so a resolved record takes the row out of
    // later passes even if the record still says a preload is pending.
    row.stats_preloading = record.preload_pending && !resolved;
    row.stats_preload_timeout = record.preload_timeout;
    // A tag already on the row wins; the record only fills an empty one.
    if (row.clan_tag.empty() && !record.clan_tag.empty()) row.clan_tag = record.clan_tag;
    if (!record.brinedex_nickname.empty()) row.brinedex_nickname = record.brinedex_nickname;
    if (!record.brinedex_region.empty()) row.brinedex_region = record.brinedex_region;
}

// Takes the region most non-bot rows name, and "eu" when none names one. The map is walked in
// alphabetical order and only a strictly higher count replaces the best, so a tie goes to the
// first name: two rows of "eu" and two of "na" give "eu".
std::string roster_region(const std::vector<PlayerRow>& allies,
                          const std::vector<PlayerRow>& enemies) {
    std::map<std::string, int> counts;
    for (const auto* team : {&allies, &enemies})
        for (const PlayerRow& row : *team)
            if (!row.is_bot && row.brinedex_region && !row.brinedex_region->empty())
                ++counts[*row.brinedex_region];
    std::string best = "eu";
    int best_count = 0;
    for (const auto& [region, count] : counts)
        if (count > best_count) best = region, best_count = count;
    return best;
}

namespace {

// Reads the number through a double, so a fraction is cut towards zero (3.9 gives 3). A missing
// key, a value that is not a number or a non-finite one gives none, which lets callers keep what
// the row had.
std::optional<std::int64_t> integer_of(const json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string upper_tag(std::string_view tag) {
    return ascii_upper(trim_ascii(tag));
}

// Has to run after the statistics were applied: the region and the clan tags it asks with are read
// from the rows, and apply_stats_record may have just set them.
void apply_badges_and_averages(StatsProvider& provider, std::vector<PlayerRow>& allies,
                               std::vector<PlayerRow>& enemies, std::string_view mode) {
    const std::string region = roster_region(allies, enemies);
    std::vector<AccountShip> players;
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (row.is_bot || row.account_id <= 0) continue;
            players.emplace_back(row.account_id, row.ship_id);
        }
    }
    if (players.empty()) return;
    const std::vector<std::string> tags = roster_clan_tags(allies, enemies);
    const json badges = provider.roster_badges(players, region, mode == "Ranked Battle");
    const json averages = tags.empty() ? json::object() : provider.clan_averages(tags, region);
    // These pointers refer into the two JSON values above, which must stay alive and unchanged
    // until the loop ends. A null pointer means the answer had no such member, and that part is
    // skipped for each row.
    const json* badge_map =
        badges.is_object() && badges.contains("badges") ? &badges["badges"] : nullptr;
    const json* average_map =
        averages.is_object() && averages.contains("averages") ? &averages["averages"] : nullptr;
    for (auto* team : {&allies, &enemies}) {
        for (PlayerRow& row : *team) {
            if (row.is_bot || row.account_id <= 0) continue;
            if (badge_map && badge_map->is_object()) {
                // An entry for the player on this ship is preferred to one for the player alone:
                // account 5001 on ship 77 is looked up as "5001:77", then as "5001".
                auto entry = badge_map->find(fmt::format("{}:{}", row.account_id, row.ship_id));
                if (entry == badge_map->end())
                    entry = badge_map->find(std::to_string(row.account_id));
                if (entry != badge_map->end() && entry->is_object()) {
                    if (auto rank = integer_of(*entry, "shipRank"))
                        row.ship_leaderboard_rank = rank;
                    if (auto ranked = entry->find("ranked");
                        ranked != entry->end() && ranked->is_object()) {
                        if (auto v = integer_of(*ranked, "league")) row.ranked_league = v;
                        if (auto v = integer_of(*ranked, "rank")) row.ranked_rank = v;
                        if (auto v = integer_of(*ranked, "stars")) row.ranked_stars = v;
                    }
                }
            }
            // Normalised the same way as in roster_clan_tags, so the key looked up equals the tag
            // that was asked for: a row with " abc " is asked and found as "ABC".
            const std::string tag = upper_tag(row.clan_tag);
            if (average_map && average_map->is_object() && !tag.empty()) {
                auto entry = average_map->find(tag);
                if (entry != average_map->end() && entry->is_object()) {
                    if (auto v = integer_of(*entry, "members")) row.clan_avg_members = v;
                    if (auto v = finite_member(*entry, "avgPr")) row.clan_avg_pr = v;
                    if (auto v = finite_member(*entry, "avgWr")) row.clan_avg_wr = v;
                    if (auto v = finite_member(*entry, "avgDamage")) row.clan_avg_damage = v;
                }
            }
        }
    }
}

}  // namespace

// Tags are compared after trimming and upper-casing, so "abc" and "ABC" give one entry. The order
// is that of first appearance, allies before enemies.
std::vector<std::string> roster_clan_tags(const std::vector<PlayerRow>& allies,
                                          const std::vector<PlayerRow>& enemies) {
    std::vector<std::string> tags;
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (row.is_bot || row.account_id <= 0) continue;
            const std::string tag = upper_tag(row.clan_tag);
            if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        }
    }
    return tags;
}

// Runs in a fixed order: statistics, publisher records, rows, then badges and averages. Rows
// without an answer keep their values, and the returned text is the provider's error from the
// statistics step, empty when there was none.
std::string apply_roster_stats(StatsProvider& provider, std::vector<PlayerRow>& allies,
                               std::vector<PlayerRow>& enemies, std::string_view mode,
                               const std::function<PlayerStatsMap()>& publisher_records) {
    const std::vector<PlayerQuery> queries = roster_queries(allies, enemies);
    PlayerStatsMap answers = queries.empty() ? PlayerStatsMap{} : provider.player_stats(queries);
    // Copied before the publisher, badge and average requests, so the text does not depend on what
    // those do to the provider's last error.
    const std::string error(trim_ascii(provider.last_error()));
    if (publisher_records) {
        for (const auto& [id, record] : publisher_records()) {
            auto found = answers.find(id);
            // An account known only to the publisher is added as it is; one with both records gets
            // them merged, with the statistics answer as the first argument.
            answers[id] =
                found == answers.end() ? record : merge_player_stats(found->second, record);
        }
    }
    for (auto* team : {&allies, &enemies}) {
        for (PlayerRow& row : *team) {
            if (row.is_bot || row.account_id <= 0) continue;
            if (auto found = answers.find(row.account_id); found != answers.end())
                apply_stats_record(row, found->second);
        }
    }
    apply_badges_and_averages(provider, allies, enemies, mode);
    return error;
}

// --- Builds upload ----------------------------------------------------------------------------

void upload_builds_after_battle(BattleReader& reader, const std::string& battle_key,
                                std::string_view mode, std::string_view map,
                                const std::vector<PlayerRow>& allies,
                                const std::vector<PlayerRow>& enemies, BuildUploads& uploads) {
    if (battle_key.empty() || reader.demo || !share_battle_data_enabled() || !uploads.upload)
        return;
    // Held during the upload itself, so two calls for the same battle cannot both send: the second
    // waits and then finds the key in sent_keys.
    std::lock_guard guard(uploads.lock);
    if (uploads.sent_keys.count(battle_key)) return;
    const std::optional<BuildUploadResult> result =
        uploads.upload(battle_key, mode, map, allies, enemies);
    if (!result) return;  // nothing sent: the next call for this battle tries again
    uploads.sent_keys.insert(battle_key);
    if (!result->ok) {
        log_error("build_upload",
                  "build upload failed (won't retry this battle): " + result->message);
        return;
    }
    // Counts the rows that have a positive account id and are not bots, so 24 rows with two bots
    // are logged as at most 22 players.
    const std::size_t players = roster_queries(allies, enemies).size();
    log_error("build_upload",
              fmt::format("uploaded battle roster ({} players) to Monitor builds API", players));
}

// --- The thread -------------------------------------------------------------------------------

std::map<std::int64_t, std::int64_t> resolve_roster_accounts(
    const std::shared_ptr<StatsProvider>& provider, std::vector<PlayerRow>& allies,
    std::vector<PlayerRow>& enemies, const ThreadStarter& start) {
    // Team and index together are the address of a row. Workers get copies and never touch the
    // rows, and the address lets answers be applied in whatever order they arrive.
    struct Ask {
        std::size_t team = 0;
        std::size_t index = 0;
        std::int64_t id = 0;
        std::string name;
    };
    struct Found {
        std::size_t team = 0;
        std::size_t index = 0;
        std::int64_t account_id = 0;
    };
    std::vector<std::vector<PlayerRow>*> teams{&allies, &enemies};
    std::vector<Ask> asks;
    for (std::size_t team = 0; team < teams.size(); ++team)
        for (std::size_t index = 0; index < teams[team]->size(); ++index) {
            const PlayerRow& row = (*teams[team])[index];
            if (row.is_bot) continue;
            // The arena id is preferred and the account id is the fallback. Rows with neither are
            // still asked, since the name goes along.
            asks.push_back(
                {team, index, row.arena_id > 0 ? row.arena_id : row.account_id, row.name});
        }
    const std::vector<Found> found = queue_fan_out<Ask, Found>(
        std::move(asks), kResolveWorkers,
        [provider](const Ask& ask, FanOutChannel<Found>& channel) {
            // The provider is captured as a shared pointer by value, so it stays alive for as long
            // as a worker holds this function.
            channel.send({ask.team, ask.index, provider->resolve_account_id(ask.id, ask.name)});
        },
        start);
    std::map<std::int64_t, std::int64_t> resolved;
    for (const Found& answer : found) {
        PlayerRow& row = (*teams[answer.team])[answer.index];
        // Must pick the id by the same rule as the question did, and before account_id is
        // overwritten. With arena_id 0, account_id 12 and the answer 9001, the map gets 12 to
        // 9001; read one line later, it would get 9001 to 9001.
        const std::int64_t asked = row.arena_id > 0 ? row.arena_id : row.account_id;
        if (answer.account_id > 0) row.account_id = answer.account_id;
        // An unanswered row maps to the account id it already had. If two rows share an asked id,
        // the later answer replaces the earlier one.
        resolved.insert_or_assign(asked, row.account_id);
    }
    return resolved;
}

void enrich_battle(BattleReader& reader, const std::string& battle_key, BuildUploads* uploads) {
    std::vector<PlayerRow> allies, enemies;
    std::string mode, map;
    {
        // The lock covers only the copying. The requests below work on the local rows, so other
        // users of the reader do not wait for them.
        std::lock_guard guard(reader.lock);
        if (reader.battle.battle_key != battle_key || !reader.battle.active) return;
        allies = reader.battle.allies;
        enemies = reader.battle.enemies;
        mode = reader.battle.mode;
        map = reader.battle.map_name;
    }
    std::shared_ptr<StatsProvider> provider = reader.provider;
    if (!provider) return;
    // The publisher records are asked by the ids of the roster file, after the statistics.
    const std::vector<PlayerQuery> roster = roster_queries(allies, enemies);
    // This writes the resolved ids into the local rows, so it belongs after the copy of the roster
    // ids above and before the statistics are asked.
    const std::map<std::int64_t, std::int64_t> resolved =
        resolve_roster_accounts(provider, allies, enemies);
    // Called by apply_roster_stats, which merges by account id, so each record is moved from its
    // roster id to the resolved one: with 12 mapped to 9001, the record of 12 is stored under
    // 9001. An id without a mapping is kept.
    const auto publisher = [&] {
        PlayerStatsMap by_account;
        for (auto& [id, record] : provider->publisher_account_stats(roster)) {
            const auto account = resolved.find(id);
            by_account.insert_or_assign(account == resolved.end() ? id : account->second,
                                        std::move(record));
        }
        return by_account;
    };
    const std::string error = apply_roster_stats(*provider, allies, enemies, mode, publisher);
    // Follows the statistics because the region is worked out from values they put on the rows.
    const json clan_keys =
        apply_clan_ratings(*provider, allies, enemies, roster_region(allies, enemies));
    const std::string preferred_clan = config_get_str(load_config(), "clan_tag").value_or("");
    update_battle(reader, [&](BattleData& battle) {
        if (battle.battle_key != battle_key) return;
        // Cleared before the check for an ended battle, so the mark does not stay on a battle that
        // finished during the requests.
        battle.roster_enriching = false;
        if (!battle.active) return;  // ended meanwhile: the last roster stays as it was
        battle.allies = allies;
        battle.enemies = enemies;
        battle.stats_error = error;
        // The JSON update below throws on a value such as a string or an array. On an object it
        // replaces equal keys and keeps the others.
        if (!battle.clan_battle.is_object()) battle.clan_battle = json::object();
        battle.clan_battle.update(clan_keys);
        battle.self_clan_tag = resolve_own_clan_tag(battle.allies, battle.enemies, battle.self_name,
                                                    preferred_clan, "", 0);
        refresh_battle_analyses(battle, false);
    });
    // Works from the local rows, so it is reached even when the battle ended or was replaced
    // during the requests.
    if (uploads)
        upload_builds_after_battle(reader, battle_key, mode, map, allies, enemies, *uploads);
}

// The thread owns what it uses: shared pointers to the reader and the uploads, and its own copy of
// the key. The caller may drop its own references as soon as this returns.
void start_battle_stats(const std::shared_ptr<BattleReader>& reader, const std::string& battle_key,
                        const ThreadStarter& spawn, std::shared_ptr<BuildUploads> uploads) {
    const ThreadStart start = spawn("battle-stats", [reader, battle_key, uploads] {
        if (run_guarded([&] { enrich_battle(*reader, battle_key, uploads.get()); })) {
            log_error("battle_reader", "stats enrichment panicked");
            update_battle(*reader, [&](BattleData& battle) {
                // The key check keeps a late failure for one battle from clearing the mark of the
                // next one.
                if (battle.battle_key == battle_key) battle.roster_enriching = false;
            });
        }
    });
    if (!start) {
        log_error("battle_reader", "stats thread could not be started: " + start.error);
        // No enrichment will run to clear the mark, so it is cleared here.
        update_battle(*reader, [](BattleData& battle) { battle.roster_enriching = false; });
    }
}

// --- Preload ----------------------------------------------------------------------------------

bool keep_preload_going(const std::shared_ptr<BattleReader>& reader, PreloadState& state,
                        std::chrono::steady_clock::time_point now, double jitter_secs,
                        const std::function<void(std::function<void()>)>& run_in_background) {
    if (*state.running) return false;
    std::vector<PlayerQuery> queries;
    std::string key;
    {
        std::lock_guard guard(reader->lock);
        if (!reader->battle.active) return false;
        key = reader->battle.battle_key;
        if (key != state.battle_key) {
            // A new battle: its first preload need not wait for the last battle's gap.
            state.battle_key = key;
            state.last_start.reset();
        }
        for (const auto* team : {&reader->battle.allies, &reader->battle.enemies})
            for (const PlayerRow& row : *team)
                if (!row.is_bot && row.account_id > 0 && row.stats_preloading)
                    queries.push_back({row.name, row.account_id, row.ship_id});
    }
    if (queries.empty() || key.empty()) return false;
    // The gap counts from start to start, not from the end of the last pass. With a jitter of 2
    // the next pass may start kPreloadGapSecs + 2 seconds after this one.
    if (state.last_start &&
        now - *state.last_start < std::chrono::duration<double>(kPreloadGapSecs + jitter_secs))
        return false;
    // Set only once there is something to ask, so calls without pending rows do not use up the
    // gap.
    state.last_start = now;
    *state.running = true;
    // The job holds its own share of the flag, so clearing it does not depend on the PreloadState
    // still existing.
    auto running = state.running;
    run_in_background([reader, running, key, queries] {
        // The destructor clears the flag on each way out of the job, including the early returns
        // and an exception that unwinds it. A flag left set would block all further preloads.
        struct Release {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Release() { *flag = false; }
        } release{running};
        std::shared_ptr<StatsProvider> provider = reader->provider;
        if (!provider) return;
        const PlayerStatsMap answers = provider->monitor_players(queries);
        if (answers.empty()) return;
        update_battle(*reader, [&](BattleData& battle) {
            // The battle may have ended or changed while the provider was answering; its answers
            // are then dropped.
            if (battle.battle_key != key || !battle.active) return;
            for (auto* team : {&battle.allies, &battle.enemies})
                for (PlayerRow& row : *team) {
                    if (row.is_bot || row.account_id <= 0) continue;
                    auto found = answers.find(row.account_id);
                    if (found == answers.end()) continue;
                    // The fresh answer is the first argument and the row's own statistics the
                    // second; a row without statistics takes the answer unmerged.
                    PlayerStats merged =
                        row.stats ? merge_player_stats(found->second, *row.stats) : found->second;
                    apply_stats_record(row, merged);
                }
            refresh_battle_analyses(battle, false);
        });
    });
    return true;
}

}  // namespace tidebell
