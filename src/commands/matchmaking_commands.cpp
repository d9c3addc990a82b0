/*
 * Answers the matchmaking views: a player's own analysis, the server-wide sample and the builds of
 * a battle's ships. The three requests follow one path: demo mode answers at once from fixed
 * numbers, otherwise a cached result is returned, and failing that a background job is started
 * under the same key and a loading answer goes back, so the caller has to ask again. For a
 * personal analysis the job tries the replays first, then the statistics service, then a
 * computation from the overall win rate.
 */
#include "commands/matchmaking_commands.hpp"

#include <optional>
#include <utility>

#include "analysis/matchmaking_stats.hpp"
#include "analysis/whatif_simulator.hpp"
#include "clan/clan_dashboard_ops.hpp"
#include "commands/command_runner.hpp"
#include "commands/core_commands.hpp"
#include "commands/replay_lookups.hpp"
#include "commands/stats_endpoint.hpp"
#include "core/json_members.hpp"
#include "core/region.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/replay_matchmaking.hpp"
#include "net/query_string.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// These three become winRateSource and tell the reader of an analysis where its base win rate came
// from.
constexpr std::string_view kPublisherWinRateSource = "WG account/info overall win rate";
constexpr std::string_view kServiceWinRateSource = "brinedex overall win rate";
constexpr std::string_view kDemoWinRateSource = "Career baseline";
constexpr double kDemoWinRate = 54.0;
constexpr std::int64_t kDemoBattles = 8400;

json empty_analysis_json(std::string region, std::string error) {
    MatchmakingAnalysis empty;
    empty.region = std::move(region);
    empty.error = std::move(error);
    return matchmaking_analysis_json(empty);
}

struct BaseWinRate {
    std::optional<double> value;
    std::string source;
};

// An analysis that already has a base rate keeps it along with its source: 51.2 found in the
// replays is not replaced by 54 from the account. Value and source change together so that the
// label fits the number.
void fill_base_win_rate(MatchmakingAnalysis& analysis, const BaseWinRate& base) {
    if (!base.value || analysis.baseWinRate) return;
    analysis.baseWinRate = base.value;
    analysis.winRateSource = base.source;
}

// A service analysis counts when it is not mock data and has at least one time-of-day row,
// opponent class or battle. Rows alone are enough, so totalBattles can still be 0 afterwards.
bool usable_service_analysis(const std::optional<MatchmakingAnalysis>& analysis) {
    return analysis && !analysis->mock &&
           (!analysis->timeOfDay.empty() || !analysis->opponentShipClasses.empty() ||
            analysis->totalBattles >= 1);
}

json sample_build() {
    const auto entry = [](std::string_view name, double pct) {
        // An entry has to be an object: nlohmann turns a brace list into an object instead of an
        // array when all its elements are pairs that begin with a string.
        return json{{"name", name}, {"pct", pct}};
    };
    return {{"total", 742},
            {"skills",
             {entry("Concealment Expert", 84.0), entry("Grease the Gears", 71.0),
              entry("Adrenaline Rush", 66.0), entry("Priority Target", 52.0),
              entry("Superintendent", 47.0)}},
            {"upgrades",
             {entry("Main Armaments Mod 1", 93.0), entry("Damage Control Mod 1", 86.0),
              entry("Aiming Systems Mod 1", 74.0), entry("Concealment System Mod 1", 69.0)}}};
}

}  // namespace

// --- Personal analysis ------------------------------------------------------------------------

