/*
 * Exercises the provider's matchmaking, simulation, ship-build, badge and clan-average calls
 * against a fake HTTP service, checking both the returned values and the requests recorded on the
 * way. The fixture's provider reads time from a manual clock, so a test ages a cached answer by
 * advancing the clock. Request counts and recorded bodies tell a cached reply from a fresh one.
 * The breaker is shared between tests, so the fixture records a success on it before and after
 * each test.
 */
#include "stats/analysis_operations.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "net/circuit_breaker.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::ManualClock;

constexpr std::int64_t kPlayer = 527'000'123;
const std::string kMatchmakingPath = "/api/monitor/players/527000123/matchmaking";
const std::string kSimulatePath = "/api/monitor/players/527000123/simulate";

struct AnalysisOperations : FakeStatsTest {
    // Must stay declared before the provider: members are initialised in declaration order, and
    // the provider's initialiser takes a function from this clock.
    ManualClock clock;
    BrinedexProvider provider{fake.base_url(), "key", 8, 600, 24, "eu", clock.as_function()};

    AnalysisOperations() { brinedex_breaker().record_success(); }
    ~AnalysisOperations() override { brinedex_breaker().record_success(); }

    // Call it only when the latest recorded request is the POST under test: back() needs a
    // non-empty list, and json::parse throws on a body that is not JSON.
    json last_body() const { return json::parse(fake.http().requests().back().body); }
};

TEST_F(AnalysisOperations, MatchmakingReadsTheServiceAndKeepsItFiveMinutes) {
    // An account ID below 1 is answered locally: -4 comes back as 0 with an error, the region is
    // still lower-cased, and no request goes out.
    const auto none = provider.matchmaking_analysis(-4, "NA");
    EXPECT_EQ(none->accountId, 0);
    EXPECT_EQ(none->region, "na");
    EXPECT_EQ(none->error, "Account ID required");
    EXPECT_EQ(fake.http().requests().size(), 0u);

    const auto first = provider.matchmaking_analysis(kPlayer, " EU ");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->mock);
    EXPECT_EQ(first->accountId, kPlayer);
    ASSERT_EQ(first->timeOfDay.size(), 2u);
    EXPECT_EQ(first->timeOfDay[1].hourStart, 18);
    EXPECT_EQ(first->timeOfDay[1].winRate, 55.3);
    EXPECT_EQ(first->timeOfDay[1].battles, 60);
    EXPECT_EQ(first->opponentShipClasses[0].shipClass, "DD");
    EXPECT_EQ(first->opponentShipClasses[0].frequencyPct, 55.6);
    EXPECT_EQ(fake.http().requests().back().param("region"), "eu");

    // The region is normalised before the cache lookup, so "eu" finds the answer stored for " EU
    // ".
    provider.matchmaking_analysis(kPlayer, "eu");
    EXPECT_EQ(count("GET", kMatchmakingPath), 1u);
    // One second past the 300 s lifetime, so the next call has to ask again.
    clock.advance(301s);
    provider.matchmaking_analysis(kPlayer, "eu");
    EXPECT_EQ(count("GET", kMatchmakingPath), 2u);
}

