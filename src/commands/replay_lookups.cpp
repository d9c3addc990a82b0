/*
 * Answers questions about replays without holding the caller up: a report request takes its answer
 * from the result cache, or starts a background job and says it is loading, so the caller asks
 * again until the job's answer is there. Battle outcomes go another way, through the state's map
 * of known outcomes and its set of names in flight. The History list and the account look-up do
 * their work on the calling thread and belong where waiting is acceptable.
 */
#include "commands/replay_lookups.hpp"

#include <initializer_list>

#include "commands/replay_upload.hpp"
#include "core/crash_log.hpp"
#include "core/free_memory.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "monitor/replay_reports.hpp"
#include "publisher/wg_profile.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::size_t kHistoryLimit = 20;

// Decoded reports kept per kind: the one the window shows and the one before it, so that going
// back and forth between two battles reads neither again. The window keeps its own copy of the
// report it shows; more would hold a whole report for every battle opened in the last minute.
constexpr std::size_t kReportsKeptPerKind = 2;

// A report request: the demo answer, the answer without a file, else the cached answer, else
// one job and the loading answer.
// A decoded report (`bounded`) makes room for the one it asks for: of its kind only the one
// stored last stays.
json request_report(const std::shared_ptr<ApiState>& state, const std::string& kind,
                    const std::string& file, const json& demo_answer, const json& no_file_answer,
                    json (*work)(const BattleReader&, std::string_view), bool bounded = false) {
    if (demo_on(*state)) return demo_answer;
    if (file.empty()) return no_file_answer;
    // The kind is part of the key, so the ratings and the chat of one replay are cached and
    // fetched apart: "replay_pr:a" and "replay_chat:a" never meet.
    const std::string key = kind + ":" + file;
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    if (bounded) {
        const std::string prefix = kind + ":";
        // Only a miss trims the cache. Of this kind 2 - 1 = 1 stored report stays, and the job's
        // own answer then makes it 2; the colon in the prefix keeps other kinds out of the count.
        state->result_cache.keep_latest(
            [&prefix](const std::string& cached) { return cached.starts_with(prefix); },
            kReportsKeptPerKind - 1);
    }
    // The job may run after this call has returned, so it copies the file name and the monitor
    // handle instead of referring to the caller's.
    start_job_once(state, key, [monitor = state->monitor, file, work, bounded] {
        json answer = work(*monitor, file);
        // A decoded replay leaves megabytes of freed buffers in the worker's arena.
        if (bounded) return_free_memory();
        return answer;
    });
    return loading_answer(kind, {{"file", file}});
}

void store_outcome(ApiState& state, const std::string& file, std::string outcome) {
    {
        // Stored first, released second: in the other order a request coming in between would find
        // the name neither known nor in flight and queue the same replay again.
        std::lock_guard guard(state.replay_lookups_lock);
        state.replay_lookups[file] = std::move(outcome);
    }
    release_key(state.replay_lookups_in_flight, file);
}

}  // namespace

json request_replay_pr(const std::shared_ptr<ApiState>& state, const std::string& file) {
    const json not_ready = {{"ready", false}};
    return request_report(
        state, "replay_pr", file, not_ready, not_ready,
        [](const BattleReader& reader, std::string_view name) {
            return load_replay_report(reader, name);
        },
        true);
}

json request_battle_intel(const std::shared_ptr<ApiState>& state, const std::string& file) {
    const json no_intel = {{"available", true}, {"intel", false}};
    return request_report(
        state, "battle_intel", file, no_intel, no_intel,
        [](const BattleReader& reader, std::string_view name) {
            return read_replay_battle(reader, name);
        },
        true);
}

json request_replay_chat(const std::shared_ptr<ApiState>& state, const std::string& file) {
    const json no_chat = {{"ready", true}, {"chat", json::array()}};
    // The service reads the chat, so the local reader goes unused. The answer is not bounded:
    // asking for a chat pushes no stored report out of the cache.
    return request_report(state, "replay_chat", file, no_chat, no_chat,
                          [](const BattleReader&, std::string_view name) {
                              return fetch_replay_chat(std::string(name));
                          });
}

json request_replay_builds(const std::shared_ptr<ApiState>& state, const std::string& file) {
    return request_report(state, "replay_builds", file, demo_replay_builds(),
                          {{"ready", true}, {"builds", json::array()}},
                          [](const BattleReader&, std::string_view name) {
                              return fetch_replay_builds(std::string(name));
                          });
}

