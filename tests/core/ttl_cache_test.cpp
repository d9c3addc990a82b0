/*
 * Checks a cache whose entries expire, using a clock that the test moves by hand, so expiry is
 * exact and nothing sleeps. Each test builds its own cache on the clock's function, inserts, moves
 * the time and reads back.
 */
#include "core/ttl_cache.hpp"

#include <gtest/gtest.h>

#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

TEST(TtlCache, EntryLivesUntilJustBeforeItsExpiryInstant) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "cb_ladder:eu", nlohmann::json{{"rank", 1}});
    // One nanosecond short of 60 seconds the entry is still there; at exactly 60 it is gone.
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
    // This is 100 seconds after the first insert but only 50 after the second, so the entry
    // survives only if the insert restarted its lifetime.
    clock.advance(50s);
    EXPECT_EQ(ttl_cache_get(cache, "k"), nlohmann::json(2));
}

TEST(TtlCache, ReturnedValueIsACopy) {
    ManualClock clock;
    TtlCache cache(60s, clock.as_function());
    ttl_cache_insert(cache, "k", nlohmann::json{{"a", 1}});
    // Changing the returned value must not reach the stored one, or one reader could alter what
    // the next one sees.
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
    // Adding the largest duration to a clock reading can overflow, and a wrapped expiry would lie
    // in the past and drop the entry at once.
    TtlCache cache(std::chrono::steady_clock::duration::max(), clock.as_function());
    ttl_cache_insert(cache, "k", true);
    clock.advance(std::chrono::hours(24 * 365));
    EXPECT_EQ(ttl_cache_get(cache, "k"), nlohmann::json(true));
}

}  // namespace
}  // namespace tidebell