json get_matchmaking_analysis(const std::shared_ptr<ApiState>& state, std::int64_t given_id,
                              std::string_view given_region) {
    return run_command(
        "get_matchmaking_analysis",
        [&]() -> json {
            // One snapshot serves both rosters and the player's name, so they belong to the same
            // moment.
            const json status = status_snapshot(*state->monitor);
            const std::vector<PlayerRow> allies = roster_rows_from_json(status, "allies");
            const std::vector<PlayerRow> enemies = roster_rows_from_json(status, "enemies");
            const SignInSummary sign_in = sign_in_summary();
            const std::int64_t account_id =
                given_id != 0 ? given_id
                              : self_account_id(allies, enemies, text_member(status, "self_name"),
                                                sign_in.account_id);
            const std::string region =
                clan_request_region(given_region, allies, enemies, sign_in.region);
            // Also catches negative ids given by the caller. It stands before the demo branch, so
            // demo mode needs a player too.
            if (account_id < 1) return empty_analysis_json(region, std::string(kNoPlayerDetected));
            if (state->monitor->demo.load()) {
                return matchmaking_analysis_json(compute_matchmaking_analysis(
                    account_id, region, kDemoWinRate, kDemoWinRateSource, kDemoBattles));
            }
            // Account and region are both in the key, so results for one id in two regions stay
            // apart.
            const std::string key = "matchmaking:" + std::to_string(account_id) + ":" + region;
            if (auto hit = cached_result(*state, key)) return std::move(*hit);
            // The job gets a bare pointer, so the state has to stay alive until the job ends.
            start_job_once(state, key, [state_ref = state.get(), account_id, region] {
                return mm_analysis_job(*state_ref, account_id, region);
            });
            return loading_answer("matchmaking", {{"account_id", account_id}, {"region", region}});
        },
        [](const std::string& text) {
            return empty_analysis_json(std::string(kDefaultRegion), "Matchmaking error: " + text);
        });
}

json mm_analysis_job(ApiState& state, std::int64_t account_id, const std::string& region) {
    const SignInSummary sign_in = sign_in_summary();
    const bool own_player = sign_in.account_id > 0 && account_id == sign_in.account_id;
    const AccountLookup lookup =
        player_stats_lookup(*state.monitor, account_id, "", region, own_player);
    const json own = lookup.own_stats.value_or(json());

    std::int64_t overview_battles = 0;
    // Accepts only a positive integer; a missing, fractional or negative value leaves 0, which
    // stands for unknown further down.
    if (const auto battles = own.is_object() ? own.find("battles") : own.end();
        own.is_object() && battles != own.end() && battles->is_number_integer() &&
        battles->get<std::int64_t>() > 0) {
        overview_battles = battles->get<std::int64_t>();
    }
    BaseWinRate base;
    // The account's own figure goes before the service's. A rate of 0 or less is taken as missing,
    // and if both are missing, base keeps no value and an empty source.
    if (const auto wr = finite_member(own, "win_rate"); wr && *wr > 0.0) {
        base = {wr, std::string(kPublisherWinRateSource)};
    } else if (lookup.stats && lookup.stats->account_wr && *lookup.stats->account_wr > 0.0) {
        base = {lookup.stats->account_wr, std::string(kServiceWinRateSource)};
    }

    if (auto replays = matchmaking_from_replays(*state.monitor, account_id, region)) {
        fill_base_win_rate(*replays, base);
        return matchmaking_analysis_json(*replays);
    }
    auto service = state.monitor->provider->matchmaking_analysis(account_id, region);
    if (usable_service_analysis(service)) {
        fill_base_win_rate(*service, base);
        // Applies when rows came without a count: with 0 from the service and 1200 in the
        // account's overview, 1200 is reported.
        if (service->totalBattles == 0 && overview_battles > 0) {
            service->totalBattles = overview_battles;
        }
        return matchmaking_analysis_json(*service);
    }
    return matchmaking_analysis_json(compute_matchmaking_analysis(account_id, region, base.value,
                                                                  base.source, overview_battles));
}

// --- Server-wide sample -----------------------------------------------------------------------

json request_mm_global(const std::shared_ptr<ApiState>& state, std::string_view given_region) {
    if (state->monitor->demo.load()) return builtin_mm_global_sample();
    // Trimmed and lowered, " EU " and "eu" share the key "mm_global:eu" and therefore one cached
    // answer.
    const std::string region = unicode_lower(trim_unicode(given_region));
    const std::string key = "mm_global:" + region;
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    start_job_once(state, key, [region] { return mm_global_job(region); });
    return loading_answer("mm_global", {{"region", region}});
}

