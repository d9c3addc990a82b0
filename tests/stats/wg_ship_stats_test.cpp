/*
 * Tests the ship figures in two halves: the arithmetic on elements given directly, and the fetch
 * that gets such elements through the fake server. Both use the same two-ship database, in which
 * one ship has fetched expected values and the other is rated by estimate. The expected values and
 * the circuit breaker are shared by the whole process, so each fixture sets its own state on entry
 * and clears it on exit.
 */
#include "stats/wg_ship_stats.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "net/circuit_breaker.hpp"
#include "players/rating.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/joining_starter.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::RecordedRequest;

constexpr std::int64_t kRated = 1001;    // has fetched expected values
constexpr std::int64_t kUnrated = 1002;  // judged against class-and-tier estimates

// A loaded two-ship database: no cache is read and no refresh starts.
ShipDb small_ship_db() {
    ShipDb db = new_ship_db();
    db.entries->ships[kRated] = ShipInfo{kRated, "Rated", 8, "CA", "usa"};
    db.entries->ships[kUnrated] = ShipInfo{kUnrated, "Unrated", 6, "DD", "japan"};
    db.load->loaded = true;
    return db;
}

json element(std::int64_t ship_id, json pvp) {
    return json{{"ship_id", ship_id}, {"pvp", std::move(pvp)}};
}

// Only kRated gets expected values, which is what makes ratings that involve kUnrated estimated.
// The destructor empties the store so that later tests do not inherit them.
struct ShipStatsFigures : ::testing::Test {
    ShipDb db = small_ship_db();
    ShipStatsFigures() {
        store_fetched_expected_values({{kRated, ExpectedValues{40000, 50, 0.8}}});
    }
    ~ShipStatsFigures() override { store_fetched_expected_values({}); }
};

TEST_F(ShipStatsFigures, RequestedShipRoundedAndTheAccountRating) {
    // Averages are totals divided by battles: 27 / 50 gives 54 percent, 2150000 / 50 gives 43000
    // and 45 / 50 gives 0.9. The text and the empty object at the end must be passed over without
    // spoiling the rest.
    const json elements = json::array(
        {element(kRated, {{"battles", 50},
                          {"wins", 27},
                          {"damage_dealt", 2150000},
                          {"frags", 45},
                          {"xp", 60025}}),
         element(kUnrated, {{"battles", 0}, {"wins", 3}}),  // no battles: ignored everywhere
         "junk", json::object()});
    const ShipStatsResult result = ship_stats_from_elements(elements, 7, kRated, db);
    EXPECT_EQ(result.account_id, 7);
    EXPECT_EQ(result.ship_battles, 50);
    EXPECT_EQ(result.ship_wins, 27);
    EXPECT_EQ(result.ship_win_rate, 54.0);
    EXPECT_EQ(result.ship_avg_damage, 43000);
    EXPECT_EQ(result.ship_avg_frags, 0.9);
    EXPECT_EQ(result.ship_avg_xp, 1201);  // 1200.5 rounds away from zero
    ASSERT_TRUE(result.ship_pr && result.account_pr);
    EXPECT_FALSE(result.ship_pr_estimated);
    EXPECT_FALSE(result.account_pr_estimated);

    // Ship id 0 and a ship the account never sailed: the account rating only.
    for (std::int64_t ship : {std::int64_t{0}, std::int64_t{555}}) {
        // The optional rating stays empty while the plain figures are 0, so a caller has to look
        // at ship_pr to tell an unplayed ship from a bad one.
        const ShipStatsResult only_account = ship_stats_from_elements(elements, 7, ship, db);
        EXPECT_TRUE(only_account.account_pr) << ship;
        EXPECT_FALSE(only_account.ship_pr) << ship;
        EXPECT_EQ(only_account.ship_battles, 0) << ship;
        EXPECT_EQ(only_account.ship_win_rate, 0.0) << ship;
    }

    // Texts: an integer text counts for wins, a damage text counts as 0.
    const ShipStatsResult texts = ship_stats_from_elements(
        json::array({element(kRated, {{"battles", 4}, {"wins", "2"}, {"damage_dealt", "9"}})}), 7,
        kRated, db);
    EXPECT_EQ(texts.ship_wins, 2);
    EXPECT_EQ(texts.ship_avg_damage, 0.0);
}

