// The statistics service's player analyses as the provider answers them: the matchmaking
// analysis and the what-if simulation (each with its local fall-back and 300 s cache), and the
// three POST look-ups with fixed empty answers: ship builds (cached), roster badges and clan
// averages. None of them fails.
#include "stats/analysis_operations.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/query_string.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// An error of a healthy service that only says the route or the player is missing.
bool means_no_analysis(const std::string& error) {
    const std::string lower = unicode_lower(error);
    return has_substring(error, "404") || has_substring(lower, "not available") ||
           has_substring(lower, "not found");
}

// An error that says the simulation route is missing, or an HTML page instead of an answer.
bool means_no_simulation(const std::string& error) {
    // A blank error tells the user nothing, so it is treated like a missing route and simulate()
    // returns its local result without error text.
    if (trim_unicode(error).empty() || means_no_analysis(error)) return true;
    const std::string lower = unicode_lower(error);
    for (std::string_view mark : {"cannot post", "cannot get", "<!doctype", "<html"}) {
        if (has_substring(lower, mark)) return true;
    }
    return false;
}

// An analysis that carries only who was asked for and why it failed; the rest keeps the defaults.
// matchmaking_analysis returns it without caching it, so the next call tries again.
MatchmakingAnalysis failed_analysis(std::int64_t account_id, std::string region,
                                    std::string error) {
    MatchmakingAnalysis analysis = default_matchmaking_analysis();
    analysis.accountId = account_id;
    analysis.region = std::move(region);
    analysis.error = std::move(error);
    return analysis;
}

// No method is set here: send_service_request turns a request that has a body and no method into a
// POST.
HttpRequest json_post(const ServiceEndpoint& endpoint, std::string_view path, const json& body) {
    HttpRequest request = service_request(endpoint, path);
    request.headers = service_headers(endpoint, HeaderPair{"Content-Type", "application/json"});
    request.body = compact_json(body);
    return request;
}

// The answer when it is an object without a truthy error whose `key` member is an object.
std::optional<json> usable_answer(const JsonResponse& response, std::string_view key) {
    if (!response.ok() || !response.value || !response.value->is_object()) return std::nullopt;
    if (has_truthy_error(*response.value)) return std::nullopt;
    const auto member = response.value->find(key);
    if (member == response.value->end() || !member->is_object()) return std::nullopt;
    return response.value;
}

}  // namespace

MatchmakingAnalysis default_matchmaking_analysis() {
    MatchmakingAnalysis analysis;
    analysis.region = std::string(kDefaultStatsRegion);
    return analysis;
}

std::string matchmaking_cache_key(std::int64_t account_id, std::string_view region) {
    return "matchmaking:" + std::to_string(account_id) + ":" + std::string(region);
}

std::string simulation_cache_key(std::int64_t account_id, std::string_view region,
                                 const json& adjustments) {
    return "simulation:" + std::to_string(account_id) + ":" + std::string(region) + ":" +
           canonical_json_text(adjustments.is_object() ? adjustments : json::object());
}

json simulation_request_body(std::string_view region, const json& adjustments) {
    json body = {{"region", region}};
    if (adjustments.is_object()) {
        // A null adjustment is left out instead of being sent as null: {"a": 1, "b": null} for
        // "eu" gives {"region": "eu", "a": 1}.
        for (const auto& [key, value] : adjustments.items()) {
            if (!value.is_null()) body[key] = value;
        }
    }
    return body;
}

std::vector<std::int64_t> prepare_ship_ids(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> kept;
    std::set<std::int64_t> seen;
    for (std::int64_t id : ids) {
        // The range test comes first, so an id of 0 or below never enters the set. insert().second
        // is true only for the first occurrence: {5, 0, 7, 5} gives {5, 7}.
        if (id > 0 && seen.insert(id).second) kept.push_back(id);
    }
    return kept;
}

std::vector<AccountShip> prepare_account_ships(const std::vector<AccountShip>& pairs) {
    std::vector<AccountShip> kept;
    std::set<AccountShip> seen;
    for (const AccountShip& pair : pairs) {
        // Repeats are judged by the whole pair: (1, 10) and (1, 11) are both kept, a second (1,
        // 10) or a (1, 0) is dropped.
        if (pair.first > 0 && pair.second > 0 && seen.insert(pair).second) kept.push_back(pair);
    }
    return kept;
}

