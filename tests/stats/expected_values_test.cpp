/*
 * Checks how expected ship values are read from a service answer, fetched into a shared store and
 * refreshed in the background. The first test feeds JSON straight to the reader; the others send
 * requests to a fake service and look at the store or at the requests it received. The stored set
 * outlives a single call, so tests that depend on its content fill or clear it first. Queued
 * refreshes run on a worker pool that must be shut down and joined before requests are counted.
 */
#include "stats/expected_values.hpp"

#include <gtest/gtest.h>

#include "support/fake_stats_fixture.hpp"
#include "support/joining_starter.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::JoiningStarter;
using testing::ManualClock;

// An entry is dropped whole if one number is missing, zero, negative or given as text. Ids may
// carry a sign, so "+42" is stored as 42, but not a leading space or trailing letters. The last id
// is one above the largest signed 64-bit value and is dropped rather than wrapped.
TEST(ExpectedValuesFromAnswer, KeepsOnlyDecimalIdsWithThreePositiveNumbers) {
    const json answer = json::parse(R"({
        "region": "eu",
        "ships": {
            "4181604048": {"damage": 45000, "frags": 0.9, "winrate": 51.5},
            "+42": {"damage": 1, "frags": 1, "winrate": 1},
            "-7": {"damage": 2.5, "frags": 2, "winrate": 2},
            "1": {"damage": 45000, "frags": 0, "winrate": 51.5},
            "2": {"damage": 45000, "frags": -1, "winrate": 51.5},
            "3": {"damage": 45000, "frags": 0.9},
            "4": {"damage": "45000", "frags": 0.9, "winrate": 51.5},
            "6": [45000, 0.9, 51.5],
            "abc": {"damage": 1, "frags": 1, "winrate": 1},
            "12x": {"damage": 1, "frags": 1, "winrate": 1},
            " 8": {"damage": 1, "frags": 1, "winrate": 1},
            "9223372036854775808": {"damage": 1, "frags": 1, "winrate": 1}
        }})");
    auto values = expected_values_from_answer(answer);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values.at(4181604048).damage, 45000);
    EXPECT_EQ(values.at(4181604048).win_rate, 51.5);
    EXPECT_EQ(values.at(4181604048).frags, 0.9);
    EXPECT_EQ(values.at(42).damage, 1);
    EXPECT_EQ(values.at(-7).damage, 2.5);

    // Answers without a usable "ships" object give an empty map instead of an exception, even when
    // the top level is an array or null.
    for (const char* nothing : {R"({"ships": {}})", R"({"ships": []})", R"({})", "[]", "null"})
        EXPECT_TRUE(expected_values_from_answer(json::parse(nothing)).empty()) << nothing;
}

struct ExpectedValuesRefresh : FakeStatsTest {
    ServiceEndpoint endpoint(const std::string& region) const {
        return ServiceEndpoint{fake.base_url(), "k", region, 8};
    }
    // Keeps overwriting the result, so the latest matching request wins; an empty string means
    // none was made.
    std::string last_region_asked() const {
        std::string region;
        for (const auto& request : fake.http().requests()) {
            if (request.path == "/api/monitor/pr-expected") region = request.query;
        }
        return region;
    }
};

TEST_F(ExpectedValuesRefresh, StoresTheServiceSetForTheProviderRegion) {
    // Clears the store so that the values found below can only come from this fetch.
    store_fetched_expected_values({});
    // The padded upper-case region must reach the service as "na".
    refresh_expected_values(endpoint(" NA "));
    EXPECT_EQ(last_region_asked(), "region=na");
    for (const auto& [ship_id, values] : fake.world().expected_values()) {
        auto stored = expected_values_for_ship(ship_id);
        ASSERT_TRUE(stored) << ship_id;
        EXPECT_EQ(stored->damage, values.damage);
        EXPECT_EQ(stored->win_rate, values.win_rate);
        EXPECT_EQ(stored->frags, values.frags);
    }
    EXPECT_EQ(fake.world().expected_values().size(), 17u);
    ASSERT_EQ(count("GET", "/api/monitor/pr-expected"), 1u);
    EXPECT_EQ(fake.http().requests()[0].header("Authorization"), "Bearer k");

    // A blank region falls back to "eu", whether it is empty or only spaces.
    for (const char* blank : {"", "   "}) {
        refresh_expected_values(endpoint(blank));
        EXPECT_EQ(last_region_asked(), "region=eu");
    }
}

TEST_F(ExpectedValuesRefresh, AnEmptyOrFailedFetchLeavesThePreviousSetInForce) {
    store_fetched_expected_values({{42, ExpectedValues{1000, 50, 1}}});
    // The second answer has a ship but none of its numbers, so it also counts as empty. Storing
    // any of these would lose ship 42.
    for (CannedResponse answer :
         {CannedResponse{200, R"({"ships": {}})"}, CannedResponse{200, R"({"ships": {"1": {}}})"},
          CannedResponse{200, "{}"}, CannedResponse{200, "[]"}, CannedResponse{404, ""}}) {
        fake.http().on("GET", "/api/monitor/pr-expected", answer);
        refresh_expected_values(endpoint("eu"));
        ASSERT_TRUE(expected_values_for_ship(42)) << answer.body;
    }
    // The breaker is reached through a free function, so its state can outlast this test; a
    // success is recorded so that the 404 above does not weigh on later ones.
    brinedex_breaker().record_success();
}

TEST_F(ExpectedValuesRefresh, QueuedAtMostOncePerDayAndNeverForABlankBaseUrl) {
    ManualClock clock;
    RefreshStamp stamp(clock.as_function());
    JoiningStarter starter;
    auto pool = spawn_worker_pool(1, "test-refresh", starter.starter());

    // A refused blank address leaves the stamp unused: the next call succeeds without the clock
    // having moved.
    EXPECT_FALSE(queue_expected_values_refresh(ServiceEndpoint{"  ", "k", "eu", 8}, stamp, *pool));
    EXPECT_TRUE(queue_expected_values_refresh(endpoint("eu"), stamp, *pool));
    // Refused calls do not restart the day either. The steps add up to 82,800 s, then 86,399 s,
    // then 86,400 s, all measured from the first accepted call.
    clock.advance(23h);
    EXPECT_FALSE(queue_expected_values_refresh(endpoint("eu"), stamp, *pool));
    clock.advance(1h - 1s);
    EXPECT_FALSE(queue_expected_values_refresh(endpoint("eu"), stamp, *pool));
    clock.advance(1s);  // 86,400 s after the first
    EXPECT_TRUE(queue_expected_values_refresh(endpoint("eu"), stamp, *pool));

    pool.reset();  // the worker runs what was queued, then ends
    // Joining comes after the reset, as the worker ends only once the pool is gone, and before the
    // count, which would otherwise race with the requests.
    starter.join_all();
    EXPECT_EQ(count("GET", "/api/monitor/pr-expected"), 2u);
}

}  // namespace
}  // namespace tidebell