TEST_F(ShipStatsFigures, AccountRatingIsEstimatedOnlyAboveFivePercentOfBattles) {
    // The battles add up to 100 in both rounds, so the numbers are also percentages: 5 is exactly
    // the limit and still counts as not estimated, 6 is past it.
    for (auto [estimated_battles, estimated] :
         std::vector<std::pair<int, bool>>{{5, false}, {6, true}}) {
        const json elements = json::array({element(kRated, {{"battles", 100 - estimated_battles},
                                                            {"wins", 50},
                                                            {"damage_dealt", 4000000},
                                                            {"frags", 80}}),
                                           element(kUnrated, {{"battles", estimated_battles},
                                                              {"wins", 3},
                                                              {"damage_dealt", 100000},
                                                              {"frags", 4}})});
        const ShipStatsResult result = ship_stats_from_elements(elements, 7, kUnrated, db);
        EXPECT_EQ(result.account_pr_estimated, estimated) << estimated_battles;
        // The requested ship has no fetched values, so its own rating is an estimate whatever its
        // share of the battles.
        EXPECT_TRUE(result.ship_pr_estimated);
    }
}

struct ShipStatsRequests : FakeStatsTest {
    ShipStatsSetup setup;
    std::vector<std::chrono::milliseconds> pauses;

    ShipStatsRequests() {
        // Sends the Wargaming requests to the fake server, so it has to be set before a test
        // fetches anything.
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        // A success clears failures left in the shared breaker by earlier tests, which could
        // otherwise hold back the requests here.
        wargaming_stats_api_breaker().record_success();
        setup.region = "eu";
        setup.timeout_secs = 8;
        setup.ship_db = small_ship_db();
        // Records the pause instead of sleeping, so the tests run at full speed and can check its
        // length and number.
        setup.pause = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    }
    ~ShipStatsRequests() override { wargaming_stats_api_breaker().record_success(); }
};

TEST_F(ShipStatsRequests, AFailedFirstAttemptIsRetriedOnceAfterThePause) {
    // Shared ownership keeps the counter alive for as long as the fake server holds the handler.
    auto calls = std::make_shared<std::atomic<int>>(0);
    fake.http().on("GET", "/wgapi/eu/wows/ships/stats/", [calls](const RecordedRequest&) {
        if (++*calls == 1) return CannedResponse{500, ""};  // 503 would hold the breaker
        return CannedResponse{
            200, R"({"status":"ok","data":{"7":[{"ship_id":1001,"pvp":{"battles":2,"wins":1}}]}})"};
    });
    auto result = fetch_ship_stats(setup, {7, kRated});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ship_battles, 2);
    // Exactly one entry: one pause between the two attempts and none after the success.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{kShipStatsRetryPause});
    const RecordedRequest request = fake.http().requests().back();
    EXPECT_EQ(request.param("account_id"), "7");
    EXPECT_EQ(request.param("fields"),
              "ship_id,pvp.battles,pvp.wins,pvp.damage_dealt,pvp.frags,pvp.xp");

    fake.http().on("GET", "/wgapi/eu/wows/ships/stats/",
                   CannedResponse{200, R"({"status":"ok","data":{"7":null}})"});
    // A null entry for the account is a good answer without data, so there is no result.
    EXPECT_FALSE(fetch_ship_stats(setup, {7, kRated}));
    fake.http().on("GET", "/wgapi/eu/wows/ships/stats/", CannedResponse{200, R"({"status":"x"})"});
    // Forgets the pauses of the earlier calls, so the count below belongs to this fetch alone. A
    // body whose status is not ok is retried once, just like a failed request.
    pauses.clear();
    EXPECT_FALSE(fetch_ship_stats(setup, {7, kRated}));
    EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(ShipStatsRequests, OnlyAccountsFromOneAreAskedOneWorkerEach) {
    EXPECT_EQ(ship_stats_worker_count(20), 8u);
    testing::CountingStarter counting;
    // Ids 0 and -3 are dropped before threads are started, so the counter stays at 0.
    EXPECT_TRUE(fetch_ship_stats_parallel(setup, {{0, 5}, {-3, 5}}, counting.starter()).empty());
    EXPECT_EQ(*counting.started, 0);
    const auto world_player = testing::fake_world::kCrazyWanna;
    const auto results =
        fetch_ship_stats_parallel(setup, {{0, 5}, {-3, 5}, {world_player, 5}}, counting.starter());
    // The counter runs on from the call above, so 1 means that the single valid account got the
    // only worker.
    EXPECT_EQ(*counting.started, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.at(world_player).account_pr);
    EXPECT_EQ(count("GET", "/wgapi/eu/wows/ships/stats/"), 1u);
}

}  // namespace
}  // namespace tidebell
