/*
 * Builds the Clan tab's answer from the battle roster, the stored sign-in, the settings and cached
 * results. get_clan_dashboard settles on a tag and region, then returns the cached dashboard for
 * that pair or starts a job that runs clan_dashboard_job. Publisher statistics travel separately:
 * request_clan_stats serves them from their own cache or queues clan_stats_job, and both the
 * command and the dashboard builder call it. The key in clan_stats_in_flight links those two,
 * since the request claims it and the job has to release it.
 */
#include "commands/clan_commands.hpp"

#include <utility>

#include "clan/clan_facts.hpp"
#include "clan/clan_lookups.hpp"
#include "clan/clan_records.hpp"
#include "commands/core_commands.hpp"
#include "core/crash_log.hpp"
#include "core/failure.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_reader.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/config.hpp"
#include "stats/clan_dashboard.hpp"
#include "stats/stats_lookups.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

std::string clan_tag_setting() {
    return config_get_str(load_config(), "clan_tag").value_or("");
}

std::optional<std::string> self_name_of(const json& status) {
    if (!status.is_object()) return std::nullopt;
    auto it = status.find("self_name");
    if (it == status.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Anything but a boolean true counts as no battle, so a missing or oddly typed "active" does not
// hold back the sign-in refresh in clan_dashboard_job.
bool battle_active(const json& status) {
    if (!status.is_object()) return false;
    auto it = status.find("active");
    return it != status.end() && it->is_boolean() && it->get<bool>();
}

// Without a monitor the result is JSON null, which get_clan_dashboard reports as an unreadable
// battle state and clan_dashboard_job turns into empty rosters.
json status_of(const ApiState& state) {
    return state.monitor ? status_snapshot(*state.monitor) : json();
}

bool overview_fetch_attempted(const json& dashboard) {
    if (!dashboard.is_object()) return false;
    auto it = dashboard.find("playerOverviewFetchAttempted");
    return it != dashboard.end() && it->is_boolean() && it->get<bool>();
}

// The job carries the tag and region the command resolved and keyed the cache by, so that the
// dashboard built, the statistics asked for and the key all name one clan.
void start_dashboard_job(const std::shared_ptr<ApiState>& state, const std::string& key,
                         std::string clan_tag, std::string region) {
    start_job_once(state, key, [state, clan_tag = std::move(clan_tag), region = std::move(region)] {
        return clan_dashboard_job(state, clan_tag, region);
    });
}

}  // namespace

json get_clan_dashboard(const std::shared_ptr<ApiState>& state, std::string_view clan_tag,
                        std::string_view region) {
    // The failure answer below is also built from these raw arguments, as the resolved tag and
    // region may not exist yet when the body fails.
    const std::string tag_argument(clan_tag);
    const std::string region_argument(region);
    return run_command(
        "get_clan_dashboard",
        [&]() -> json {
            const json status = status_of(*state);
            if (!status.is_object()) {
                ClanStats unreadable = clan_stats_default();
                unreadable.region = clan_lookup_region(region_argument);
                unreadable.error = "Could not read battle state";
                return clan_dashboard_json(unreadable);
            }
            const ClanSignIn sign_in = clan_sign_in(sign_in_summary());
            const std::vector<PlayerRow> allies = roster_rows_from_json(status, "allies");
            const std::vector<PlayerRow> enemies = roster_rows_from_json(status, "enemies");
            const std::string place =
                clan_request_region(region_argument, allies, enemies, sign_in.region);
            const std::string tag = command_clan_tag(
                tag_argument, allies, enemies, self_name_of(status), clan_tag_setting(), sign_in);

            if (state->monitor && state->monitor->demo.load())
                return demo_clan_dashboard(tag, place);

            // The resolved tag and region form the key, not the arguments, so two calls with the
            // same blank arguments use different entries when the roster or sign-in leads to
            // another clan.
            const std::string key = clan_dashboard_key(tag, place);
            if (auto cached = cached_result(*state, key)) {
                // A blank tag was looked up by the build: its dashboard names the clan.
                const std::string stats_tag =
                    trim_unicode(tag).empty() ? text_member(*cached, "tag") : tag;
                std::optional<json> statistics;
                if (!trim_unicode(stats_tag).empty())
                    statistics = request_clan_stats(state, stats_tag, place);
                // Statistics not yet fetched go in as null: the dashboard is returned without
                // waiting, and a later call merges them once they are cached.
                json merged = fetch_clan_activity(*cached, statistics.value_or(json()));
                if (sign_in.account_id >= 1) {
                    if (!has_player_overview(merged))
                        merged = add_session_player_overview(merged, sign_in, place);
                    // One more build for the player's overview per cached dashboard.
                    if (!has_player_overview(merged) && !overview_fetch_attempted(merged)) {
                        if (merged.is_object()) merged["playerOverviewFetchAttempted"] = true;
                        // The marker goes into the cache before the job starts, so that calls made
                        // while it runs find it and do not ask for another build.
                        ttl_cache_insert(state->result_cache, key, merged);
                        start_dashboard_job(state, key, tag, place);
                    }
                }
                return merged;
            }
            start_dashboard_job(state, key, tag, place);
            return loading_answer("clan_dashboard", {{"tag", tag}, {"region", place}});
        },
        [&](const std::string&) {
            return clan_dashboard_command_failure(tag_argument, clan_tag_setting(),
                                                  region_argument);
        });
}

std::optional<json> request_clan_stats(const std::shared_ptr<ApiState>& state, std::string_view tag,
                                       std::string_view region) {
    const std::string trimmed(trim_unicode(tag));
    if (trimmed.empty()) return std::nullopt;
    const std::string place = clan_lookup_region(region);
    const std::string key = clan_stats_key(trimmed, place);
    // An empty object is treated as a miss, matching clan_stats_job, which stores nothing for one.
    if (auto cached = ttl_cache_get(state->clan_stats_cache, key);
        cached && cached->is_object() && !cached->empty())
        return cached;
    // A key already claimed means a job for this clan and region is under way or was refused, so
    // this call adds none.
    if (!claim_key(state->clan_stats_in_flight, key)) return std::nullopt;
    const std::string error = state->job_queue(
        [state, trimmed, place, key] { clan_stats_job(*state, trimmed, place, key); });
    // A refused hand-over keeps the key: the dashboard goes on without the publisher data
    // instead of offering the job again on every refresh of the tab.
    if (!error.empty()) log_error("background_worker", "submit failed: " + error);
    return std::nullopt;
}

json clan_dashboard_job(const std::shared_ptr<ApiState>& state, const std::string& clan_tag,
                        const std::string& region) {
    // Keep the stored sign-in's nickname and clan fresh, but send nothing extra during a battle.
    if (current_wg_session(false) && !battle_active(status_of(*state))) {
        const std::string error = state->job_queue([] { refresh_wg_session_job(); });
        if (!error.empty()) log_error("background_worker", "submit failed: " + error);
    }

    // The status is read again here, and all battle inputs come from this one snapshot, so
    // rosters, name and battle flag belong together.
    const json status = status_of(*state);
    ClanDashboardInputs inputs;
    inputs.allies = roster_rows_from_json(status, "allies");
    inputs.enemies = roster_rows_from_json(status, "enemies");
    inputs.self_name = self_name_of(status);
    inputs.battle_active = battle_active(status);
    inputs.setting_tag = clan_tag_setting();
    inputs.sign_in = clan_sign_in(sign_in_summary());
    lend_provider_to_dashboard(inputs, state->monitor ? state->monitor->provider.get() : nullptr);
    // Gives the builder the same look-up the command uses, so a build and a refresh of the tab
    // share one cache and one claim per clan and region.
    inputs.clan_stats = [state](const std::string& tag, const std::string& place) {
        return request_clan_stats(state, tag, place);
    };
    inputs.service_clan = [](std::int64_t account_id, const std::string& place) {
        return fetch_player_clan(account_id, place, "", kClanLookupTimeoutSecs);
    };
    return build_clan_dashboard(clan_tag, region, inputs);
}

void clan_stats_job(ApiState& state, const std::string& tag, const std::string& region,
                    const std::string& key) {
    json value;
    // Any failure of the fetch has to end here: an exception leaving the job would skip
    // release_key, and the clan would not be asked for again.
    try {
        value = fetch_clan_stats_value(tag, region);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        record_failure(failure);
        log_error("api", "clan stats " + key + ": " + panic_message(failure));
        value = json::object();
    }
    if (value.is_object() && !value.empty())
        ttl_cache_insert(state.clan_stats_cache, key, std::move(value));
    // Released after the insert: released first, a request arriving in between would find no
    // value, claim the key and queue a second fetch. With an empty result nothing is stored, so
    // the next request tries again.
    release_key(state.clan_stats_in_flight, key);
}

}  // namespace tidebell
