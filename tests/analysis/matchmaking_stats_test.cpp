// Expected numbers come from tests/fixtures/analysis/whatif_expected.py, worked from the
// formulas independently of the code under test.
#include "analysis/matchmaking_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/json.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// One call's inputs and its expected rows. The vectors are matched to the result by index: four
// times of day, three population bands and five ship classes.
struct EstimateCase {
    const char* label;
    std::int64_t account;
    std::optional<double> wr;
    std::optional<std::int64_t> battles;
    // Equals the battle count in the 137 case, stops at 500 for 812 battles, and is 200 when no
    // count is given.
    std::int64_t sample;
    // Each set of counts adds up to the sample. The 200-battle case shows shares of 14, 26, 24 and
    // 36 percent; for 137 battles these give 19.18, 35.62, 32.88 and 49.32, which become 19, 36,
    // 33 and 49.
    std::vector<std::int64_t> time_counts;
    // Rates are offsets around the base, centred by battle count: in the 51.3 case the weighted
    // mean of 50.7, 52.2, 50.2 and 51.7 is 51.33. The first two cases share an account and have no
    // rate, so their rates agree although the counts differ.
    std::vector<double> time_rates;
    std::vector<std::int64_t> population_counts;
    std::vector<double> population_rates;
    std::vector<std::int64_t> class_counts;
    // Taken from the whole counts, not from the nominal shares: 38 of 137 is 27.7 percent, where
    // 56 of 200 is 28.0.
    std::vector<double> class_pct;
    std::vector<double> class_rates;
};

TEST(MatchmakingEstimate, WorkedExamples) {
    const std::vector<EstimateCase> cases = {
        {"seed 513",
         500'000'001,
         std::nullopt,
         std::nullopt,
         200,
         {28, 52, 48, 72},
         {51.1, 52.6, 50.6, 52.1},
         {44, 96, 60},
         {52.1, 50.9, 52.7},
         {56, 52, 48, 28, 16},
         {28.0, 26.0, 24.0, 14.0, 8.0},
         {51.4, 52.6, 51.0, 52.2, 50.6}},
        {"137 battles",
         500'000'001,
         std::nullopt,
         137,
         137,
         {19, 36, 33, 49},
         {51.1, 52.6, 50.6, 52.1},
         {30, 66, 41},
         {52.1, 50.9, 52.7},
         {38, 36, 33, 19, 11},
         {27.7, 26.3, 24.1, 13.9, 8.0},
         {51.4, 52.6, 51.0, 52.2, 50.6}},
        {"signed-in 51.3",
         527'000'123,
         51.3,
         812,
         500,
         {70, 130, 120, 180},
         {50.7, 52.2, 50.2, 51.7},
         {110, 240, 150},
         {51.7, 50.5, 52.3},
         {140, 130, 120, 70, 40},
         {28.0, 26.0, 24.0, 14.0, 8.0},
         {51.0, 52.2, 50.6, 51.8, 50.2}},
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.label);
        const MatchmakingAnalysis a =
            compute_matchmaking_analysis(c.account, "eu", c.wr, "src", c.battles);
        EXPECT_TRUE(a.mock);
        EXPECT_EQ(a.sampleBattles, c.sample);
        // The size checks are ASSERTs because the loops index into the vectors; going on with a
        // short one would read past its end.
        ASSERT_EQ(a.timeOfDay.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(a.timeOfDay[k].battles, c.time_counts[k]);
            // Exact comparison of doubles works because results are rounded to one decimal and so
            // equal the literal.
            EXPECT_EQ(a.timeOfDay[k].winRate, c.time_rates[k]);
        }
        ASSERT_EQ(a.serverPopulation.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(a.serverPopulation[k].battles, c.population_counts[k]);
            EXPECT_EQ(a.serverPopulation[k].winRate, c.population_rates[k]);
        }
        ASSERT_EQ(a.opponentShipClasses.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(a.opponentShipClasses[k].battles, c.class_counts[k]);
            EXPECT_EQ(a.opponentShipClasses[k].frequencyPct, c.class_pct[k]);
            EXPECT_EQ(a.opponentShipClasses[k].winRate, c.class_rates[k]);
        }
    }
    const auto signed_in = compute_matchmaking_analysis(527'000'123, "eu", 51.3,
                                                        "WG account/info overall win rate", 812);
    EXPECT_EQ(signed_in.baseWinRate, 51.3);
    EXPECT_EQ(signed_in.winRateSource, "WG account/info overall win rate");
    EXPECT_EQ(signed_in.totalBattles, 812);
    // With no win rate the source text is dropped too, so a caller does not see a source for a
    // rate that is absent.
    const auto seeded = compute_matchmaking_analysis(500'000'001, "na", std::nullopt, "x", 0);
    EXPECT_FALSE(seeded.baseWinRate);
    EXPECT_EQ(seeded.winRateSource, "");
    EXPECT_EQ(seeded.totalBattles, 0);
    EXPECT_EQ(seeded.region, "na");
    EXPECT_EQ(seeded.serverPopulation[1].populationMin, 8000);
    EXPECT_EQ(seeded.serverPopulation[1].populationMax, 20000);
    EXPECT_EQ(seeded.timeOfDay[3].hourStart, 18);
    EXPECT_EQ(seeded.timeOfDay[3].hourEnd, 23);
}

