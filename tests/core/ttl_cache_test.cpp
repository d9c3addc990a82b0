#include "core/ttl_cache.hpp"

#include <gtest/gtest.h>

#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

PlayerStats stats_with_pr(double pr) {
    PlayerStats stats;
    stats.pr = pr;
    return stats;
}

TEST(TtlCache, EntryLivesUntilJustBeforeItsExpiryInstant) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "cb_ladder:eu", nlohmann::json{{"rank", 1}});
    clock.advance(60s - 1ns);
    EXPECT_EQ(ttl_cache_get(cache, "cb_ladder:eu"), (nlohmann::json{{"rank", 1}}));
    clock.advance(1ns);
    EXPECT_EQ(ttl_cache_get(cache, "cb_ladder:eu"), std::nullopt);
    // The expired entry was removed, not just hidden: reading with an earlier clock finds
    // nothing either.
    clock.advance(-10s);
    EXPECT_EQ(ttl_cache_get(cache, "cb_ladder:eu"), std::nullopt);
}

TEST(TtlCache, KeysAreCaseSensitive) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "replay_pr:a.wowsreplay", 1);
    EXPECT_EQ(ttl_cache_get(cache, "replay_pr:A.wowsreplay"), std::nullopt);
}

TEST(TtlCache, InsertReplacesValueAndRestartsLifetime) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "k", 1);
    clock.advance(50s);
    ttl_cache_insert(cache, "k", 2);
    clock.advance(50s);
    EXPECT_EQ(ttl_cache_get(cache, "k"), nlohmann::json(2));
}

TEST(TtlCache, ReturnedValueIsACopy) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "k", nlohmann::json{{"a", 1}});
    auto copy = ttl_cache_get(cache, "k");
    ASSERT_TRUE(copy);
    (*copy)["a"] = 2;
    EXPECT_EQ(ttl_cache_get(cache, "k"), (nlohmann::json{{"a", 1}}));
}

TEST(TtlCache, ClearEmptiesUntilTheNextInsert) {
    ManualClock clock;
    TtlCache cache(300s, clock.as_function());
    ttl_cache_insert(cache, "a", 1);
    ttl_cache_insert(cache, "b", 2);
    ttl_cache_clear(cache);
    EXPECT_EQ(ttl_cache_get(cache, "a"), std::nullopt);
    EXPECT_EQ(ttl_cache_get(cache, "b"), std::nullopt);
    ttl_cache_insert(cache, "a", 3);
    EXPECT_EQ(ttl_cache_get(cache, "a"), nlohmann::json(3));
}

TEST(TtlCache, HugeLifetimeDoesNotOverflowTheClock) {
    ManualClock clock;
    TtlCache cache(std::chrono::steady_clock::duration::max(), clock.as_function());
    ttl_cache_insert(cache, "k", true);
    clock.advance(std::chrono::hours(24 * 365));
    EXPECT_EQ(ttl_cache_get(cache, "k"), nlohmann::json(true));
}

TEST(PlayerStatsCache, GetManySplitsFoundAndMissingInListOrder) {
    ManualClock clock;
    PlayerStatsCache cache(600s, clock.as_function());
    const StatsKey a{1001, 42};
    const StatsKey b{1002, 42};
    StatsCacheLookup none = stats_cache_get_many(cache, {a, b, a});
    EXPECT_TRUE(none.found.empty());
    EXPECT_EQ(none.missing, (std::vector<StatsKey>{a, b, a}));

    stats_cache_insert_many(cache, {{a, stats_with_pr(1500)}});
    StatsCacheLookup some = stats_cache_get_many(cache, {a, b, a});
    ASSERT_EQ(some.found.size(), 1u);
    EXPECT_EQ(some.found.at(a).pr, 1500);
    EXPECT_EQ(some.missing, (std::vector<StatsKey>{b}));
}

TEST(PlayerStatsCache, InsertSweepsExpiredEntriesUnderOtherKeys) {
    // The sweep is seen through the clock: an entry swept at t=61 stays gone even when a
    // later get is made with a clock that reads earlier.
    ManualClock clock;
    PlayerStatsCache cache(60s, clock.as_function());
    stats_cache_insert_many(cache, {{{1, 1}, stats_with_pr(1)}});
    clock.advance(61s);
    stats_cache_insert_many(cache, {});  // an empty insert still sweeps
    clock.advance(-61s);
    EXPECT_EQ(stats_cache_get(cache, 1, 1), std::nullopt);
}

TEST(PlayerStatsCache, RemoveDropsListedPairsAndIgnoresUnknownOnes) {
    ManualClock clock;
    PlayerStatsCache cache(600s, clock.as_function());
    stats_cache_insert_many(cache, {{{1, 10}, stats_with_pr(1)}, {{2, 20}, stats_with_pr(2)}});
    stats_cache_remove(cache, {{1, 10}, {9, 99}});
    EXPECT_EQ(stats_cache_get(cache, 1, 10), std::nullopt);
    ASSERT_TRUE(stats_cache_get(cache, 2, 20));
    EXPECT_EQ(stats_cache_get(cache, 2, 20)->pr, 2);
}

}  // namespace
}  // namespace tidebell
