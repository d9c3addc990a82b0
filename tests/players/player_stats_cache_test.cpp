/*
 * Checks a cache of player stats through its free functions: batch and single gets, inserts,
 * removal, expiry, and the conversion of seconds into a lifetime. The cache tests each build their
 * own cache around a manual clock, so entries age only when the test moves that clock. The
 * lifetime test needs no cache and covers the conversion alone.
 */
#include "players/player_stats_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(PlayerStatsCache, GetManySplitsFoundAndMissingInListOrder) {
    ManualClock clock;
    PlayerStatsCache cache(600s, clock.as_function());
    const StatsKey a{1001, 42};
    const StatsKey b{1002, 42};
    // Asking for a twice shows that missing keys keep both order and repeats, while the found
    // side, read by key, holds a repeated key once.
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
    // 61 s is past the 60 s lifetime, so the entry stored at t=0 has expired when the next insert
    // runs.
    clock.advance(61s);
    stats_cache_insert_many(cache, {});  // an empty insert still sweeps
    // Back at t=0 the entry would be within its lifetime again, so a miss now proves it was erased
    // and not merely judged too old by the get.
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

TEST(PlayerStatsCache, LifetimeFromSecondsIsZeroForNonsenseAndHeldAtAYear) {
    EXPECT_EQ(stats_cache_lifetime(600), 600s);
    EXPECT_EQ(stats_cache_lifetime(0.5), 500ms);
    const double inf = std::numeric_limits<double>::infinity();
    // Positive infinity counts as nonsense and gives zero, whereas huge finite values are held at
    // the maximum.
    for (double nonsense : {0.0, -3.0, std::nan(""), -inf, inf})
        EXPECT_EQ(stats_cache_lifetime(nonsense), PlayerStatsCache::Duration::zero()) << nonsense;
    // 2^64 seconds and more cannot be held as a duration.
    EXPECT_EQ(stats_cache_lifetime(1.8446744073709552e19), kMaxStatsCacheLifetime);
    EXPECT_EQ(stats_cache_lifetime(1e300), kMaxStatsCacheLifetime);
}

}  // namespace
}  // namespace tidebell
