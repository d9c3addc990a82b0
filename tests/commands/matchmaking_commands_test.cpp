/*
 * Checks the commands whose answers take time: the personal matchmaking analysis, the server-wide
 * sample, ship builds and the what-if simulation. Their common path is to answer from a cache or,
 * on a miss, to return a "loading" object and queue one job; the job stores its result, and the
 * next identical request picks it up. The fixture holds the queue, so run_jobs has to be called
 * between the two requests, and a manual clock lets stored answers expire. Demo mode skips jobs
 * and requests altogether. A scripted provider stands for the stats service, and a fake HTTP
 * service answers the direct requests.
 */
#include "commands/matchmaking_commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "commands/whatif_commands.hpp"
#include "core/json.hpp"
#include "monitor/battle_reader.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/settings.hpp"
#include "stats/stats_provider.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::ManualClock;

// Answers what a test sets and counts the questions.
struct ScriptedProvider : StatsProvider {
    // The three answers start unset, which plays a service that has nothing to say: no analysis,
    // no simulation and an empty stats map.
    std::optional<MatchmakingAnalysis> analysis;
    std::optional<SimulationResult> simulation;
    std::optional<PlayerStats> stats;
    int analyses_asked = 0;
    int simulations_asked = 0;
    // Keeps the baseline that came with the last question, so a test can check which figures the
    // simulation was given to start from.
    std::optional<SimulationStats> last_baseline;

    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        PlayerStatsMap out;
        if (stats) {
            // Each queried account gets the same figures, so these tests cannot tell from the
            // stats which player was looked up.
            for (const PlayerQuery& q : queries)
                out[q.account_id] = *stats;
        }
        return out;
    }
    std::optional<MatchmakingAnalysis> matchmaking_analysis(std::int64_t,
                                                            const std::string&) override {
        ++analyses_asked;
        return analysis;
    }
    std::optional<SimulationResult> simulate(std::int64_t, const json&, const std::string&,
                                             const std::optional<SimulationStats>& baseline,
                                             const std::string&) override {
        ++simulations_asked;
        last_baseline = baseline;
        return simulation;
    }
};

PlayerRow human(std::int64_t id, std::string name) {
    PlayerRow row;
    row.account_id = id;
    row.name = std::move(name);
    return row;
}

struct MatchmakingCommands : testing::FakeStatsTest {
    // Stands before state because state receives it as its time source. Only advance moves it, so
    // cache lifetimes do not depend on how fast the tests run.
    ManualClock clock;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::vector<BackgroundJob> queued;
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, provider),
        [this](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());

    MatchmakingCommands() {
        // A sign-in an earlier test of this process cached must not stand for the user here.
        clear_cached_wg_session();
        // Points both service addresses at the local fake, so that the requests jobs make can be
        // counted there.
        settings.env().set("BRINEDEX_API_URL", fake.base_url());
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
    }

    void run_jobs() {
        // The queue is emptied before the first job runs. A job that queues another one therefore
        // cannot disturb this loop, and the new job waits for the next call. clear() follows
        // because a moved-from vector has no guaranteed content.
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }
    // Replaces the whole battle roster. An omitted enemy list empties that side, and an empty
    // self_name leaves no row marked as the user's own.
    void roster(std::vector<PlayerRow> allies, std::vector<PlayerRow> enemies = {},
                std::string self_name = "") {
        update_battle(*state->monitor, [&](BattleData& battle) {
            battle.active = true;
            battle.allies = std::move(allies);
            battle.enemies = std::move(enemies);
            battle.self_name = std::move(self_name);
        });
    }
    void demo() { state->monitor->demo.store(true); }
};

// --- Personal analysis ------------------------------------------------------------------------