json mm_global_job(const std::string& region) {
    const StatsEndpoint endpoint = stats_base_url();
    // Trailing slashes go because the path added below begins with one; an address made only of
    // slashes ends up empty and is answered as no server.
    const std::string base(without_trailing_slashes(endpoint.base_url));
    if (base.empty()) return service_error_json("", "No server configured");
    // The region may come from a service's answer: encoded, it stays one query value.
    json answer = get_service_json(
        base + "/api/monitor/matchmaking-global?region=" + encode_query_component(region),
        endpoint.api_key, "");
    // Any other JSON value is kept as an unreadable answer for the cache's minute, so the open
    // view does not ask again on every refresh.
    if (!answer.is_object()) return service_error_json("", "Bad response");
    return answer;
}

json builtin_mm_global_sample() {
    const auto cls = [](std::string_view name, double avg, json buckets) {
        return json{{"class", name}, {"avg", avg}, {"buckets", std::move(buckets)}};
    };
    const auto group = [](std::string_view label, std::int64_t battles, double win_rate) {
        return json{{"label", label}, {"battles", battles}, {"winRate", win_rate}};
    };
    // The numbers are tied together: in each class the second bucket arguments add up to
    // sampleCount, as for CV 2400 + 920 + 11500 = 14820, and the third is that share in percent,
    // 2400 / 14820 = 16.2. The battles in skillVariance also add up to 14820, so changing one
    // number means adjusting the others.
    return {
        {"ready", true},
        {"sampleCount", 14820},
        {"classDistribution",
         {cls("CV", 1.6,
              {class_count_bucket(0, 2400, 16.2, 51.5), class_count_bucket(1, 920, 6.2, 50.2),
               class_count_bucket(2, 11500, 77.6, 49.6)}),
          cls("SS", 0.8,
              {class_count_bucket(0, 8200, 55.3, 50.4), class_count_bucket(1, 1300, 8.8, 49.8),
               class_count_bucket(2, 5320, 35.9, 49.3)}),
          cls("DD", 5.4,
              {class_count_bucket(4, 3100, 20.9, 50.3), class_count_bucket(5, 2900, 19.6, 50.0),
               class_count_bucket(6, 5500, 37.1, 49.7), class_count_bucket(7, 2200, 14.8, 49.4),
               class_count_bucket(8, 1120, 7.6, 49.1)}),
          cls("CA", 7.3,
              {class_count_bucket(6, 3400, 22.9, 50.1), class_count_bucket(7, 3100, 20.9, 49.9),
               class_count_bucket(8, 4500, 30.4, 49.8), class_count_bucket(9, 2400, 16.2, 49.6),
               class_count_bucket(10, 1420, 9.6, 49.4)}),
          cls("BB", 6.5,
              {class_count_bucket(4, 1600, 10.8, 50.4), class_count_bucket(5, 2200, 14.8, 50.1),
               class_count_bucket(6, 4900, 33.1, 49.8), class_count_bucket(7, 3600, 24.3, 49.5),
               class_count_bucket(8, 2520, 17.0, 49.2)})}},
        {"skillVariance",
         {group("Even", 6200, 52.8), group("Mixed", 5800, 49.9), group("Polarised", 2820, 46.7)}},
    };
}

// --- Ship builds ------------------------------------------------------------------------------

json request_ship_builds(const std::shared_ptr<ApiState>& state, const std::string& battle_label,
                         const std::vector<std::int64_t>& ship_ids, const std::string& region) {
    if (state->monitor->demo.load()) {
        // Demo mode gives each ship the same sample, and a repeated id just writes its entry
        // again. With no ids the answer is ready but holds no builds, unlike the live path below.
        json builds = json::object();
        for (std::int64_t id : ship_ids)
            builds[std::to_string(id)] = sample_build();
        return {{"ready", true}, {"builds", std::move(builds)}};
    }
    if (ship_ids.empty()) return {{"ready", false}};
    // The ids and the region are not in the key: a cached answer for this battle label is returned
    // whatever this call passes for them.
    const std::string key = "ship_builds:" + battle_label;
    if (auto hit = cached_result(*state, key)) return std::move(*hit);
    start_job_once(state, key, [state_ref = state.get(), ship_ids, region] {
        return ship_builds_job(*state_ref, ship_ids, region);
    });
    return loading_answer("ship_builds", {{"file", battle_label}});
}

}  // namespace tidebell