TEST(MatchmakingEstimate, DemoCallAndLimits) {
    const auto demo =
        compute_matchmaking_analysis(527'000'123, "eu", 54.0, "Career baseline", 8400);
    EXPECT_EQ(demo.baseWinRate, 54.0);
    EXPECT_EQ(demo.winRateSource, "Career baseline");
    EXPECT_EQ(demo.totalBattles, 8400);
    EXPECT_EQ(demo.sampleBattles, 500);
    EXPECT_EQ(demo.timeOfDay[0].battles, 70);
    EXPECT_EQ(demo.timeOfDay[3].battles, 180);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values just outside 20 to 80, and non-finite ones, count as no rate. NaN compares false with
    // everything, so a check written only as below 20 or above 80 would let it through.
    for (double wr : {19.9, 80.1, inf, nan}) {
        const auto a = compute_matchmaking_analysis(5, "eu", wr, "Source", std::nullopt);
        EXPECT_FALSE(a.baseWinRate) << wr;
        EXPECT_EQ(a.winRateSource, "") << wr;
    }
    // Both ends of the range are accepted.
    for (double wr : {20.0, 80.0}) {
        EXPECT_EQ(compute_matchmaking_analysis(5, "eu", wr, "S", std::nullopt).baseWinRate, wr);
    }
    // Zero, negative and absent counts act alike: total 0, with the default sample of 200. The
    // account id -7 is raised to 1.
    for (std::optional<std::int64_t> battles :
         {std::optional<std::int64_t>(0), std::optional<std::int64_t>(-3),
          std::optional<std::int64_t>()}) {
        const auto a = compute_matchmaking_analysis(-7, "eu", std::nullopt, "", battles);
        EXPECT_EQ(a.accountId, 1);
        EXPECT_EQ(a.totalBattles, 0);
        EXPECT_EQ(a.sampleBattles, 200);
    }
}

TEST(MatchmakingEstimate, ApportionAndRecenter) {
    const std::vector<double> even = {1, 1, 1};
    // Each exact share is 0.67, so rounding alone would hand out three; the first entry gives way
    // to keep the total at 2.
    EXPECT_EQ(apportion_counts(even, 2), (std::vector<std::int64_t>{0, 1, 1}));
    EXPECT_EQ(apportion_counts(even, 0), (std::vector<std::int64_t>{0, 0, 0}));
    const std::vector<double> zero = {0, 0, 0, 0};
    // With no weight to divide by, the total is split evenly: 6 over 4 is 1 each, and the 2 left
    // over go to the first entries.
    EXPECT_EQ(apportion_counts(zero, 6), (std::vector<std::int64_t>{2, 2, 1, 1}));
    const std::vector<std::int64_t> no_counts = {0, 0, 0};
    // Without battles there is nothing to weight by, so the offsets are ignored and each entry
    // gets the base, 51.65 rounded to 51.7.
    const std::vector<double> offsets = {1.0, -1.0, 0.5};
    EXPECT_EQ(recenter_win_rates(51.65, no_counts, offsets),
              (std::vector<double>{51.7, 51.7, 51.7}));
}

TEST(MatchmakingEstimate, SelfAccountId) {
    PlayerRow bot;
    bot.name = "xX_kraken_Xx";
    bot.account_id = 3;
    bot.is_bot = true;
    // The copy keeps the decorated name, so bot and player differ only in the flag and the id.
    // That makes id 3 the wrong answer a name match could give if bots were not skipped.
    PlayerRow kraken = bot;
    kraken.is_bot = false;
    kraken.account_id = 4;
    PlayerRow first;
    first.name = "First";
    first.account_id = 9;
    const std::vector<PlayerRow> allies = {bot, first};
    const std::vector<PlayerRow> enemies = {kraken};
    EXPECT_EQ(self_account_id(allies, enemies, " Kraken ", 0), 4);
    // With no name match, a nonzero last argument is returned; when it is 0, as here, the non-bot
    // ally First is used.
    EXPECT_EQ(self_account_id(allies, {}, "Kraken", 0), 9);
    EXPECT_EQ(self_account_id(allies, {}, "Kraken", 77), 77);
    PlayerRow self = kraken;
    self.name = "Me";
    self.is_self = true;
    self.account_id = 5;
    // The is_self flag decides even though the name differs and 77 is supplied.
    EXPECT_EQ(self_account_id(allies, std::vector<PlayerRow>{self}, "Kraken", 77), 5);
    EXPECT_EQ(self_account_id({}, {}, "", 0), 0);
}