std::vector<std::string> prepare_clan_tags(const std::vector<std::string>& tags) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& tag : tags) {
        std::string upper = unicode_upper(trim_unicode(tag));
        // insert() copies the tag into the set, so moving it into the list afterwards leaves the
        // set intact. {" ab", "AB", ""} gives {"AB"}.
        if (!upper.empty() && seen.insert(upper).second) kept.push_back(std::move(upper));
    }
    return kept;
}

std::string ship_builds_cache_key(std::string_view region, std::vector<std::int64_t> ids) {
    // The ids came by value, so sorting leaves the caller's order alone. {7, 5} and {5, 7} in "eu"
    // share the key "ship_builds:eu:5,7".
    std::sort(ids.begin(), ids.end());
    std::string key = "ship_builds:" + std::string(region) + ":";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) key += ',';
        key += std::to_string(ids[i]);
    }
    return key;
}

json empty_ship_builds() {
    return {{"ready", true}, {"builds", json::object()}};
}

// Tries the cache, then the service, then the local computation. An error member in the answer
// ends the call with a failed analysis; a request that got no usable answer does so only when the
// health check passed and the error does not mean a missing route or player.
std::optional<MatchmakingAnalysis> BrinedexProvider::matchmaking_analysis(
    std::int64_t account_id, const std::string& region_argument) {
    const std::string region = service_request_region(endpoint_, region_argument);
    if (account_id <= 0) return failed_analysis(0, region, "Account ID required");
    const std::string key = matchmaking_cache_key(account_id, region);
    if (auto cached = matchmaking_cache_.get(key)) return cached;

    const std::string health = service_health_error();
    // A failed health check does not stop the request as long as a key is configured.
    if (health.empty() || !endpoint_.api_key.empty()) {
        const std::string path = "/api/monitor/players/" + std::to_string(account_id) +
                                 "/matchmaking?" + build_query_string({{"region", region}});
        const JsonResponse answer =
            send_service_request(endpoint_, service_request(endpoint_, path), kShortServiceProfile);
        // Tested before ok(), so the service's own message is preferred over the general error of
        // the response.
        if (answer.value && has_truthy_error(*answer.value)) {
            return failed_analysis(
                account_id, region,
                answer_error_text(*answer.value, "Matchmaking analysis unavailable"));
        }
        if (answer.ok() && answer.value) {
            MatchmakingAnalysis analysis =
                parse_matchmaking_analysis(*answer.value, account_id, region);
            // The parsed answer may lack its identity; the requested account and region fill the
            // gap before it is cached.
            if (analysis.accountId == 0) analysis.accountId = account_id;
            if (analysis.region.empty()) analysis.region = region;
            // Only an analysis without an error is stored, so a failure is not repeated from the
            // cache.
            if (analysis.error.empty()) matchmaking_cache_.insert(key, analysis);
            return analysis;
        }
        // With a healthy service, an error such as a timeout is reported, while "404" falls
        // through to the local computation. After a failed health check, whatever error is left
        // here falls through.
        if (health.empty() && !means_no_analysis(answer.error)) {
            return failed_analysis(account_id, region, answer.error);
        }
    }
    return compute_matchmaking_analysis(account_id, region, std::nullopt, "", std::nullopt);
}

