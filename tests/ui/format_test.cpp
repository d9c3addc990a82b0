/*
 * Checks the text, tier names and colours that the ui formatting functions give, with inputs
 * chosen around thresholds and at the edges of their types. The tests share only the NaN and
 * infinity constants, so their order does not matter. Missing and non-finite inputs recur because
 * the functions answer them differently: a dash in one, 0 or the lowest tier in another.
 */
#include "ui/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tidebell::ui::format_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberTexts, Thousands) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    // The minus sign does not count as a digit: -999 stays bare, while -45000 gets one comma. The
    // magnitude of the smallest int64 is one above the largest int64, so simply negating the input
    // would overflow on the last case.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-45000, "-45,000"},
        {-999, "-999"},
        {100000, "100,000"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_thousands(c.n), c.text) << c.n;
    }
}

TEST(NumberTexts, TrimmedDropsTrailingZerosOnly) {
    // The number is written with the given decimals first and trimmed afterwards: 2.0 becomes
    // 2.00, then loses its zeros and the bare point to give 2M.
    EXPECT_EQ(format_trimmed(1.5, 'M', 2), "1.5M");
    EXPECT_EQ(format_trimmed(2.0, 'M', 2), "2M");
    EXPECT_EQ(format_trimmed(100.0, 'K', 0), "100K") << "no \".\", so the zeros of 100 stay";
    EXPECT_EQ(format_trimmed(12.345678, 'M', 2), "12.35M");
    EXPECT_EQ(format_trimmed(kNaN, 'M', 2), "—");
    EXPECT_EQ(format_trimmed(kInf, 'M', 2), "—");
}

