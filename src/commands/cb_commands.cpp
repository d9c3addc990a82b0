/*
 * Answers requests for a region's clan-battle ladder, recent games and single-game details without
 * waiting for the network. A request turns its arguments into a cache key, looks for a stored
 * answer, and otherwise starts a job for that key and returns a loading answer. The jobs build a
 * path for fetch, which turns a body that is not an object into an error answer. The ladder also
 * has a second store, filled by its job and read by its request.
 */
#include "commands/cb_commands.hpp"

#include <utility>

#include "commands/stats_endpoint.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "monitor/battle_reader.hpp"
#include "net/query_string.hpp"
#include "settings/settings.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::string_view kStandings = "standings";
constexpr std::string_view kMatchups = "matchups";

json empty_list_answer(std::string_view list_key) {
    json answer = {{"ready", true}};
    if (!list_key.empty()) answer[std::string(list_key)] = json::array();
    return answer;
}

// One GET of `path` on the statistics service, or the empty answer without a base address.
json fetch(const std::string& path, std::string_view list_key) {
    const StatsEndpoint endpoint = stats_base_url();
    // The paths passed in begin with a slash, so a slash left at the end of the base address would
    // be doubled.
    const std::string base(without_trailing_slashes(endpoint.base_url));
    if (base.empty()) return empty_list_answer(list_key);
    json answer = get_service_json(base + path, endpoint.api_key, list_key);
    if (!answer.is_object()) return service_error_json(list_key, "Bad response");
    return answer;
}

}  // namespace

json request_cb_ladder(const std::shared_ptr<ApiState>& state, std::string_view given_region) {
    if (demo_on(*state)) return empty_list_answer(kStandings);
    // Trimming and lower-casing come before the key is built, so " EU " and "eu" share
    // "cb_ladder:eu" and one job.
    const std::string region = unicode_lower(trim_unicode(given_region));
    const std::string key = "cb_ladder:" + region;
    // Both caches use this key; asking the standings first keeps a failure in the result cache
    // from hiding a ladder delivered earlier.
    if (auto standing = ttl_cache_get(state->standings_cache, key)) return std::move(*standing);
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    start_job_once(state, key, [state_ref = state.get(), region, key] {
        return cb_standings_job(*state_ref, region, key);
    });
    return loading_answer("cb_ladder", {{"region", region}});
}

json request_cb_matchups(const std::shared_ptr<ApiState>& state, std::string_view given_region,
                         std::string_view given_clan) {
    if (demo_on(*state)) return empty_list_answer(kMatchups);
    const std::string region = unicode_lower(trim_unicode(given_region));
    const std::string clan = unicode_upper(trim_unicode(given_clan));
    // "eu" with "abc" gives "cb_matchups:eu:ABC"; a blank clan gives "cb_matchups:eu:", so the
    // region-wide list has a key of its own.
    const std::string key = "cb_matchups:" + region + ":" + clan;
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    start_job_once(state, key, [region, clan] { return cb_matchups_job(region, clan); });
    return loading_answer("cb_matchups", {{"region", region}});
}

json request_cb_detail(const std::shared_ptr<ApiState>& state, std::int64_t game_id) {
    if (demo_on(*state) || game_id <= 0) return {{"ready", true}};
    const std::string key = "cb_detail:" + std::to_string(game_id);
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    start_job_once(state, key, [game_id] { return cb_detail_job(game_id); });
    return loading_answer("cb_detail", {{"id", game_id}});
}

void save_cb_region(std::string_view region) {
    set_cb_region(region);
}

void save_cb_view(std::string_view view) {
    set_cb_view(view);
}

// The key must be the one request_cb_ladder looks up; built differently, the stored ladder would
// not be found again.
json cb_standings_job(ApiState& state, const std::string& region, const std::string& key) {
    json answer =
        fetch("/api/monitor/cb-standings?region=" + encode_query_component(region), kStandings);
    // A delivered ladder outlives later failures for five minutes; failures never go here.
    if (!answer.contains("error")) ttl_cache_insert(state.standings_cache, key, answer);
    return answer;
}

json cb_matchups_job(const std::string& region, const std::string& clan) {
    // Region and clan are typed by the user: encoded, each stays one query value.
    std::string path = "/api/monitor/cb-matchups?region=" + encode_query_component(region);
    if (!clan.empty()) path += "&clan=" + encode_query_component(clan);
    return fetch(path, kMatchups);
}

json cb_detail_job(std::int64_t game_id) {
    // The id is a number turned into digits, so unlike region and clan it needs no encoding.
    return fetch("/api/monitor/cb-matchups/" + std::to_string(game_id), "");
}

}  // namespace tidebell