// Each path yields a result: a cached one, the service's, or a local run flagged as mock. The
// baseline is settled first, since the local run and the parsing of the service's answer both need
// it.
std::optional<SimulationResult> BrinedexProvider::simulate(
    std::int64_t account_id, const json& adjustments, const std::string& region_argument,
    const std::optional<SimulationStats>& given_baseline, const std::string& player_name) {
    const std::string region = service_request_region(endpoint_, region_argument);
    SimulationStats baseline;
    if (given_baseline) {
        baseline = *given_baseline;
    } else {
        PlayerRow row;
        row.name = player_name;
        row.account_id = account_id;
        baseline = baseline_simulation_stats(&row);
    }
    const json* usable_adjustments = adjustments.is_object() ? &adjustments : nullptr;
    // Used for each way out that has no service result. Its runs are not put into the cache here,
    // so a later call can ask the service again.
    const auto local = [&](std::string error) {
        SimulationLabels labels;
        labels.account_id = account_id;
        labels.player_name = player_name;
        labels.region = region;
        labels.mock = true;
        labels.error = std::move(error);
        return run_local_simulation(baseline, usable_adjustments, std::move(labels));
    };

    const std::string key = simulation_cache_key(account_id, region, adjustments);
    if (auto cached = simulation_cache_.get(key)) return cached;
    // Without an account nothing is sent, not even the health check.
    if (account_id <= 0) return local("Player account required");
    // Unlike in the matchmaking analysis, any health error ends the service path here, even with a
    // key. The local result then carries an empty error.
    if (!service_health_error().empty()) return local("");

    const std::string path = "/api/monitor/players/" + std::to_string(account_id) + "/simulate";
    const JsonResponse answer = send_service_request(
        endpoint_, json_post(endpoint_, path, simulation_request_body(region, adjustments)),
        kShortServiceProfile);
    if (answer.value && has_truthy_error(*answer.value)) {
        return local(answer_error_text(*answer.value, "Simulation unavailable"));
    }
    if (answer.ok() && answer.value) {
        SimulationResult result =
            parse_simulation_response(*answer.value, baseline, account_id, player_name, region);
        if (result.account_id == 0) result.account_id = account_id;
        if (result.player_name.empty()) result.player_name = player_name;
        if (result.region.empty()) result.region = region;
        if (result.error.empty()) simulation_cache_.insert(key, result);
        return result;
    }
    // A missing route or an HTML page yields a local result without error text; any other error,
    // such as a timeout, is passed on with it.
    return local(means_no_simulation(answer.error) ? std::string() : answer.error);
}

// Asks the service without a health check first. Only a usable answer is cached; the empty one is
// not, so after a failure the next call asks again.
json BrinedexProvider::ship_builds(const std::vector<std::int64_t>& ship_ids,
                                   const std::string& region_argument) {
    const std::vector<std::int64_t> ids = prepare_ship_ids(ship_ids);
    if (ids.empty()) return empty_ship_builds();
    const std::string region = service_request_region(endpoint_, region_argument);
    // The key sorts its own copy; the request below sends the ids in first-seen order.
    const std::string key = ship_builds_cache_key(region, ids);
    if (auto cached = ttl_cache_get(response_cache_, key)) return *cached;

    const json body = {{"shipIds", ids}, {"region", region}};
    const JsonResponse answer = send_service_request(
        endpoint_, json_post(endpoint_, "/api/monitor/ship-builds", body), kShortServiceProfile);
    auto usable = usable_answer(answer, "builds");
    if (!usable) return empty_ship_builds();
    (*usable)["ready"] = true;
    // Stored after ready is set, so a cached answer carries the flag as well.
    ttl_cache_insert(response_cache_, key, *usable);
    return *usable;
}

json BrinedexProvider::roster_badges(const std::vector<AccountShip>& players,
                                     const std::string& region_argument, bool ranked) {
    const json empty = {{"badges", json::object()}};
    const std::vector<AccountShip> pairs = prepare_account_ships(players);
    if (pairs.empty()) return empty;
    // With a key the request goes out whatever the health check reports; the empty answer is
    // returned early only when there is no key and the check names an error.
    if (!service_health_error().empty() && endpoint_.api_key.empty()) return empty;
    json list = json::array();
    for (const auto& [account_id, ship_id] : pairs) {
        list.push_back({{"accountId", account_id}, {"shipId", ship_id}});
    }
    const json body = {{"pairs", std::move(list)},
                       {"ranked", ranked},
                       {"region", service_request_region(endpoint_, region_argument)}};
    const JsonResponse answer = send_service_request(
        endpoint_, json_post(endpoint_, "/api/monitor/roster-badges", body), kShortServiceProfile);
    return usable_answer(answer, "badges").value_or(empty);
}

// Works like roster_badges, but on clan tags: they are normalised before sending, so differently
// written forms of one tag are asked for once.
json BrinedexProvider::clan_averages(const std::vector<std::string>& tags,
                                     const std::string& region_argument) {
    const json empty = {{"averages", json::object()}};
    const std::vector<std::string> kept = prepare_clan_tags(tags);
    if (kept.empty()) return empty;
    if (!service_health_error().empty() && endpoint_.api_key.empty()) return empty;
    const json body = {{"tags", kept},
                       {"region", service_request_region(endpoint_, region_argument)}};
    const JsonResponse answer = send_service_request(
        endpoint_, json_post(endpoint_, "/api/monitor/clans/averages", body), kShortServiceProfile);
    return usable_answer(answer, "averages").value_or(empty);
}

}  // namespace tidebell