TEST(NumberTexts, Compact) {
    struct Case {
        double x;
        const char* text;
    };
    // The magnitude picks the form: separators under 10,000, K with up to one decimal from there,
    // M with up to two from 1,000,000. So 999,950 is still a K value: 999.95 rounds to 1000.0 and
    // is trimmed to 1000K. A small negative such as -0.4 must lose its sign when it rounds to 0.
    const Case cases[] = {
        {1'500'000, "1.5M"},
        {2'000'000, "2M"},
        {12'345'678, "12.35M"},
        {-1'234'567, "-1.23M"},
        {10'000, "10K"},
        {12'345, "12.3K"},
        {-25'000, "-25K"},
        {9'999.4, "9,999"},
        {1'234.5, "1,235"},
        {-1'234.5, "-1,235"},  // halves away from zero
        {-0.4, "0"},
        {0, "0"},
        // The thresholds are tested before dividing.
        {999'950, "1000K"},
        {9'999.5, "10,000"},
        {kNaN, "0"},
        {kInf, "—"},
        {-kInf, "—"},
        {1e15, "1000000000M"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_compact(c.x), c.text) << c.x;
    }
}

TEST(NumberTexts, OptionalForms) {
    // Only a missing value gives the dash here; NaN gets the same 0 as in format_compact.
    EXPECT_EQ(format_compact_opt(std::nullopt), "—");
    EXPECT_EQ(format_compact_opt(0.2), "0");
    EXPECT_EQ(format_compact_opt(kNaN), "0");

    // This form also turns a result of 0 into the dash: 0.49 rounds to 0 and is hidden, 0.5 rounds
    // to 1 and shows.
    EXPECT_EQ(format_compact_or_dash(std::nullopt), "—");
    EXPECT_EQ(format_compact_or_dash(0.49), "—");
    EXPECT_EQ(format_compact_or_dash(-0.49), "—");
    EXPECT_EQ(format_compact_or_dash(0.5), "1");
    EXPECT_EQ(format_compact_or_dash(kNaN), "—");
    EXPECT_EQ(format_compact_or_dash(45'000), "45K");

    // The flag puts ~ in front of a number, but not in front of the dash.
    EXPECT_EQ(format_opt(1234.6, false), "1235");
    EXPECT_EQ(format_opt(1234.6, true), "~1235");
    EXPECT_EQ(format_opt(12345.0, false), "12345") << "no group separators";
    EXPECT_EQ(format_opt(std::nullopt, false), "—");
    EXPECT_EQ(format_opt(std::nullopt, true), "—");
    EXPECT_EQ(format_opt(kNaN, true), "—");
    EXPECT_EQ(format_opt(-kInf, false), "—");
}

TEST(RatingScales, ThresholdsAreReachedFromTheTop) {
    EXPECT_EQ(pr_tier_name(2450), "SUPER");
    EXPECT_EQ(pr_tier_name(2449.99), "UNICUM");
    EXPECT_EQ(pr_tier_name(1550), "V.GOOD");
    EXPECT_EQ(pr_tier_name(750), "BELOW");
    EXPECT_EQ(pr_tier_name(749.9), "BAD");
    EXPECT_EQ(wr_tier_name(65), "SUPER");
    EXPECT_EQ(wr_tier_name(50), "AVG");
    EXPECT_EQ(wr_tier_name(45.99), "BAD");
    EXPECT_EQ(pr_tier_name(kInf), "SUPER");
    EXPECT_EQ(pr_tier_name(-kInf), "BAD");
}

TEST(RatingScales, NotANumberIsBad) {
    // Comparisons such as x >= bound are false for NaN, so a search from the top falls through to
    // the lowest tier. Testing x < bound instead could leave NaN in the highest one.
    EXPECT_EQ(pr_tier_name(kNaN), "BAD");
    EXPECT_EQ(wr_tier_name(kNaN), "BAD");
    EXPECT_EQ(damage_tier_name(kNaN, 8), "BAD");
    EXPECT_EQ(damage_tier_color(kNaN, 8), rgb(0xf87171));
}

TEST(RatingScales, DamageAgainstTheTierBaseline) {
    // Tier 8: baseline 44,000; 48,400 is a ratio of 1.1.
    EXPECT_EQ(damage_tier_name(48'400, 8), "GOOD");
    EXPECT_EQ(damage_tier_color(48'400, 8), rgb(0x4ade80));
    // Tier 0 and below take the tier-10 baseline.
    EXPECT_EQ(damage_tier_name(55'000, 0), "AVG");
    EXPECT_EQ(damage_tier_name(55'000, 10), "AVG");
    EXPECT_EQ(damage_tier_name(55'000, -3), "AVG");
    EXPECT_EQ(damage_tier_color(110'000, 10), rgb(0x9333ea));
    EXPECT_EQ(damage_tier_color(68'750, 10), rgb(0x047857));
    EXPECT_EQ(damage_tier_color(1, 10), rgb(0xf87171));
    // A tier too large for its baseline to be written in integers still gives a ratio.
    EXPECT_EQ(damage_tier_name(1e6, std::numeric_limits<std::int64_t>::max()), "BAD");
}

TEST(ClassColours, TwoLetterCodesInAnyAsciiCase) {
    EXPECT_EQ(class_color("cl"), class_color("CA"));
    EXPECT_EQ(class_color("CA"), rgb(0x78b0d0));
    EXPECT_EQ(class_color("cv"), rgb(0xb693d2));
    EXPECT_EQ(class_color("Bb"), rgb(0xd2a070));
    EXPECT_EQ(class_color("DD"), rgb(0x6fbfa2));
    EXPECT_EQ(class_color("SS"), rgb(0xa69b82));
    // The whole string has to match: nothing is trimmed and no prefix is accepted, so these get
    // the fallback colour.
    EXPECT_EQ(class_color("DDX"), rgb(0x7e8c9a));
    EXPECT_EQ(class_color(""), rgb(0x7e8c9a));
    EXPECT_EQ(class_color(" DD"), rgb(0x7e8c9a));
}

TEST(PlayerBadges, LeaderboardThenRanked) {
    EXPECT_TRUE(player_badges(std::nullopt, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(player_badges(0, std::nullopt, std::nullopt).empty()) << "rank 0 is no rank";

    // The league picks the ranked badge's colour; the entry gives the number after R and the count
    // of stars.
    const auto both = player_badges(3, 1, RankedEntry{1, 3});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (Badge{"LB #3", rgb(0xd6b05c)}));
    EXPECT_EQ(both[1], (Badge{"R1 ***", rgb(0xc4ccd4)}));

    struct Case {
        std::optional<std::int64_t> league;
        RankedEntry entry;
        Badge badge;
    };
    // Stars are held between 0 and 6: 9 gives six, while -2, 0 or none leave no trailing space
    // either. A missing league, -1, 3 and 7 share one colour.
    const Case cases[] = {
        {0, {3, std::nullopt}, {"R3", rgb(0xe6c25a)}},
        {2, {3, 0}, {"R3", rgb(0xcd7f52)}},
        {2, {4, -2}, {"R4", rgb(0xcd7f52)}},
        {7, {5, 9}, {"R5 ******", rgb(0xe23d4d)}},
        {std::nullopt, {10, 1}, {"R10 *", rgb(0xe23d4d)}},
        {3, {1, 6}, {"R1 ******", rgb(0xe23d4d)}},
        {-1, {1, 1}, {"R1 *", rgb(0xe23d4d)}},
    };
    for (const Case& c : cases) {
        const auto badges = player_badges(std::nullopt, c.league, c.entry);
        ASSERT_EQ(badges.size(), 1u);
        EXPECT_EQ(badges[0], c.badge) << c.badge.text;
    }
}

TEST(StatCodeTooltip, ExactCodesOnly) {
    // The two ratings say whose they are: the player's (rosters) and the battle's (report).
    EXPECT_EQ(stat_code_tooltip("PR"),
              "Player PR — the player's Personal Rating from their statistics: overall skill vs. "
              "each ship's server average");
    EXPECT_EQ(stat_code_tooltip("BATTLE PR"),
              "Battle PR — the Personal Rating of this battle alone: its damage, kills and result "
              "vs. the ship's server average (~ marks an estimate)");
    EXPECT_EQ(stat_code_tooltip("K"), "Kills in this battle");
    EXPECT_EQ(stat_code_tooltip("TIME"), "Time alive in the battle");
    // Unlike class codes, these are case-sensitive.
    EXPECT_EQ(stat_code_tooltip("pr"), std::nullopt);
    EXPECT_EQ(stat_code_tooltip("SPOTS"), std::nullopt);
    EXPECT_EQ(stat_code_tooltip(""), std::nullopt);
}

}  // namespace
}  // namespace tidebell::ui::format_test
