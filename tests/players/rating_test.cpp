/*
 * Checks the rating arithmetic for one ship and for a whole account, the choice between fetched
 * and estimated expected values, and the choice of which rating to show. Ratings compare actual
 * results with expected ones; a ship that is not in the fetched set falls back to an estimate by
 * tier and class, and the result records that. Tests that depend on the fetched set use the
 * fixture, because that set is shared by the whole process.
 */
#include "players/rating.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tidebell {
namespace {

// The id is above the signed 32-bit maximum, so ship ids need a 64-bit type.
constexpr std::int64_t kKnownShip = 4181604048;

// The fetched expected values are process-wide: each test starts with one known ship and
// leaves the set empty.
class RatingTest : public ::testing::Test {
  protected:
    // The expected values are given in the order damage, win rate in percent, frags.
    void SetUp() override { store_fetched_expected_values({{kKnownShip, {50000, 50.0, 1.0}}}); }
    void TearDown() override { store_fetched_expected_values({}); }
};

TEST_F(RatingTest, ExpectedValuesComeFromTheFetchedSet) {
    auto known = expected_values_for_ship(kKnownShip);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->damage, 50000);
    EXPECT_FALSE(expected_values_for_ship(1));
    store_fetched_expected_values({{1, {1000, 45.0, 0.5}}});  // replaces the whole set
    EXPECT_FALSE(expected_values_for_ship(kKnownShip));
    EXPECT_TRUE(expected_values_for_ship(1));
}

// Each part is weight * (ratio - floor) / (1 - floor), with weights 700, 300 and 150 and floors
// 0.4, 0.1 and 0.7 for damage, frags and win rate. A ship exactly at its expected values scores
// 1150. The low case has ratios 0.2, 0.05 and 0.4, all under their floors.
TEST_F(RatingTest, ShipRatingAgainstHandComputedValues) {
    // 60000 / 50000 = 1.2 -> 700 * 0.8 / 0.6 = 933.33; frags 1.0 / 1.0 -> 300;
    // win rate 55 / 50 = 1.1 -> 150 * 0.4 / 0.3 = 200; 1433.33 rounds to 1433.
    ShipRating rating = ship_personal_rating(kKnownShip, 10, "CA", 60000, 55.0, 1.0);
    EXPECT_FALSE(rating.fallback_used);
    EXPECT_EQ(rating.rating, 1433.0);

    // Every ratio at or below its floor gives 0, never a negative rating.
    EXPECT_EQ(ship_personal_rating(kKnownShip, 10, "CA", 10000, 20.0, 0.05).rating, 0.0);

    // An unknown ship is judged by the class-and-tier estimate (BB, tier X: 78000, 49.5 %, 0.75):
    // 700 * (90000/78000 - 0.4) / 0.6 + 300 * (1.0/0.75 - 0.1) / 0.9
    //   + 150 * (60/49.5 - 0.7) / 0.3 = 1546.66 -> 1547.
    ShipRating estimated = ship_personal_rating(99, 10, "BB", 90000, 60.0, 1.0);
    EXPECT_TRUE(estimated.fallback_used);
    EXPECT_EQ(estimated.rating, 1547.0);
}

