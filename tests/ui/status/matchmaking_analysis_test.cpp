/*
 * Checks how matchmaking answers in JSON become typed records and then a plan of what to draw.
 * Analyses are written, decoded and written again, hand-made answers pin down which odd keys and
 * types the decoders tolerate, and the real commands' answers are compared with the rows decoded
 * from them. Class and skill rows come back beside the analysis, not inside it, so two helpers
 * turn them into JSON again. The command test shares one state, so its steps must keep their
 * order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "analysis/matchmaking_stats.hpp"
#include "commands/matchmaking_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "support/fake_services_settings.hpp"
#include "support/queued_commands_fixture.hpp"
#include "ui/matchmaking/matchmaking.hpp"
#include "ui/status/matchmaking.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// The rows written back in the writer's form ({"class", "avg", "buckets"}, {"label", …}).
json class_rows_json(const std::vector<ClassDistribution>& rows) {
    // Starts as an array because a default json is null: with no rows the result must compare
    // equal to [], not null.
    json out = json::array();
    for (const ClassDistribution& row : rows) {
        json buckets = json::array();
        // An absent pct or winRate is handed over as -1.0, which keeps it apart from a real 0.
        for (const ClassCountBucket& b : row.buckets)
            buckets.push_back(
                class_count_bucket(b.n, b.battles, b.pct.value_or(-1.0), b.winRate.value_or(-1.0)));
        // The average is dereferenced without a check, so pass only rows that have one; an empty
        // optional here is undefined behaviour.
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
    // The decoder leaves this raw JSON field null and puts the rows in class_distribution, so the
    // field has to be refilled before writing again.
    EXPECT_TRUE(again.classDistribution.is_null());
    // A distribution the producer left unset stays null here; filling it from zero rows would give
    // [] instead.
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
    // Without this check a null distribution would skip the refill in the helper and leave the
    // class rows untested.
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
    // The evening row has battles but no win rate; the gap must come back as absent, not as 0.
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

    // An error reported by the service is still a well-formed answer: ok() holds and the text sits
    // in the value, while a wrong shape fills the decoder's own error.
    const auto failed = decode_matchmaking_analysis(json{{"loading", false}, {"error", "down"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "down");

    EXPECT_EQ(decode_matchmaking_analysis(json::array()).error,
              "invalid type: sequence, expected a map");
    EXPECT_EQ(decode_mm_global(json("none")).error,
              "invalid type: string \"none\", expected a map");
    // Null counts as an empty answer, not a wrong shape, so callers must test analysis before
    // using it.
    const auto none = decode_matchmaking_analysis(json(nullptr));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value->analysis);
}

// Answers the Matchmaking tab reads: the alternate key names, missing counts, floats, values of
// another type and one element that is not an object among good ones. Each row states what the
// view plans to draw from them, the server-wide charts under the server-wide scope included.
TEST(MatchmakingDecode, ReadsEachKeyAsTheMatchmakingTabDoes) {
    const json bucket = {{"n", 2}, {"pct", 40.0}, {"winRate", 55.0}};
    // The two answers are decoded separately and handed to shown with the plan made from both. An
    // ASSERT that fails inside shown ends only that call, and the loop moves on to the next row.
    struct Case {
        const char* what;
        json analysis;
        json server;
        std::function<void(const MatchmakingAnswer&, const ServerWideAnswer&,
                           const MatchmakingPlan&)>
            shown;
    };
    // nlohmann makes an object of a braced list when every element is a pair starting with a
    // string, and an array otherwise. A list holding one object therefore needs the third pair of
    // braces.
    const std::vector<Case> cases = {
        {"the alternates",
         {{"winRate", "52"},
          {"baseWinRate", 49.5},
          {"sampleBattles", 300},
          {"timeOfDay", json::array()},
          {"winRateByTimeOfDay", {{{"label", "Evening"}, {"win_rate", 53.6}}}},
          {"opponentClasses", {{{"shipClass", "DD"}, {"frequency", 31.0}}}},
          {"class_distribution", {{{"class", "DD"}, {"avg", 2.1}, {"buckets", {bucket}}}}},
          {"skill_variance", {{{"label", "Even"}, {"win_rate", 51.0}}}}},
         {{"class_distribution", {{{"class", "CV"}, {"buckets", {bucket}}}}},
          {"skill_variance", {{{"label", "Mixed"}, {"winRate", 48.0}}}},
          {"sampleCount", 14820}},
         [](const MatchmakingAnswer& a, const ServerWideAnswer& s, const MatchmakingPlan& plan) {
             EXPECT_EQ(a.analysis->baseWinRate, 49.5);
             EXPECT_EQ(a.analysis->totalBattles, 300);
             EXPECT_TRUE(a.battles_known);
             // An empty timeOfDay does not hide winRateByTimeOfDay: the one row comes from the
             // alternate key.
             ASSERT_EQ(plan.time_rows.size(), 1u);
             EXPECT_EQ(plan.time_rows[0].win_rate, 53.6);
             ASSERT_TRUE(plan.opponent_rows);
             EXPECT_EQ(plan.largest_frequency, 31.0);
             EXPECT_EQ(a.class_distribution.size(), 1u);
             EXPECT_EQ(a.skill_variance.size(), 1u);
             EXPECT_TRUE(plan.server_data);
             EXPECT_TRUE(plan.server_scope);
             ASSERT_TRUE(plan.class_rows);
             // CV comes from the server-wide answer; the player's own analysis has DD. The skill
             // rate below is likewise the server's 48.0, not 51.0.
             EXPECT_EQ(plan.class_rows->front().shipClass, "CV");
             ASSERT_EQ(plan.skill_rows.size(), 1u);
             EXPECT_EQ(plan.skill_rows[0].win_rate, 48.0);
             EXPECT_EQ(s.sample_count, 14820);
         }},
        {"rows without battles or win rate, floats where counts are usual",
         {{"baseWinRate", 50},
          {"totalBattles", 1234.6},
          {"timeOfDay", {{{"label", "Night"}, {"hourStart", 0.0}, {"battles", 3.0}}}},
          {"classDistribution",
           {{{"class", "BB"}, {"buckets", {{{"n", 1.5}, {"pct", 20}}, {{"n", 2}}}}}}}},
         {{"classDistribution", {{{"class", "DD"}, {"buckets", {{{"pct", 50}}}}}}},
          {"skillVariance", {{{"label", "Even"}}}}},
         [](const MatchmakingAnswer& a, const ServerWideAnswer& s, const MatchmakingPlan& plan) {
             // The total is rounded, 1234.6 to 1235, whereas the fractional n of 1.5 further down
             // is refused and reads as 0.
             EXPECT_EQ(a.analysis->totalBattles, 1235);
             ASSERT_EQ(a.analysis->timeOfDay.size(), 1u);
             EXPECT_EQ(a.analysis->timeOfDay[0].battles, 3);
             EXPECT_EQ(a.analysis->timeOfDay[0].winRate, std::nullopt);
             const auto& buckets = a.class_distribution.at(0).buckets;
             ASSERT_EQ(buckets.size(), 2u);
             EXPECT_EQ(buckets[0].n, 0);  // a fraction is no count
             EXPECT_EQ(buckets[1].pct, std::nullopt);
             EXPECT_TRUE(plan.server_data);  // the scope chip stays enabled
             EXPECT_EQ(s.class_distribution.at(0).buckets.at(0).battles, 0);
             EXPECT_TRUE(plan.skill_rows.empty());  // no win rate: no skill card
         }},
        {"values of another type and elements that are not objects",
         {{"baseWinRate", "49"},
          {"mock", "yes"},
          {"timeOfDay", {7, {{"label", "Evening"}, {"winRate", 53.0}}}},
          {"skillVariance", "even"}},
         {{"classDistribution", {"DD", {{"class", "DD"}, {"avg", 2.0}}}}},
         [](const MatchmakingAnswer& a, const ServerWideAnswer& s, const MatchmakingPlan& plan) {
             EXPECT_EQ(plan.overall, std::nullopt);
             EXPECT_FALSE(a.analysis->mock);
             // Neither count: no "Battles analysed" figure rather than a made-up 0.
             for (const StatCard& figure : plan.figures)
                 EXPECT_NE(figure.caption, "Battles analysed");
             ASSERT_EQ(plan.time_rows.size(), 1u);
             EXPECT_EQ(plan.time_rows[0].label, "Evening");
             // Only the 7 in timeOfDay is counted. The strings in baseWinRate, mock and
             // skillVariance are passed over without adding to it.
             EXPECT_EQ(a.unreadable.count, 1u);
             EXPECT_EQ(s.unreadable.count, 1u);
             // The bare "DD" is dropped, while the object after it is kept although it has no
             // buckets, and that one row is enough for the server-wide scope.
             ASSERT_EQ(s.class_distribution.size(), 1u);
             EXPECT_TRUE(plan.server_scope);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto analysis = decode_matchmaking_analysis(c.analysis);
        const auto server = decode_mm_global(c.server);
        ASSERT_TRUE(analysis.ok()) << analysis.error;
        ASSERT_TRUE(server.ok()) << server.error;
        const MatchmakingPlan plan =
            plan_matchmaking_view(&*analysis.value, &*server.value, true, false);
        c.shown(*analysis.value, *server.value, plan);
    }
}

// The real commands: the demo analysis, the built-in server-wide sample, and the statistics
// service's server-wide answer.
struct MatchmakingProducer : tidebell::testing::QueuedCommandsTest {
    tidebell::testing::FakeServicesSettings services{settings, fake};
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
    // Runs the queued job by hand, so that the second request finds the result instead of
    // answering loading again.
    queued.front()();
    const json service = request_mm_global(state, "eu");
    const auto served = decode_mm_global(service);
    ASSERT_TRUE(served.ok()) << served.error;
    EXPECT_EQ(served.value->sample_count, 3);
    EXPECT_EQ(skill_rows_json(served.value->skill_variance), service["skillVariance"]);

    // Has to follow the service checks: in demo mode the same request yields the built-in sample
    // with its count of 14820, not the service's 3.
    state->monitor->demo.store(true);
    // The request below passes account 0 again, as the failing one did; what has changed is demo
    // mode and this battle, where self_name matches an ally with an account id.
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
    // A ready answer may carry an error instead of rows; the missing lists then decode as empty
    // ones.
    const auto failed = decode_mm_global(json{{"ready", true}, {"error", "No server configured"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "No server configured");
    EXPECT_TRUE(failed.value->class_distribution.empty());
}

}  // namespace
}  // namespace tidebell::ui