TEST_F(MatchmakingCommands, NoPlayerAnswersAtOnceWithoutAJob) {
    const json expected = json::parse(
        R"({"accountId":0,"baseWinRate":null,"classDistribution":null,)"
        R"("error":"No player detected — sign in with Wargaming or start a battle","mock":false,)"
        R"("opponentShipClasses":[],"region":"eu","sampleBattles":0,"serverPopulation":[],)"
        R"("skillVariance":null,"timeOfDay":[],"totalBattles":0,"winRateSource":""})");
    EXPECT_EQ(get_matchmaking_analysis(state, 0, ""), expected);
    // A negative id is treated like 0, as no player. The region is still trimmed and put in lower
    // case, and without one the answer says "eu".
    EXPECT_EQ(get_matchmaking_analysis(state, -5, " NA ")["region"], "na");
    EXPECT_TRUE(queued.empty());
}

TEST_F(MatchmakingCommands, RegionFromTheFirstHumanOneJobThenTheStoredAnalysis) {
    // The bot stands first to show that it is passed over: the account in the answer is 400, the
    // first human row.
    PlayerRow bot = human(600'000'000, "bot");
    bot.is_bot = true;
    roster({bot, human(400, "low id"), human(1'000'000'007, "Kraken")});
    const json loading = get_matchmaking_analysis(state, 0, "");
    EXPECT_EQ(
        loading,
        (json{{"loading", true}, {"kind", "matchmaking"}, {"account_id", 400}, {"region", "na"}}));
    // The same question while the job is waiting gets the same answer and no second job.
    EXPECT_EQ(get_matchmaking_analysis(state, 0, ""), loading);
    ASSERT_EQ(queued.size(), 1u);

    // The service's analysis is a sample: dropped for the estimate, which carries the
    // service's career win rate.
    provider->analysis = compute_matchmaking_analysis(400, "na", std::nullopt, "", std::nullopt);
    provider->stats = PlayerStats{};
    provider->stats->account_wr = 49.0;
    run_jobs();
    const json stored = get_matchmaking_analysis(state, 0, "");
    EXPECT_EQ(stored["mock"], true);
    EXPECT_EQ(stored["baseWinRate"], 49.0);
    EXPECT_EQ(stored["winRateSource"], "brinedex overall win rate");
    EXPECT_EQ(stored["accountId"], 400);
    // The stored analysis was served from the cache, so asking again queued nothing.
    EXPECT_TRUE(queued.empty());
    // After 61 s the stored analysis has expired, and the next request starts over with "loading".
    clock.advance(61s);
    EXPECT_EQ(get_matchmaking_analysis(state, 0, "")["loading"], true);
}

TEST_F(MatchmakingCommands, UsableServiceAnalysisGetsTheCareerWinRate) {
    MatchmakingAnalysis answer;
    answer.accountId = 700'000'001;
    answer.region = "eu";
    // With real time-of-day entries the analysis is kept, "mock" stays false and both entries come
    // through. It names no base win rate, so the 51.3 from the player's stats fills that gap and
    // is labelled with its source.
    answer.timeOfDay = {{"Night", 0, 5, 50.0, 3}, {"Evening", 18, 23, 52.0, 4}};
    provider->analysis = answer;
    provider->stats = PlayerStats{};
    provider->stats->account_wr = 51.3;
    // The job is called directly, so neither the queue nor the cache plays a part in this result.
    const json result = mm_analysis_job(*state, 700'000'001, "eu");
    EXPECT_EQ(result["mock"], false);
    EXPECT_EQ(result["timeOfDay"].size(), 2u);
    EXPECT_EQ(result["baseWinRate"], 51.3);
    EXPECT_EQ(result["winRateSource"], "brinedex overall win rate");
}

TEST_F(MatchmakingCommands, DemoAnalysisIsTheCareerBaselineEstimate) {
    demo();
    roster({human(527'000'123, "Me")}, {}, "Me");
    const json a = get_matchmaking_analysis(state, 0, "");
    // The provider has been given no answers, so these figures can only come from the built-in
    // estimate, which is ready at once and needs no job.
    EXPECT_EQ(a["baseWinRate"], 54.0);
    EXPECT_EQ(a["winRateSource"], "Career baseline");
    EXPECT_EQ(a["totalBattles"], 8400);
    EXPECT_EQ(a["timeOfDay"][0]["battles"], 70);
    EXPECT_TRUE(queued.empty());
}

// --- Server-wide sample -----------------------------------------------------------------------

TEST_F(MatchmakingCommands, DemoSampleSumsPerClassAndGroup) {
    demo();
    // The region is irrelevant in demo mode: even a meaningless one gets the built-in sample.
    const json sample = request_mm_global(state, "anything");
    EXPECT_EQ(sample, builtin_mm_global_sample());
    EXPECT_EQ(sample["sampleCount"], 14820);
    // The sample has to agree with itself: the buckets of each class, and the skill groups
    // together, each add up to the sampleCount of 14820. Changing one figure means adjusting the
    // others.
    for (const json& cls : sample["classDistribution"]) {
        std::int64_t sum = 0;
        for (const json& bucket : cls["buckets"])
            sum += bucket["battles"].get<std::int64_t>();
        EXPECT_EQ(sum, 14820) << cls["class"];
    }
    std::int64_t groups = 0;
    for (const json& group : sample["skillVariance"])
        groups += group["battles"].get<int>();
    EXPECT_EQ(groups, 14820);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(count("GET", "/api/monitor/matchmaking-global"), 0u);
}

TEST_F(MatchmakingCommands, GlobalSampleOneRequestPerRegionAndMinute) {
    EXPECT_EQ(request_mm_global(state, " EU "),
              (json{{"loading", true}, {"kind", "mm_global"}, {"region", "eu"}}));
    // " EU " was reduced to "eu" before it became the key, so this request finds the first one
    // waiting and queues nothing.
    request_mm_global(state, "eu");
    ASSERT_EQ(queued.size(), 1u);
    run_jobs();
    const json stored = request_mm_global(state, "eu");
    EXPECT_EQ(stored["ready"], true);  // the service said false
    EXPECT_EQ(stored["sampleCount"], 3);
    EXPECT_EQ(count("GET", "/api/monitor/matchmaking-global"), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the header begins
    // with "Bearer ".
    EXPECT_EQ(fake.http().requests().back().header("Authorization").rfind("Bearer ", 0), 0u);

    // A region taken from an answer stays one query value.
    request_mm_global(state, "eu&x=1 y");
    run_jobs();
    // The & and = inside the value are encoded, as %26 and %3D, and the blank becomes +. Sent raw,
    // "&x=1" would arrive as a second parameter.
    EXPECT_EQ(fake.http().requests().back().query, "region=eu%26x%3D1+y");
    EXPECT_EQ(fake.http().requests().back().param("region"), "eu&x=1 y");

    // A blank region is not replaced by "eu" here: the request goes out with an empty value.
    request_mm_global(state, "  ");
    run_jobs();
    EXPECT_EQ(fake.http().requests().back().query, "region=");
}

TEST_F(MatchmakingCommands, GlobalSampleFailures) {
    struct Case {
        const char* label;
        CannedResponse answer;
        json stored;  // null: nothing stored
    };
    // A failure is stored like a result, with "ready" true and an error text, so repeated requests
    // do not hit a failing service each time. Only a service that says it is still loading leaves
    // nothing behind.
    const std::vector<Case> cases = {
        {"503", {503, "{}"}, {{"ready", true}, {"error", "Server error (HTTP 503)"}}},
        {"html", {200, "<html></html>", "text/html"}, {{"ready", true}, {"error", "Bad response"}}},
        {"array", {200, "[1,2]"}, {{"ready", true}, {"error", "Bad response"}}},
        {"loading", {200, R"({"loading":true})"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fake.http().on("GET", "/api/monitor/matchmaking-global", c.answer);
        // Lets the answer stored by the previous case expire. All cases use the same region, so
        // the old error would otherwise be returned without a request.
        clock.advance(61s);
        request_mm_global(state, "na");
        run_jobs();
        const json next = request_mm_global(state, "na");
        if (c.stored.is_null()) {
            EXPECT_EQ(next["loading"], true);
            EXPECT_EQ(queued.size(), 1u);  // asked again
            // Runs the job the second question queued, so that no leftover job is counted against
            // a later case.
            run_jobs();
        } else {
            EXPECT_EQ(next, c.stored);
            EXPECT_TRUE(queued.empty());
        }
    }
    // Once its trailing slashes are removed nothing is left of this address, so it counts as no
    // server at all.
    settings.env().set("BRINEDEX_API_URL", "///");
    EXPECT_EQ(mm_global_job("eu"), (json{{"ready", true}, {"error", "No server configured"}}));
}

// --- Ship builds ------------------------------------------------------------------------------

TEST_F(MatchmakingCommands, ShipBuilds) {
    // Without ships there is nothing to look up: the answer is final, not "loading", and the count
    // below shows that it queued no job.
    EXPECT_EQ(request_ship_builds(state, "live|a", {}, "eu"), (json{{"ready", false}}));
    const json loading = request_ship_builds(state, "live|a", {10, 20}, "eu");
    EXPECT_EQ(loading, (json{{"loading", true}, {"kind", "ship_builds"}, {"file", "live|a"}}));
    // Other ships and another region, yet the same answer and no new job: while a request is
    // pending, the file label alone identifies it.
    EXPECT_EQ(request_ship_builds(state, "live|a", {30}, "na"), loading);
    EXPECT_EQ(queued.size(), 1u);

    demo();
    const json sample = request_ship_builds(state, "x", {10, 20}, "eu");
    EXPECT_EQ(sample["ready"], true);
    ASSERT_EQ(sample["builds"].size(), 2u);
    // The builds are keyed by the ship id written as text, because JSON object keys are strings.
    EXPECT_EQ(sample["builds"]["20"]["total"], 742);
    EXPECT_EQ(sample["builds"]["10"]["skills"].size(), 5u);
    EXPECT_EQ(sample["builds"]["10"]["upgrades"][3]["name"], "Concealment System Mod 1");
}

// --- What-if ----------------------------------------------------------------------------------

TEST_F(MatchmakingCommands, SimulateStatsKeysAndLoading) {
    EXPECT_EQ(
        simulate_stats(state, json::object()),
        (json{{"loading", true}, {"kind", "simulation"}, {"account_id", 0}, {"region", "eu"}}));
    simulate_stats(state, json(5));  // same key: "{}"
    EXPECT_EQ(queued.size(), 1u);
    // Different values make a different key, so this is a question of its own with its own job.
    simulate_stats(state, json{{"b", 1}, {"a", 2}});
    EXPECT_EQ(queued.size(), 2u);
    provider->simulation = std::nullopt;
    run_jobs();
    const json answer = simulate_stats(state, json::object());
    // The missing player shows only after the job has run. The first answer was "loading" with
    // account_id 0, and the error is then stored as the result.
    EXPECT_EQ(answer["error"], "No player detected — sign in with Wargaming or start a battle");
    EXPECT_EQ(answer["mock"], true);
    EXPECT_EQ(answer["region"], "eu");
}

TEST_F(MatchmakingCommands, SignedInPlayerWithoutBattleIsSimulatedInTheSignInRegion) {
    // There is no roster in this test, so both the account and the region can come only from the
    // saved sign-in.
    save_wg_session(WgSession{"token", 1'000'000'009, "na", "Kidd", "", 0});
    const json loading = simulate_stats(state, json::object());
    EXPECT_EQ(loading["account_id"], 1'000'000'009);
    EXPECT_EQ(loading["region"], "na");
    run_jobs();
    const json answer = simulate_stats(state, json::object());
    EXPECT_EQ(answer["region"], "na");
    EXPECT_EQ(answer["accountId"], 1'000'000'009);
}

TEST_F(MatchmakingCommands, ProviderAnswersAreLabelled) {
    // The blocks below share this roster, the provider and the state, and each builds on what the
    // one before left behind, so their order matters.
    roster({human(527'000'123, "Me")}, {}, "Me");
    {
        SCOPED_TRACE("the service's own simulation");
        // A default result is not marked as mock, which is why it is accepted as the service's own
        // and labelled with the API as its source.
        SimulationResult service;
        service.account_id = 527'000'123;
        provider->simulation = service;
        const json a = build_simulation_baseline(*state, json::object());
        EXPECT_EQ(a["currentSource"], "brinedex Monitor API");
        EXPECT_EQ(a["baselineReal"], true);
    }
    {
        SCOPED_TRACE("an empty service answer is no simulation of the service's");
        // Parsing an empty object still yields a result. It has to end up as mock with no source,
        // or made-up figures would pass for the player's record.
        provider->simulation =
            parse_simulation_response(json::object(), SimulationStats{}, 527'000'123, "Me", "eu");
        const json a = build_simulation_baseline(*state, json::object());
        EXPECT_EQ(a["mock"], true);
        EXPECT_EQ(a["baselineReal"], false);
        EXPECT_EQ(a["currentSource"], "");
    }
    {
        SCOPED_TRACE("a seeded baseline with a real service record is labelled by its sources");
        provider->stats = PlayerStats{};
        provider->stats->account_avg_damage = 70'000;
        SimulationResult local;
        // The result says mock, but the baseline holds a real average damage of 70'000. The answer
        // is therefore labelled by where the baseline came from, and "mock" turns false.
        local.mock = true;
        provider->simulation = local;
        const json a = build_simulation_baseline(*state, json::object());
        EXPECT_EQ(a["mock"], false);
        EXPECT_EQ(a["currentSource"], "brinedex");
        EXPECT_EQ(provider->last_baseline->avg_damage, 70'000.0);
    }
    {
        SCOPED_TRACE("demo figures never reach the provider");
        // This mark stays on the battle for the rest of the test, so the block has to come last.
        // The provider still has a simulation to offer, and the unchanged counter shows that it
        // was not asked.
        update_battle(*state->monitor, [](BattleData& b) { b.stats_mock = true; });
        const int asked = provider->simulations_asked;
        EXPECT_EQ(build_simulation_baseline(*state, json::object())["mock"], true);
        EXPECT_EQ(provider->simulations_asked, asked);
    }
}

TEST_F(MatchmakingCommands, SimulationViewReadsTheBaselineByExactName) {
    const json baseline = {{"hit_rate", 0.31},
                           {"avg_damage", 50000},
                           {"win_rate", 52},
                           {"account_pr", 1500},
                           {"ship_pr", 1600},
                           {"survival_rate", 0.45},
                           {"spotting_damage_share", 0.15},
                           {"battles", nullptr}};
    // The baseline gives the hit rate as a fraction and the change gives it in percent, so 35
    // means 0.35. Damage grows in proportion: 50000 * 0.35 / 0.31 is 56451.6, rounded to 56452.
    const json view = simulation_view_json(baseline, json{{"hit_rate", 35}});
    EXPECT_EQ(view["projected"]["avg_damage"], 56452.0);
    EXPECT_EQ(view["deltas"]["win_rate"], 1.4);
    // An unknown number of battles stays null and is not turned into 0.
    EXPECT_EQ(view["current"]["battles"], nullptr);

    // The yardstick for a baseline that cannot be read. It is computed and not written out, so it
    // follows any change to the defaults.
    const json empty_projection = simulation_view_json(json::object(), json::object());
    for (const json& unreadable :
         {json(5), json::array({0.31, 0.45, 0.15, 50000, 52, 1500, 1600, 10}),
          json{{"hit_rate", "0.31"}, {"avg_damage", 50000}}, json{{"avgDamage", 50000}}}) {
        SCOPED_TRACE(unreadable.dump());
        const json v = simulation_view_json(unreadable, json::array());
        EXPECT_EQ(v, empty_projection);
        EXPECT_EQ(v.size(), 4u);
    }
    // A change that is no object counts as no change, so the projection equals the baseline and
    // the difference is 0.
    EXPECT_EQ(simulation_view_json(baseline, json(3))["deltas"]["avg_damage"], 0.0);
}

}  // namespace
}  // namespace tidebell