TEST(MatchmakingAnswer, ReaderEdgeCases) {
    // An answer that is not an object yields an empty analysis that still carries the caller's
    // account id and region.
    for (const json& answer : {json::array(), json("text"), json(nullptr)}) {
        const auto a = parse_matchmaking_analysis(answer, 12, "na");
        EXPECT_EQ(compact_json(matchmaking_analysis_json(a)),
                  R"({"accountId":12,"baseWinRate":null,"classDistribution":null,"error":"",)"
                  R"("mock":false,"opponentShipClasses":[],"region":"na","sampleBattles":0,)"
                  R"("serverPopulation":[],"skillVariance":null,"timeOfDay":[],)"
                  R"("totalBattles":0,"winRateSource":""})");
    }
    // The text "0" is taken ahead of id 7, reads as 0 and gives way to the argument 12. A negative
    // id, as below, is kept.
    EXPECT_EQ(parse_matchmaking_analysis(json{{"account_id", "0"}, {"id", 7}}, 12, "").accountId,
              12);
    EXPECT_EQ(parse_matchmaking_analysis(json{{"accountId", -3}}, 12, "").accountId, -3);

    // A null timeOfDay falls through to the alternative key, but the empty object under
    // serverPopulation does not, so that list stays empty. Of the nine time entries, the six empty
    // or zero-like ones are dropped.
    const json answer = {
        {"timeOfDay", nullptr},
        {"winRateByTimeOfDay",
         {nullptr,
          false,
          0,
          "",
          json::array(),
          json::object(),
          5,
          {{"hourStart", "6.0"}},
          {{"hour_start", " 6 "}}}},
        {"serverPopulation", json::object()},
        {"winRateByPopulation", json::array({{{"label", "x"}}})},
        {"opponentClasses", {{{"class", "dd"}, {"pct", "27.65%"}, {"games", "12"}, {"wr", 51.25}}}},
        {"mock", "no"},
        {"error", ""},
        {"detail", "  broken  "},
        {"skill_variance", {1, 2}},
    };
    const auto a = parse_matchmaking_analysis(answer, 1, "eu");
    ASSERT_EQ(a.timeOfDay.size(), 3u);
    // The bare 5 still makes a row, with blank fields. "6.0" gives hour 0 because text must be a
    // whole number, while " 6 " is trimmed and read.
    EXPECT_EQ(a.timeOfDay[0].label, "");
    EXPECT_EQ(a.timeOfDay[0].hourStart, 0);
    EXPECT_EQ(a.timeOfDay[1].hourStart, 0);
    EXPECT_EQ(a.timeOfDay[2].hourStart, 6);
    EXPECT_TRUE(a.serverPopulation.empty());
    ASSERT_EQ(a.opponentShipClasses.size(), 1u);
    EXPECT_EQ(a.opponentShipClasses[0].shipClass, "DD");
    EXPECT_EQ(a.opponentShipClasses[0].frequencyPct, 27.7);
    EXPECT_EQ(a.opponentShipClasses[0].battles, 12);
    // Halves round up: 51.25 is exact in binary, and rounding half to even would give 51.2.
    EXPECT_EQ(a.opponentShipClasses[0].winRate, 51.3);
    // Truth follows the value's kind, not its meaning: the non-empty text "no" counts as true, the
    // number 0 as false.
    EXPECT_TRUE(a.mock);
    EXPECT_EQ(a.error, "broken");
    EXPECT_EQ(a.skillVariance, json({1, 2}));
    EXPECT_TRUE(a.classDistribution.is_null());
    EXPECT_FALSE(parse_matchmaking_analysis(json{{"mock", 0}}, 1, "").mock);
}

TEST(MatchmakingAnswer, ValueAsInteger) {
    struct Case {
        json value;
        std::int64_t expected;
    };
    // Numbers out of range stop at the int64 limit, but text out of range gives 0. Fractions are
    // cut toward zero for numbers, -12.9 to -12, and refused in text.
    const std::vector<Case> cases = {
        {nullptr, 0},
        {json::array({1}), 0},
        {true, 1},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {-12.9, -12},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {" -42 ", -42},
        {"+7", 7},
        {"55.9", 0},
        {"1e3", 0},
        {"12%", 0},
        {"1 2", 0},
        {"-", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value_as_integer(c.value), c.expected) << c.value.dump();
    }
}

TEST(MatchmakingAnswer, JsonWritesNonFiniteAsNull) {
    MatchmakingAnalysis a;
    a.baseWinRate = std::numeric_limits<double>::quiet_NaN();
    // Filled by position, so this line depends on the field order of the row type.
    a.opponentShipClasses.push_back({"DD", std::nullopt, 3, 50.5});
    EXPECT_EQ(compact_json(matchmaking_analysis_json(a)["opponentShipClasses"]),
              R"([{"battles":3,"frequencyPct":null,"shipClass":"DD","winRate":50.5}])");
    // Tests the value itself, because a NaN left in the JSON would also print as null.
    EXPECT_TRUE(matchmaking_analysis_json(a)["baseWinRate"].is_null());
}

}  // namespace
}  // namespace tidebell
