// The one expiring map behind both answer caches, checked once for each use.
#include "core/expiring_map.hpp"

#include <gtest/gtest.h>

#include "core/ttl_cache.hpp"
#include "players/player_stats_cache.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// How each use makes a key and a value that carries a number, and reads the number back.
struct JsonUse {
    using Map = TtlCache;
    static std::string key(int n) { return "k" + std::to_string(n); }
    static nlohmann::json value(int n) { return nlohmann::json{{"n", n}}; }
    static int number(const nlohmann::json& v) { return v.at("n").get<int>(); }
};

struct StatsUse {
    using Map = PlayerStatsCache;
    static StatsKey key(int n) { return {1000 + n, 42}; }
    static PlayerStats value(int n) {
        PlayerStats stats;
        stats.pr = n;
        return stats;
    }
    static int number(const PlayerStats& v) { return static_cast<int>(*v.pr); }
};

template <typename Use>
class ExpiringMapTest : public ::testing::Test {};
using Uses = ::testing::Types<JsonUse, StatsUse>;
TYPED_TEST_SUITE(ExpiringMapTest, Uses);

TYPED_TEST(ExpiringMapTest, EntryLivesUntilJustBeforeItsExpiryAndInsertRestartsIt) {
    using U = TypeParam;
    ManualClock clock;
    typename U::Map map(60s, clock.as_function());
    map.insert(U::key(1), U::value(1));
    clock.advance(59s);
    ASSERT_TRUE(map.get(U::key(1)));
    map.insert(U::key(1), U::value(2));  // replaces and restarts the lifetime
    clock.advance(59s);
    ASSERT_TRUE(map.get(U::key(1)));
    EXPECT_EQ(U::number(*map.get(U::key(1))), 2);
    clock.advance(1s);  // exactly at the expiry instant
    EXPECT_FALSE(map.get(U::key(1)));
}

TYPED_TEST(ExpiringMapTest, InsertSweepsExpiredEntriesUnderOtherKeys) {
    using U = TypeParam;
    ManualClock clock;
    typename U::Map map(60s, clock.as_function());
    map.insert(U::key(1), U::value(1));
    clock.advance(61s);
    map.insert_many({});  // an empty insert still sweeps
    clock.advance(-61s);  // a swept entry stays gone even for an earlier clock
    EXPECT_FALSE(map.get(U::key(1)));
}

TYPED_TEST(ExpiringMapTest, RemoveClearAndHugeLifetime) {
    using U = TypeParam;
    ManualClock clock;
    typename U::Map map(std::chrono::steady_clock::duration::max(), clock.as_function());
    map.insert_many({{U::key(1), U::value(1)}, {U::key(2), U::value(2)}});
    clock.advance(std::chrono::hours(24 * 365));  // no overflow of now + lifetime
    map.remove({U::key(1), U::key(9)});
    EXPECT_FALSE(map.get(U::key(1)));
    ASSERT_TRUE(map.get(U::key(2)));
    EXPECT_EQ(U::number(*map.get(U::key(2))), 2);
    map.clear();
    EXPECT_FALSE(map.get(U::key(2)));
}

}  // namespace
}  // namespace tidebell
