/*
 * Turns battle rows, captured matchups and match samples into JSON bodies and posts them to the
 * statistics service. Each upload first obtains its body and stops without a request when there is
 * none. Only the battle upload hands its outcome back to the caller. The self-test uses
 * send_service_json instead of post_service_json, because it needs the HTTP status to choose its
 * advice.
 */
#include "commands/build_upload.hpp"

#include <string>

#include "analysis/match_samples.hpp"
#include "battlelog/cb_capture.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "players/stats_mapping.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::string_view kBuildsPath = "/api/monitor/builds";
constexpr std::string_view kMatchupsPath = "/api/monitor/cb-matchups";
constexpr std::string_view kSamplesPath = "/api/monitor/match-samples";
constexpr std::size_t kMatchupLimit = 100;

// A name made only of blanks counts as missing, but a name that passes is sent untrimmed.
bool uploadable(const PlayerRow& row) {
    return !row.is_bot && row.account_id > 0 && !trim_unicode(row.name).empty() &&
           !row.ship_is_test;
}

// The row's service region, else the region of its account id, else "eu".
std::string player_region(const PlayerRow& row) {
    if (row.brinedex_region) {
        // The view points into the row's own string, so a copy is returned. The text is trimmed
        // but keeps its case, and a blank region falls through to the account id.
        const std::string_view region = trim_unicode(*row.brinedex_region);
        if (!region.empty()) return std::string(region);
    }
    return region_from_account_id(row.account_id).value_or("eu");
}

}  // namespace

std::optional<json> battle_builds_body(const std::string& battle_key, std::string_view mode,
                                       std::string_view map, const std::vector<PlayerRow>& allies,
                                       const std::vector<PlayerRow>& enemies) {
    json builds = json::array();
    json players = json::array();
    // Both arrays are filled in the same pass, so a player has the same index in each. The teams
    // are not sent separately; only the relation field can tell the sides apart. Rows are not
    // checked for duplicates, so a repeated player is sent twice.
    for (const auto* team : {&allies, &enemies}) {
        for (const PlayerRow& row : *team) {
            if (!uploadable(row)) continue;
            builds.push_back({{"accountId", row.account_id},
                              {"name", row.name},
                              {"relation", row.relation},
                              {"shipId", row.ship_id}});
            players.push_back({{"accountId", row.account_id},
                               {"clanTag", row.clan_tag},
                               {"name", row.name},
                               {"region", player_region(row)},
                               {"relation", row.relation},
                               {"shipId", row.ship_id},
                               {"shipName", row.ship_name}});
        }
    }
    // The two arrays have equal length, so testing one covers both.
    if (players.empty()) return std::nullopt;
    return json{{"builds", std::move(builds)},
                {"meta", {{"map", map}, {"mode", mode}, {"players", std::move(players)}}},
                {"sourceKey", battle_key}};
}

std::optional<BuildUploadResult> upload_battle_builds(const std::string& battle_key,
                                                      std::string_view mode, std::string_view map,
                                                      const std::vector<PlayerRow>& allies,
                                                      const std::vector<PlayerRow>& enemies) {
    const StatsEndpoint endpoint = stats_base_url();
    // A blank base URL also answers none, before any body is built, so the caller sees the same
    // result as for a battle without qualifying players.
    if (trim_unicode(endpoint.base_url).empty()) return std::nullopt;
    std::optional<json> body = battle_builds_body(battle_key, mode, map, allies, enemies);
    if (!body) return std::nullopt;
    ServiceOutcome outcome = post_service_json(endpoint, kBuildsPath, *body);
    return BuildUploadResult{outcome.ok, std::move(outcome.message)};
}

void upload_cb_matchups(const std::string& region) {
    std::optional<json> body = read_recent_cb_matchups(kMatchupLimit);
    // The region is added afterwards and replaces one already in the body. Indexing by a text key
    // needs a JSON object or null; on an array or a plain value it would throw.
    if (!body) return;
    (*body)["region"] = ascii_lower(trim_unicode(region));
    post_service_json(stats_base_url(), kMatchupsPath, *body);
}

void upload_match_samples() {
    std::optional<json> body = build_match_samples();
    if (!body) return;
    post_service_json(stats_base_url(), kSamplesPath, *body);
}

ServiceOutcome check_builds_endpoint() {
    // The body has the top-level keys of a real upload but no players, and its fixed source key
    // sets it apart from a battle's. It is built here because battle_builds_body answers none for
    // empty teams.
    const json probe = {{"builds", json::array()},
                        {"meta", {{"players", json::array()}}},
                        {"sourceKey", "agent-selftest"}};
    const StatsEndpoint endpoint = stats_base_url();
    HttpResult result = send_service_json(endpoint, kBuildsPath, probe);
    // This test must come before the status is read, since a failed exchange leaves no response to
    // dereference. The network error then becomes the advice.
    if (!result.ok()) return {false, friendly_network_error(result.error)};
    const std::string status = std::to_string(result.response->status);
    if (is_success_status(result.response->status))
        return {true,
                "Endpoint reachable \u2014 HTTP " + status + ". Battle uploads will be accepted."};
    // The 401 case is split off because the last message states that authentication passed. Any
    // other unsuccessful status, such as 400 or 422, falls through to that message with its number
    // in front.
    if (result.response->status == 401)
        return {false,
                "HTTP 401 Unauthorized \u2014 the route is still behind your auth middleware. "
                "Exempt POST /api/monitor/builds (your /wg/* routes are already public)."};
    return {false, "HTTP " + status +
                       " \u2014 auth passed (not 401) but the request was rejected; likely a "
                       "builds[] schema mismatch on the server side."};
}

}  // namespace tidebell