json demo_replay_builds() {
    const auto items = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
        json list = json::array();
        for (const auto& [name, icon] : rows)
            list.push_back({{"name", name}, {"icon", icon}});
        return list;
    };
    // The order counts from 1 along the list: 19 gets order 1, 21 gets order 2, and 14, the last,
    // gets order 8.
    json skills = json::array();
    int order = 0;
    for (int id : {19, 21, 3, 33, 23, 81, 26, 14})
        skills.push_back({{"id", id}, {"order", ++order}});
    const json build = {
        {"name", "YourCallsign"},
        {"species", "Battleship"},
        {"skills", std::move(skills)},
        {"upgrades", items({{"Main Armaments Mod 1", "PCM030_MainWeapon_Mod_I"},
                            {"Damage Control Mod 1", "PCM020_DamageControl_Mod_I"},
                            {"Aiming Systems Mod 1", "PCM008_FireControl_Mod_I"},
                            {"Damage Control Mod 2", "PCM023_DamageControl_Mod_II"},
                            {"Concealment System Mod 1", "PCM027_ConcealmentMeasures_Mod_I"},
                            {"Main Battery Mod 3", "PCM013_MainGun_Mod_III"}})},
        {"consumables", items({{"Damage Control Party", "PCY001_CrashCrew"},
                               {"Repair Party", "PCY002_RegenCrew"},
                               {"Spotting Aircraft", "PCY005_Spotter"}})},
        {"signals", items({{"Sierra Mike", "PCEF005_SM_SignalFlag"},
                           {"India Delta", "PCEF007_ID_SignalFlag"},
                           {"Victor Lima", "PCEF017_VL_SignalFlag"},
                           {"November Echo Setteseven", "PCEF016_NE7_SignalFlag"}})}};
    return {{"ready", true}, {"builds", json::array({build})}};
}

json request_replay_player_lookups(const std::shared_ptr<ApiState>& state,
                                   const std::vector<std::string>& files) {
    // Holds only what is known at this moment. A name whose job starts below is absent here and
    // appears in the answer of a later call.
    json answer = json::object();
    if (demo_on(*state)) return answer;
    {
        std::lock_guard guard(state->replay_lookups_lock);
        for (const std::string& file : files) {
            auto it = state->replay_lookups.find(file);
            if (it != state->replay_lookups.end()) answer[file] = it->second;
        }
    }
    for (const std::string& file : files) {
        {
            // The lock is taken for each name and dropped before the queue is called and before
            // store_outcome, which takes the same lock.
            std::lock_guard guard(state->replay_lookups_lock);
            if (state->replay_lookups.contains(file)) continue;
        }
        // A name listed twice, or asked for again while its job runs, fails the claim and gets no
        // second job.
        if (!claim_key(state->replay_lookups_in_flight, file)) continue;
        const std::string error =
            state->job_queue([state, file] { replay_header_job(*state, file); });
        if (!error.empty()) {
            // Without a job the name would stay in flight for the rest of the run: the battle
            // shows "unknown" instead.
            log_error("background_worker", "submit failed: " + error);
            store_outcome(*state, file, "unknown");
        }
    }
    return answer;
}

// A replay that cannot be read is stored as "unknown" like any other outcome, so it counts as
// known from then on and later requests do not read it again.
void replay_header_job(ApiState& state, const std::string& file) {
    auto outcome = read_replay_player_results(*state.monitor, file);
    store_outcome(state, file, outcome.value_or("unknown"));
}

json request_history_list(ApiState& state) {
    if (demo_on(state))
        return {{"available", true}, {"battles", json::array({demo_battle_step()})}};
    return list_replay_battles(*state.monitor, kHistoryLimit);
}

AccountLookup player_stats_lookup(const BattleReader& reader, std::int64_t account_id,
                                  const std::string& nickname, const std::string& region,
                                  bool own_player) {
    AccountLookup lookup;
    // An id of zero or below names no account: both halves stay empty and nobody is asked.
    if (account_id <= 0) return lookup;
    if (reader.provider) {
        const PlayerStatsMap stats = reader.provider->player_stats({{nickname, account_id, 0}});
        // An account missing from the provider's map leaves the statistics unset, so a caller can
        // tell "not known" from zeros.
        if (auto it = stats.find(account_id); it != stats.end()) lookup.stats = it->second;
    }
    if (own_player) {
        json own = fetch_wg_own_pvp_stats(account_id, region, "", "");
        // An empty object counts as no answer, so a caller need only test whether own_stats is
        // set.
        if (own.is_object() && !own.empty()) lookup.own_stats = std::move(own);
    }
    return lookup;
}

}  // namespace tidebell
