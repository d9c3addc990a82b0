/*
 * Drives CircuitBreaker with a hand-moved clock, so cooldowns of minutes pass at once and the end
 * of an open period can be checked to the nanosecond. Apart from the last test, each one builds
 * its own clock and breaker, records outcomes, moves time and reads the verdict from
 * allow_request(). The last test looks at the process-wide breakers and records nothing on them,
 * since their state outlives a single test.
 */
#include "net/circuit_breaker.hpp"

#include <gtest/gtest.h>

#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

TEST(CircuitBreaker, ThreeFailuresInARowOpenItForTheCooldown) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    breaker.record_failure();
    breaker.record_failure();
    EXPECT_TRUE(breaker.allow_request());
    breaker.record_failure();
    EXPECT_FALSE(breaker.allow_request());
    // One nanosecond short of the 300 s cooldown still refuses; at exactly 300 s requests pass
    // again.
    clock.advance(300s - 1ns);
    EXPECT_FALSE(breaker.allow_request());
    clock.advance(1ns);
    EXPECT_TRUE(breaker.allow_request());
    // The reset cleared the count: two more failures do not open it again.
    breaker.record_failure();
    breaker.record_failure();
    EXPECT_TRUE(breaker.allow_request());
    EXPECT_EQ(breaker.failures(), 2u);
}

TEST(CircuitBreaker, SuccessBetweenFailuresStartsTheCountAgain) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    // Three failures in total, but only two in a row after the success, which stays below the
    // threshold of three.
    breaker.record_failure();
    breaker.record_success();
    breaker.record_failure();
    breaker.record_failure();
    EXPECT_TRUE(breaker.allow_request());
    EXPECT_FALSE(breaker.is_open());
}

TEST(CircuitBreaker, SuccessOfAnEarlierAdmittedCallClosesAnOpenBreaker) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    for (int i = 0; i < 3; ++i)
        breaker.record_failure();
    ASSERT_FALSE(breaker.allow_request());
    // The clock has not moved, so only the success can have closed the breaker, not an expired
    // cooldown.
    breaker.record_success();
    EXPECT_TRUE(breaker.allow_request());
}

TEST(CircuitBreaker, TripHoldsForItsOwnPeriodAndCountsAFailure) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    breaker.trip_for(5s);
    // A trip opens the breaker at once, although its single counted failure is below the
    // threshold.
    EXPECT_EQ(breaker.failures(), 1u);
    clock.advance(5s - 1ns);
    EXPECT_FALSE(breaker.allow_request());
    clock.advance(1ns);
    EXPECT_TRUE(breaker.allow_request());
    EXPECT_EQ(breaker.failures(), 0u);
}

TEST(CircuitBreaker, TripNeverEndsALongerOpenPeriodEarly) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    for (int i = 0; i < 3; ++i)
        breaker.record_failure();
    clock.advance(10s);
    // This trip alone would end at 10 + 30 = 40 s; the cooldown already running to 300 s wins.
    breaker.trip_for(30s);
    EXPECT_EQ(breaker.failures(), 4u);
    clock.advance(280s);  // 290 s after opening, past the trip's own end
    EXPECT_FALSE(breaker.allow_request());
    clock.advance(10s);
    EXPECT_TRUE(breaker.allow_request());
}

TEST(CircuitBreaker, LaterTripExtendsAndFailureAtThresholdRestartsTheCooldown) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    breaker.trip_for(30s);
    clock.advance(20s);
    breaker.trip_for(60s);  // ends at 80 s, later than 30 s
    // Now at 70 s: past the first trip's end at 30 s, still inside the second's at 80 s.
    clock.advance(50s);
    EXPECT_FALSE(breaker.allow_request());
    breaker.record_failure();  // third failure: open for the full cooldown from now
    // Now at 130 s, past the trip's end at 80 s. The failure at 70 s moved the end to 70 + 300 =
    // 370 s, which the next 240 s reach exactly.
    clock.advance(60s);
    EXPECT_FALSE(breaker.allow_request());
    clock.advance(240s);
    EXPECT_TRUE(breaker.allow_request());
}

TEST(CircuitBreaker, ClockGoingBackwardsCountsAsNoTimePassed) {
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    breaker.trip_for(1s);
    clock.advance(-10s);
    EXPECT_FALSE(breaker.allow_request());
}

TEST(CircuitBreaker, ProcessWideBreakersHaveTheirNames) {
    EXPECT_EQ(brinedex_breaker().name(), "brinedex");
    EXPECT_EQ(wargaming_stats_api_breaker().name(), "wargaming-stats-api");
    EXPECT_EQ(wargaming_api_breaker().name(), "wargaming-api");
    // Callers share one object, so an outcome recorded through one call is seen through the next.
    EXPECT_EQ(&brinedex_breaker(), &brinedex_breaker());
    EXPECT_TRUE(brinedex_breaker().allow_request());
}

}  // namespace
}  // namespace tidebell