TEST_F(AnalysisOperations, MatchmakingFailures) {
    // A 404 yields a mock estimate with four time slots. The other failures yield an analysis with
    // no slots and an error text.
    struct Case {
        const char* label;
        CannedResponse answer;
        bool estimate;
        std::string error;
    };
    // Status 200 alone is not success: a truthy "error" in the body makes the answer a failure.
    const std::vector<Case> cases = {
        {"404", {404, R"({"error":"Not found"})"}, true, ""},
        {"500", {500, R"({"error":"boom"})"}, false, "boom"},
        {"truthy error", {200, R"({"error":{"code":3}})"}, false, R"({"code":3})"},
        {"truthy error without text", {200, R"({"error":true,"message":""})"}, false, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Comes before the answer is registered, and lets the count of 2 below cover this case
        // alone.
        fake.reset();
        brinedex_breaker().record_success();
        fake.http().on("GET", kMatchmakingPath, c.answer);
        // The provider is shared by all rounds, so this puts anything stored for the account in an
        // earlier round beyond its 300 s.
        clock.advance(301s);
        const auto a = provider.matchmaking_analysis(kPlayer, "eu");
        EXPECT_EQ(a->mock, c.estimate);
        EXPECT_EQ(a->timeOfDay.size(), c.estimate ? 4u : 0u);
        if (!c.estimate) {
            EXPECT_NE(a->error, "");
        }
        EXPECT_EQ(a->accountId, kPlayer);
        // Neither is kept.
        provider.matchmaking_analysis(kPlayer, "eu");
        // The clock stands still between the two calls, so a kept answer would have left this at
        // 1.
        EXPECT_EQ(count("GET", kMatchmakingPath), 2u);
    }
    // Without a key and an unhealthy service nothing is asked: the estimate.
    BrinedexProvider keyless(fake.base_url(), "", 8, 600, 24, "eu");
    fake.http().clear_requests();
    EXPECT_TRUE(keyless.matchmaking_analysis(kPlayer, "eu")->mock);
    EXPECT_EQ(count("GET", kMatchmakingPath), 0u);
}

TEST_F(AnalysisOperations, SimulationBodyKeyAndCache) {
    // A null adjustment is left out of the body: "battles" does not appear in the JSON checked
    // below, while the normalised region is added to it.
    const json adjustments = {{"hit_rate", 0.35}, {"battles", nullptr}};
    const auto first = provider.simulate(kPlayer, adjustments, "EU", std::nullopt, "Kidd");
    ASSERT_TRUE(first);
    EXPECT_EQ(last_body(), (json{{"hit_rate", 0.35}, {"region", "eu"}}));
    EXPECT_EQ(fake.http().requests().back().header("Content-Type"), "application/json");
    EXPECT_FALSE(first->mock);
    EXPECT_EQ(first->player_name, "Kidd");  // the answer's name was empty
    EXPECT_EQ(first->insight, "From the service.");
    provider.simulate(kPlayer, adjustments, "eu", std::nullopt, "Kidd");
    EXPECT_EQ(count("POST", kSimulatePath), 1u);

    // A list counts as {}: one key with the empty object, and a body with the region alone.
    provider.simulate(kPlayer, json::array({1}), "eu", std::nullopt, "Kidd");
    EXPECT_EQ(last_body(), (json{{"region", "eu"}}));
    provider.simulate(kPlayer, json::object(), "eu", std::nullopt, "Kidd");
    // The adjustments made the first POST and the list the second. The empty object finds the
    // list's entry and adds none.
    EXPECT_EQ(count("POST", kSimulatePath), 2u);
    // The key writes the adjustments sorted by name, with a blank after each comma and colon, so
    // the order in which they were given does not matter. A plain dump() would leave those blanks
    // out.
    EXPECT_EQ(simulation_cache_key(5, "eu", json{{"b", 1}, {"a", 2}}),
              R"(simulation:5:eu:{"a": 2, "b": 1})");

    fake.http().clear_requests();
    const auto nobody = provider.simulate(0, json::object(), "eu", std::nullopt, "X");
    EXPECT_TRUE(nobody->mock);
    EXPECT_EQ(nobody->error, "Player account required");
    EXPECT_EQ(fake.http().requests().size(), 0u);
}

TEST_F(AnalysisOperations, SimulationFailuresFallBackToTheLocalProjection) {
    struct Case {
        const char* label;
        CannedResponse answer;
        std::string error;
    };
    // The HTML and plain-text answers give a projection with no error text, while a JSON answer
    // passes its own error on beside the projection.
    const std::vector<Case> cases = {
        {"html", {502, "<!DOCTYPE html><html>Bad gateway</html>", "text/html"}, ""},
        {"cannot post", {404, "Cannot POST /x", "text/plain"}, ""},
        {"500", {500, R"({"error":"db down"})"}, "db down"},
        {"truthy error", {200, R"({"error":"busy"})"}, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fake.reset();
        brinedex_breaker().record_success();
        fake.http().on("POST", kSimulatePath, c.answer);
        const auto r = provider.simulate(kPlayer, json::object(), "eu", std::nullopt, "Kidd");
        EXPECT_TRUE(r->mock);
        EXPECT_EQ(r->error, c.error);
        EXPECT_EQ(r->current.avg_damage, 98123.0);  // the seeded baseline of the account
        // The clock does not move in this loop and each round uses the same key, so a stored
        // projection would hide the next round's answer.
        EXPECT_FALSE(
            provider.simulation_cache().get(simulation_cache_key(kPlayer, "eu", json::object())));
    }
}

TEST_F(AnalysisOperations, ShipBuilds) {
    // IDs of zero or below are dropped, and a list left empty is answered without a request.
    EXPECT_EQ(provider.ship_builds({0, -5}, "eu"), empty_ship_builds());
    EXPECT_EQ(provider.ship_builds({}, "eu"), empty_ship_builds());
    EXPECT_EQ(fake.http().requests().size(), 0u);

    // The body keeps the first-seen order without repeats, {20, 10}, but the cache key sorts the
    // IDs to "10,20". That is why {10, 20} is later served from the cache.
    const json answer = provider.ship_builds({20, 10, 20}, "eu");
    EXPECT_EQ(last_body(), (json{{"region", "eu"}, {"shipIds", {20, 10}}}));
    EXPECT_EQ(answer["ready"], true);
    EXPECT_TRUE(answer["builds"].contains("10"));
    EXPECT_EQ(ship_builds_cache_key("eu", {20, 10}), "ship_builds:eu:10,20");
    EXPECT_EQ(provider.ship_builds({10, 20}, "EU"), answer);
    EXPECT_EQ(count("POST", "/api/monitor/ship-builds"), 1u);
    // No health check: a keyless provider still asks.
    BrinedexProvider keyless(fake.base_url(), "", 8, 600, 24, "eu");
    keyless.ship_builds({30}, "eu");
    EXPECT_EQ(count("POST", "/api/monitor/ship-builds"), 2u);
    EXPECT_EQ(count("GET", "/api/monitor/health"), 0u);

    // Each body is rejected for its own reason: a truthy error, an answer that is no object, and
    // "builds" as a list. All rounds ask for ship 40, so keeping the first empty result would end
    // at 3 POSTs, not 5.
    for (const char* body : {R"({"error":"busy"})", "[1]", R"({"builds":[]})"}) {
        fake.http().on("POST", "/api/monitor/ship-builds", CannedResponse{200, body});
        EXPECT_EQ(provider.ship_builds({40}, "eu"), empty_ship_builds()) << body;
    }
    EXPECT_EQ(count("POST", "/api/monitor/ship-builds"), 5u);  // none of them kept
}

TEST_F(AnalysisOperations, BadgesAndAverages) {
    // The repeated pair is sent once and the pair with ship ID 0 is dropped, which leaves a single
    // object in "pairs".
    const json badges = provider.roster_badges({{5, 7}, {5, 7}, {6, 0}}, "na", true);
    EXPECT_EQ(
        last_body(),
        (json{{"pairs", {{{"accountId", 5}, {"shipId", 7}}}}, {"ranked", true}, {"region", "na"}}));
    EXPECT_EQ(badges["badges"]["5:7"]["shipRank"], 3);

    // Tags are trimmed and upper-cased before repeats are removed, so " iron" and "IRON" become
    // one tag. The empty one is dropped.
    const json averages = provider.clan_averages({" iron", "IRON", ""}, "eu");
    EXPECT_EQ(last_body(), (json{{"region", "eu"}, {"tags", {"IRON"}}}));
    EXPECT_EQ(averages["averages"]["IRON"]["members"], 42);

    fake.http().clear_requests();
    // When no usable tag or pair is left, the caller still gets the usual shape with an empty
    // object inside, and nothing is sent.
    EXPECT_EQ(provider.clan_averages({" ", ""}, "eu"), (json{{"averages", json::object()}}));
    EXPECT_EQ(provider.roster_badges({{0, 1}}, "eu", false), (json{{"badges", json::object()}}));
    EXPECT_EQ(fake.http().requests().size(), 0u);

    // A failed request gives that same empty shape, with no error text in it.
    fake.http().on("POST", "/api/monitor/roster-badges", CannedResponse{500, "{}"});
    EXPECT_EQ(provider.roster_badges({{5, 7}}, "eu", false), (json{{"badges", json::object()}}));

    BrinedexProvider keyless(fake.base_url(), "", 8, 600, 24, "eu");
    fake.http().clear_requests();
    // Unlike ship builds, these two calls send nothing without a key.
    EXPECT_EQ(keyless.roster_badges({{5, 7}}, "eu", false), (json{{"badges", json::object()}}));
    EXPECT_EQ(keyless.clan_averages({"IRON"}, "eu"), (json{{"averages", json::object()}}));
    EXPECT_EQ(fake.http().requests().size(), 0u);
}

}  // namespace
}  // namespace tidebell
