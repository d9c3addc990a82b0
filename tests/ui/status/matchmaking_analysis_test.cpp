#include <gtest/gtest.h>

#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "commands/matchmaking_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "publisher/wg_auth.hpp"
#include "support/queued_commands_fixture.hpp"
#include "ui/status/matchmaking.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// The rows written back in the writer's form ({"class", "avg", "buckets"}, {"label", …}).
json class_rows_json(const std::vector<ClassDistribution>& rows) {
    json out = json::array();
    for (const ClassDistribution& row : rows) {
        json buckets = json::array();
        for (const ClassCountBucket& b : row.buckets)
            buckets.push_back(
                class_count_bucket(b.n, b.battles, b.pct.value_or(-1.0), b.winRate.value_or(-1.0)));
        out.push_back({{"class", row.shipClass}, {"avg", *row.avg}, {"buckets", buckets}});
    }
    return out;
}

json skill_rows_json(const std::vector<SkillGroup>& rows) {
    json out = json::array();
    for (const SkillGroup& row : rows)
        out.push_back({{"label", row.label}, {"battles", row.battles}, {"winRate", *row.winRate}});
    return out;
}

// The analysis read back and written again by `matchmaking_analysis_json`: the same JSON.
void expect_analysis_round_trip(const MatchmakingAnalysis& produced) {
    const json answer = matchmaking_analysis_json(produced);
    const auto decoded = decode_matchmaking_analysis(answer);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_TRUE(decoded.value->analysis.has_value());
    MatchmakingAnalysis again = *decoded.value->analysis;
    EXPECT_TRUE(again.classDistribution.is_null());
    if (!produced.classDistribution.is_null())
        again.classDistribution = class_rows_json(decoded.value->class_distribution);
    if (!produced.skillVariance.is_null())
        again.skillVariance = skill_rows_json(decoded.value->skill_variance);
    EXPECT_EQ(matchmaking_analysis_json(again), answer);
    EXPECT_EQ(decoded.value->error, produced.error);
}

TEST(MatchmakingDecode, TheEstimateAndAServiceAnalysisRoundTrip) {
    const MatchmakingAnalysis estimate =
        compute_matchmaking_analysis(527'000'123, "eu", 54.0, "Career baseline", 8400);
    ASSERT_FALSE(estimate.classDistribution.is_null());
    expect_analysis_round_trip(estimate);

    MatchmakingAnalysis service;
    service.accountId = 700'000'001;
    service.region = "na";
    service.error = "partial";
    service.baseWinRate = 51.3;
    service.winRateSource = "brinedex overall win rate";
    service.totalBattles = 900;
    service.sampleBattles = 7;
    service.timeOfDay = {{"Night", 0, 5, 50.0, 3}, {"Evening", 18, 23, std::nullopt, 4}};
    service.serverPopulation = {{"Quiet", 0, 4000, 47.5, 2}};
    service.opponentShipClasses = {{"DD", 31.0, 5, std::nullopt}};
    expect_analysis_round_trip(service);
}

TEST(MatchmakingDecode, LoadingFailuresAndWrongShapes) {
    const auto loading = decode_matchmaking_analysis(
        json{{"loading", true}, {"kind", "matchmaking"}, {"account_id", 400}});
    ASSERT_TRUE(loading.ok());
    EXPECT_TRUE(loading.value->loading);

    const auto failed = decode_matchmaking_analysis(json{{"loading", false}, {"error", "down"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "down");
    EXPECT_FALSE(failed.value->analysis);

    json renamed = matchmaking_analysis_json(
        compute_matchmaking_analysis(5, "eu", std::nullopt, "", std::nullopt));
    renamed["timeOfDay"][0]["wr"] = renamed["timeOfDay"][0]["winRate"];
    renamed["timeOfDay"][0].erase("winRate");
    EXPECT_EQ(decode_matchmaking_analysis(renamed).error, "timeOfDay: [0]: winRate: missing field");

    json text_bucket = matchmaking_analysis_json(
        compute_matchmaking_analysis(5, "eu", std::nullopt, "", std::nullopt));
    text_bucket["classDistribution"][1]["buckets"][0]["n"] = "1";
    EXPECT_EQ(decode_matchmaking_analysis(text_bucket).error,
              "classDistribution: [1]: buckets: [0]: n: invalid type: string \"1\", expected an "
              "integer");
}

// The real commands: the demo analysis, the built-in server-wide sample, and the statistics
// service's server-wide answer.
struct MatchmakingProducer : tidebell::testing::QueuedCommandsTest {
    MatchmakingProducer() {
        clear_cached_wg_session();
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
    }
};

TEST_F(MatchmakingProducer, TheCommandsAnswersDecode) {
    const json none = get_matchmaking_analysis(state, 0, "");
    const auto no_player = decode_matchmaking_analysis(none);
    ASSERT_TRUE(no_player.ok()) << no_player.error;
    EXPECT_EQ(no_player.value->error, none["error"]);
    EXPECT_TRUE(no_player.value->class_distribution.empty());

    const auto loading = decode_mm_global(request_mm_global(state, "eu"));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    ASSERT_EQ(queued.size(), 1u);
    queued.front()();
    const json service = request_mm_global(state, "eu");
    const auto served = decode_mm_global(service);
    ASSERT_TRUE(served.ok()) << served.error;
    EXPECT_EQ(served.value->sample_count, 3);
    EXPECT_EQ(skill_rows_json(served.value->skill_variance), service["skillVariance"]);

    state->monitor->demo.store(true);
    update_battle(*state->monitor, [](BattleData& battle) {
        PlayerRow me;
        me.account_id = 527'000'123;
        me.name = "Me";
        battle.active = true;
        battle.allies = {me};
        battle.self_name = "Me";
    });
    const json demo = get_matchmaking_analysis(state, 0, "");
    const auto estimate = decode_matchmaking_analysis(demo);
    ASSERT_TRUE(estimate.ok()) << estimate.error;
    EXPECT_EQ(class_rows_json(estimate.value->class_distribution), demo["classDistribution"]);
    EXPECT_EQ(skill_rows_json(estimate.value->skill_variance), demo["skillVariance"]);

    const json sample = request_mm_global(state, "eu");
    const auto builtin = decode_mm_global(sample);
    ASSERT_TRUE(builtin.ok()) << builtin.error;
    EXPECT_EQ(builtin.value->sample_count, 14820);
    EXPECT_EQ(class_rows_json(builtin.value->class_distribution), sample["classDistribution"]);
    EXPECT_EQ(skill_rows_json(builtin.value->skill_variance), sample["skillVariance"]);
}

TEST(MatchmakingDecode, ServerWideFailures) {
    const auto failed = decode_mm_global(json{{"ready", true}, {"error", "No server configured"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "No server configured");
    EXPECT_EQ(
        decode_mm_global(json{{"classDistribution", json::object()}, {"skillVariance", {}}}).error,
        "classDistribution: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace tidebell::ui