TEST_F(RatingTest, AccountRatingSumsOverShips) {
    // Totals are summed before dividing, so ships weigh in by battles. Expected damage is 100 *
    // 50000 + 50 * 29000 = 6,450,000, and expected wins are 100 * 0.5 + 50 * 0.495 = 74.75. The
    // two entries without positive battles must add neither their damage nor their counts.
    std::vector<ShipTotals> ships = {
        {"CA", kKnownShip, 10, 100, 6'000'000, 55, 100},
        {"DD", 77, 8, 50, 1'450'000, 25, 30},  // estimate: 29000, 49.5 %, 0.65
        {"BB", 78, 9, 0, 999'999, 0, 0},       // no battles: ignored
        {"BB", 79, 9, -4, 999'999, 0, 0},
    };
    // D/eD = 7,450,000 / 6,450,000; F/eF = 130 / 132.5; W/eW = 80 / 74.75 -> 1359.71 -> 1360.
    auto rating = personal_rating(ships);
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->rating, 1360.0);
    EXPECT_EQ(rating->total_battles, 150);
    EXPECT_EQ(rating->fallback_battles, 50);
    // 50 of 150 battles, a third, rest on estimates, well above the five percent limit.
    EXPECT_TRUE(account_rating_estimated(*rating));

    // Without any battles there is no rating at all, which is different from a rating of 0.
    EXPECT_FALSE(personal_rating({}));
    EXPECT_FALSE(personal_rating({{"BB", 1, 5, 0, 0, 0, 0}}));
}

TEST_F(RatingTest, HugeBattleCountsSaturateInsteadOfOverflowing) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Each count fits in 64 bits but their sum does not, and signed overflow is undefined
    // behaviour. Neither id is in the fetched set, so the fallback count has to saturate as well.
    std::vector<ShipTotals> ships = {
        {"BB", 1, 10, kMax - 5, 1e20, 0, 0},
        {"BB", 2, 10, kMax - 5, 1e20, 0, 0},
    };
    auto rating = personal_rating(ships);
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->total_battles, kMax);
    EXPECT_EQ(rating->fallback_battles, kMax);
}

TEST_F(RatingTest, AccountRatingIsEstimatedAboveFivePercentOfBattles) {
    // The values are rating, fallback battles and total battles. Exactly 5 of 100 is still not
    // estimated, 6 of 100 is, and a total of zero gives false.
    EXPECT_FALSE(account_rating_estimated({1000, 5, 100}));
    EXPECT_TRUE(account_rating_estimated({1000, 6, 100}));
    EXPECT_FALSE(account_rating_estimated({1000, 0, 0}));
}

TEST(FallbackExpectedValues, AlwaysPositiveAndOrderedByTier) {
    for (const char* cls : {"BB", "CA", "CL", "DD", "CV", "SS", "", "XX"}) {
        double previous = 0;
        for (std::int64_t tier = 1; tier <= 11; ++tier) {
            // Starting from a previous damage of 0 makes the first check prove a positive value,
            // and later ones a strict rise with tier. Positive values matter because ratings
            // divide by them, even for an empty or unknown class.
            ExpectedValues v = fallback_expected_values(tier, cls);
            EXPECT_GT(v.damage, previous) << cls << tier;
            EXPECT_GT(v.win_rate, 0);
            EXPECT_GT(v.frags, 0);
            previous = v.damage;
        }
    }
    // Unknown tiers use a mid-tier yardstick; tiers above XI are treated as XI.
    EXPECT_EQ(fallback_expected_values(0, "BB").damage, fallback_expected_values(6, "BB").damage);
    EXPECT_EQ(fallback_expected_values(15, "BB").damage, fallback_expected_values(11, "BB").damage);
}

TEST(EffectivePr, ChoosesTheValueAndItsFlag) {
    auto stats = [](std::optional<double> pr, bool pr_est, std::optional<double> acc,
                    bool acc_est) {
        PlayerStats s;
        s.pr = pr;
        s.pr_estimated = pr_est;
        s.account_pr = acc;
        s.account_pr_estimated = acc_est;
        return s;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        PlayerStats s;
        bool account_only;
        std::optional<double> value;
        bool estimated;
    };
    // Zero, NaN and negative ship values fall through to the account's value, and an infinite
    // account value is refused, leaving none. The flag belongs to the value chosen: the first
    // record gives 1500 as estimated, but with account_only it gives 1200 as not estimated. When
    // no value is chosen the flag is false, even if the account's own flag is set.
    const std::vector<Case> cases = {
        {stats(1500, true, 1200, false), false, 1500, true},
        {stats(1500, true, 1200, false), true, 1200, false},
        {stats(0, true, 1200, true), false, 1200, true},
        {stats(nan, false, 1200, false), false, 1200, false},
        {stats(-5, false, inf, true), false, std::nullopt, false},
        {stats(1500, false, std::nullopt, true), true, std::nullopt, false},
        {stats(std::nullopt, false, std::nullopt, false), false, std::nullopt, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(effective_pr(c.s, c.account_only), c.value) << i;
        EXPECT_EQ(effective_pr_estimated(c.s, c.account_only), c.estimated) << i;
    }
}

}  // namespace
}  // namespace tidebell
