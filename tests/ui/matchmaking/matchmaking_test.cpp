/*
 * Checks the matchmaking tab on two levels. The first groups call the functions that turn decoded
 * answers into notices, headline figures, a view plan, chart bars, table rows and bar segments,
 * and compare the results with fixed values, without drawing. The last group stores JSON answers
 * in the application state through the decoders, draws the tab through the central panel in a
 * headless ImGui, and searches the recorded texts and rectangles. Those tests must store their
 * answers before drawing, and must draw a frame before they look up a widget to click or hover.
 */
#include "ui/matchmaking/matchmaking.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/env_guard.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

// The expected notice is spelled out in full, so a change of wording in the view has to be made
// here as well. The drawn tests also use it to check that the notice stays away in the other
// states.
constexpr std::string_view kSampleNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";

// The demo answers the analysis probe wrote: the matchmaking analysis and the server-wide sample.
json demo_answers() {
    // If the fixture cannot be opened, parse throws on the empty stream, so a missing file fails
    // the test instead of passing as an empty answer.
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/matchmaking_demo.json");
    return json::parse(in);
}

// A nullopt rate stands for a bucket whose win rate is unknown, which differs from a rate of 0.
// The remaining fields keep their defaults.
TimeOfDayBucket mm_time_bucket(std::string label, std::optional<double> win_rate) {
    TimeOfDayBucket bucket;
    bucket.label = std::move(label);
    bucket.winRate = win_rate;
    return bucket;
}

// The defaults give a row with no battles and no win rate, for tests that look at the frequency
// alone.
OpponentClassBucket mm_class_bucket(std::string code, std::optional<double> frequency,
                                    std::int64_t battles = 0,
                                    std::optional<double> win_rate = std::nullopt) {
    return OpponentClassBucket{std::move(code), frequency, battles, win_rate};
}

// Rows differ only in their class code; the average is a fixed filler, since the plan tests
// identify a row list by its address.
ClassDistribution mm_distribution(std::string code) {
    ClassDistribution row;
    row.shipClass = std::move(code);
    row.avg = 2.0;
    return row;
}

SkillGroup mm_skill(std::string label, std::optional<double> win_rate) {
    return SkillGroup{std::move(label), 100, win_rate};
}

// --- The view's decisions ---------------------------------------------------------------------

TEST(MatchmakingNotice, SampleOnlyForAMockAnalysisOutsideDemo) {
    // The notice needs both conditions: a mock analysis in demo mode stays silent, and so does a
    // real analysis outside it.
    MatchmakingAnalysis mock;
    mock.mock = true;
    EXPECT_EQ(matchmaking_notice(mock, false), kSampleNotice);
    EXPECT_EQ(matchmaking_notice(mock, true), std::nullopt);
    EXPECT_EQ(matchmaking_notice(MatchmakingAnalysis{}, false), std::nullopt);
}

TEST(HeadlineFigures, OverallWinRateTakesTheScaleColour) {
    struct Case {
        std::optional<double> win_rate;
        std::string value;
        Colour colour;
    };
    // The text rounds to one decimal, but the colour follows the unrounded rate: 46 and 45.99 both
    // read 46.0%, yet 45.99 lies below the step at 46 and takes the lower colour. A missing rate
    // gives a dash in the plain text colour.
    const Case cases[] = {
        {49.5, "49.5%", rgb(0xfb923c)},     {52.26, "52.3%", rgb(0x4ade80)},
        {65, "65.0%", rgb(0x9333ea)},       {54, "54.0%", rgb(0x15803d)},
        {46, "46.0%", rgb(0xfb923c)},       {45.99, "46.0%", rgb(0xf87171)},
        {std::nullopt, "—", rgb(0xeef2f6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MatchmakingAnalysis analysis;
        analysis.baseWinRate = c.win_rate;
        const std::vector<StatCard> figures = headline_figures(&analysis);
        // Stops the test here if there are no cards, because the lines below index the first one.
        ASSERT_FALSE(figures.empty());
        EXPECT_EQ(figures[0].caption, "Overall WR");
        EXPECT_EQ(figures[0].value, c.value);
        EXPECT_EQ(figures[0].colour, c.colour);
    }
    // Before any analysis: the dash alone.
    const std::vector<StatCard> none = headline_figures(nullptr);
    // A null analysis still yields one card, so the row is not empty before the first answer; the
    // other cards are left out.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].value, "—");
}

TEST(HeadlineFigures, BattlesAnalysedInCompactForm) {
    struct Case {
        std::int64_t battles;
        std::string text;
    };
    // Counts below 10,000 keep all their digits with a comma. From there on the value is shortened
    // to one decimal, and a zero decimal is dropped: 12345 becomes 12.3K, 10000 becomes 10K.
    for (const Case& c : {Case{12345, "12.3K"}, Case{1500000, "1.5M"}, Case{9999, "9,999"},
                          Case{10000, "10K"}, Case{0, "0"}}) {
        SCOPED_TRACE(c.battles);
        MatchmakingAnalysis analysis;
        analysis.totalBattles = c.battles;
        // Stays empty if no card has the caption, and the comparison below then fails. Searching
        // by caption keeps this test independent of the card order.
        std::optional<std::string> battles;
        for (const StatCard& figure : headline_figures(&analysis))
            if (figure.caption == "Battles analysed") battles = figure.value;
        EXPECT_EQ(battles, c.text);
    }
}

TEST(HeadlineFigures, BestWindowTakesTheLaterOfEqualBucketsAndSkipsIncompleteOnes) {
    struct Case {
        const char* name;
        std::vector<TimeOfDayBucket> rows;
        std::optional<std::string> best;
    };
    // The chosen rate is shown as a whole percent, 53.6 as 54%. The 70 with an empty label is the
    // highest number in its case, so it would win if incomplete buckets were not skipped.
    const Case cases[] = {
        {"highest",
         {mm_time_bucket("Morning", 51), mm_time_bucket("Evening", 53.6),
          mm_time_bucket("Night", 49)},
         "Evening · 54%"},
        {"later of equals",
         {mm_time_bucket("Morning", 53), mm_time_bucket("Evening", 53)},
         "Evening · 53%"},
        // An empty label and a missing win rate take no part.
        {"incomplete",
         {mm_time_bucket("Morning", 50), mm_time_bucket("", 70),
          mm_time_bucket("Night", std::nullopt)},
         "Morning · 50%"},
        {"none complete", {mm_time_bucket("", 70)}, std::nullopt},
        {"no rows", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(best_window_text(win_rate_points(c.rows)), c.best);
        MatchmakingAnalysis analysis;
        analysis.timeOfDay = c.rows;
        const std::vector<StatCard> figures = headline_figures(&analysis);
        // Two cards are there for any analysis; the best window adds a third, and only when a
        // complete bucket exists.
        EXPECT_EQ(figures.size(), c.best ? 3u : 2u);
        if (c.best) {
            // When present, the best window comes last in the row.
            EXPECT_EQ(figures.back().caption, "Best window");
        }
    }
}

TEST(LargestFrequency, NeverBelowOneAndSkipsRowsWithoutANumber) {
    EXPECT_DOUBLE_EQ(
        largest_frequency(std::vector{mm_class_bucket("BB", 20), mm_class_bucket("DD", 40),
                                      mm_class_bucket("CA", 35)}),
        40.0);
    // Both values lie under one, so the scale stays at 1: a frequency of 0.9 then fills 90% of a
    // track instead of all of it.
    EXPECT_DOUBLE_EQ(
        largest_frequency(std::vector{mm_class_bucket("BB", 0.4), mm_class_bucket("DD", 0.9)}),
        1.0);
    EXPECT_DOUBLE_EQ(largest_frequency(std::vector{mm_class_bucket("BB", std::nullopt),
                                                   mm_class_bucket("DD", 12)}),
                     12.0);
    // With no rows at all the result is still 1, so it can serve as a divisor without a check for
    // zero.
    EXPECT_DOUBLE_EQ(largest_frequency({}), 1.0);
}

// The labels of a plan's points, for comparing row lists.
std::vector<std::string> mm_labels_of(const std::vector<WinRatePoint>& points) {
    // The labels are copied into strings, so the list can be compared with literals and does not
    // depend on the points afterwards.
    std::vector<std::string> labels;
    for (const WinRatePoint& point : points)
        labels.emplace_back(point.label);
    return labels;
}

TEST(MatchmakingPlan, CardsAndScopedSourceFollowThePresenceRules) {
    MatchmakingAnswer full;
    // The analysis is optional: emplace makes it present, and the opponent classes are then filled
    // in on it. The class distribution and the skill groups sit beside it in the answer, not
    // inside it.
    full.analysis.emplace().opponentShipClasses = {mm_class_bucket("DD", 30)};
    full.class_distribution = {mm_distribution("DD")};
    full.skill_variance = {mm_skill("Even", 55)};
    MatchmakingAnswer own_without_classes;
    // Present but empty, which the plan has to tell apart from an answer that has no analysis.
    own_without_classes.analysis.emplace();
    own_without_classes.skill_variance = {mm_skill("Even", 55)};
    MatchmakingAnswer no_skill_rate = full;
    // The group stays in the list but has no rate to plot, so the plan is expected to give no
    // skill rows for it.
    no_skill_rate.skill_variance = {mm_skill("Even", std::nullopt)};

    ServerWideAnswer server;
    server.class_distribution = {mm_distribution("BB")};
    server.skill_variance = {mm_skill("Mixed", 49)};
    server.sample_count = 100;
    ServerWideAnswer no_server;
    // Skill groups without a class distribution: the cases below expect this not to count as
    // server data.
    no_server.skill_variance = {mm_skill("Mixed", 49)};

    using Labels = std::vector<std::string>;
    struct Case {
        const char* name;
        // Null stands for an answer that is not there. The cases point at the answers above, so
        // those must outlive the table.
        const MatchmakingAnswer* analysis;
        const ServerWideAnswer* server;
        bool scope;
        bool server_data;
        bool server_scope;
        bool class_card;
        // Compared by address, so the plan has to point into the chosen answer and not hold a
        // copy. It follows that a plan must not outlive the answers it was made from.
        const std::vector<ClassDistribution>* class_rows;
        Labels skill_rows;
    };
    // Choosing the server scope has an effect only when there is server data; otherwise
    // server_scope comes back false and the player's own rows are used. In the own scope, server
    // data never replaces missing own rows: the class card is still shown, but with null rows.
    // With neither source the card goes away.
    const Case cases[] = {
        {"own scope, both sources",
         &full,
         &server,
         false,
         true,
         false,
         true,
         &full.class_distribution,
         {"Even"}},
        {"server scope, both sources",
         &full,
         &server,
         true,
         true,
         true,
         true,
         &server.class_distribution,
         {"Mixed"}},
        {"server scope without server rows",
         &full,
         &no_server,
         true,
         false,
         false,
         true,
         &full.class_distribution,
         {"Even"}},
        {"server scope without an answer",
         &full,
         nullptr,
         true,
         false,
         false,
         true,
         &full.class_distribution,
         {"Even"}},
        {"own scope, no own rows, server data",
         &own_without_classes,
         &server,
         false,
         true,
         false,
         true,
         nullptr,
         {"Even"}},
        {"no skill win rate",
         &no_skill_rate,
         nullptr,
         false,
         false,
         false,
         true,
         &no_skill_rate.class_distribution,
         {}},
        {"no analysis, server scope",
         nullptr,
         &server,
         true,
         true,
         true,
         true,
         &server.class_distribution,
         {"Mixed"}},
        {"no analysis, own scope", nullptr, &server, false, true, false, true, nullptr, {}},
        {"no analysis, no server", nullptr, nullptr, false, false, false, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchmakingPlan plan = plan_matchmaking_view(c.analysis, c.server, c.scope, false);
        EXPECT_EQ(plan.server_data, c.server_data);
        EXPECT_EQ(plan.server_scope, c.server_scope);
        EXPECT_EQ(plan.show_class_distribution, c.class_card);
        EXPECT_EQ(plan.class_rows, c.class_rows);
        EXPECT_EQ(mm_labels_of(plan.skill_rows), c.skill_rows);
    }
    const MatchmakingPlan plan = plan_matchmaking_view(&own_without_classes, nullptr, false, false);
    // An analysis without opponent classes gives a null pointer, not a pointer to an empty list,
    // so code using the plan has to test for null.
    EXPECT_EQ(plan.opponent_rows, nullptr);
    EXPECT_TRUE(plan.time_rows.empty());
    EXPECT_TRUE(plan.population_rows.empty());
    // The only opponent row has a frequency of 30, so that is the scale the plan hands on.
    EXPECT_DOUBLE_EQ(plan_matchmaking_view(&full, nullptr, false, false).largest_frequency, 30.0);
}

// --- Win-rate charts ------------------------------------------------------------------------

TEST(WinRateChartRows, EveryMaximumBrightMissingRatesAsZero) {
    const Colour bright = rgb(0x7cf8c5);
    const Colour dim = premultiplied(56, 112, 89, 199);
    // Two rows share the maximum of 53 and both are bright. The row without a rate keeps its place
    // as a bar of height 0, and the empty label is kept too, so bars and rows match one to one.
    const std::vector<WinRatePoint> rows = {
        {"Night", 53}, {"Morning", std::nullopt}, {"Afternoon", 53}, {"", 50}};
    const std::vector<ChartBar> bars = win_rate_chart_rows(rows);
    ASSERT_EQ(bars.size(), 4u);
    const std::vector<std::string> labels = {"Night", "Morning", "Afternoon", ""};
    const std::vector<double> values = {53, 0, 53, 50};
    const std::vector<Colour> colours = {bright, dim, bright, dim};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i].label, labels[i]);
        EXPECT_DOUBLE_EQ(bars[i].value, values[i]);
        EXPECT_EQ(bars[i].colour, colours[i]);
    }
    EXPECT_TRUE(win_rate_chart_rows({}).empty());
    // When no row has a rate there are no bars at all, instead of a row of zeros.
    const std::vector<WinRatePoint> no_rates = {{"Night", std::nullopt}, {"", std::nullopt}};
    EXPECT_TRUE(win_rate_chart_rows(no_rates).empty());
}

TEST(WinRateChartRows, SkillChartDropsTheOverallLineOnlyForServerData) {
    // The label rounds to one decimal, like the headline figure. Without an overall rate there is
    // no marker.
    EXPECT_EQ(overall_marker(52.26)->label, "overall 52.3%");
    EXPECT_FALSE(overall_marker(std::nullopt));
    struct Case {
        bool scope;
        bool data;
        bool marker;
    };
    // All four combinations of scope and data. The line goes only when the server scope is chosen
    // and has data, which is when the chart shows the server's groups; a chosen scope without data
    // falls back to the player's own groups and keeps the line.
    for (const Case c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, true},
                         Case{true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.scope << c.data);
        const auto marker = skill_chart_marker(50.0, c.scope, c.data);
        EXPECT_EQ(marker.has_value(), c.marker);
    }
}

// --- Class frequency table ------------------------------------------------------------------

TEST(ClassFrequencyRow, TextsAndColoursOfEachCell) {
    struct Case {
        OpponentClassBucket row;
        std::string code;
        Colour colour;
        std::string frequency;
        std::string faced;
        std::string win_rate;
        Colour win_rate_colour;
    };
    const Colour muted = rgb(0x7e8c9a);
    // The code is shown as it came, but its colour ignores case: dd gets the colour that DD has in
    // the table test below. A missing frequency reads 0.0%, a missing win rate reads as a dash,
    // and an empty code takes the muted colour.
    const Case cases[] = {
        {mm_class_bucket("BB", 12.46, 12345, 54.2), "BB", rgb(0xd2a070), "12.5%", "12.3K", "54.2%",
         rgb(0x15803d)},
        {mm_class_bucket("dd", 0.4, 1000000, 51.0), "dd", rgb(0x6fbfa2), "0.4%", "1M", "51.0%",
         rgb(0xfacc15)},
        {mm_class_bucket("CA", std::nullopt, 12, 51.0), "CA", rgb(0x78b0d0), "0.0%", "12", "51.0%",
         rgb(0xfacc15)},
        {mm_class_bucket("", 0), "", muted, "0.0%", "0", "—", muted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ClassFrequencyRow row = class_frequency_row(c.row);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(row.colour, c.colour);
        EXPECT_EQ(row.frequency_text, c.frequency);
        EXPECT_EQ(row.faced, c.faced);
        EXPECT_EQ(row.win_rate, c.win_rate);
        EXPECT_EQ(row.win_rate_colour, c.win_rate_colour);
    }
    // The fill: the class colour with every channel × 0.75.
    EXPECT_EQ(frequency_fill(rgb(0xd2a070)), premultiplied(158, 120, 84, 191));
}

TEST(FrequencyBar, TrackLeavesRoomForTheTextAndFillsByTheScale) {
    struct Case {
        float cell;
        double frequency;
        double largest;
        float track;
        float fill;
    };
    // The track is the cell less 64 points, 264 - 64 = 200, but only for cells wider than 72, so
    // the shortest tracks start just above 8 points: 73 gives 9. The fill is track × frequency /
    // largest, held between 0 and the track: 200 × 0.4 / 1 = 80, while 200 × 0.1 / 40 = 0.5 is
    // under one point and becomes 0.
    const Case cases[] = {
        {264, 20, 40, 200, 100},  // half of the scale fills half the track
        {264, 40, 40, 200, 200},  // the largest fills it all
        {264, 0.4, 1, 200, 80},   // fractions are not scaled to percent
        {264, 90, 40, 200, 200},  // held to the track
        {264, 0, 40, 200, 0},     // empty track only
        {264, -5, 40, 200, 0},    //
        {264, 0.1, 40, 200, 0},   // under one point: no fill
        {72, 30, 40, 0, 0},       // 72 points or less: no track
        {73, 40, 40, 9, 9},       //
        {20, 40, 40, 0, 0},       //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cell << " " << c.frequency << "/" << c.largest);
        const FrequencyBar bar = frequency_bar(c.cell, c.frequency, c.largest);
        EXPECT_FLOAT_EQ(bar.track, c.track);
        EXPECT_FLOAT_EQ(bar.fill, c.fill);
    }
}

// --- Class distribution ---------------------------------------------------------------------

TEST(DistributionSegments, WidthsLabelsAndPlacesByShare) {
    // A 200-point bar and pcts summing to 100: each percent is two points.
    const std::vector<ClassCountBucket> buckets = {{3, 0, 26, 51},
                                                   {4, 0, 31, 66},
                                                   {5, 0, 12.5, std::nullopt},
                                                   {6, 0, 1.25, 40},
                                                   {0, 0, 29.25, std::nullopt}};
    // Each segment gives up 2 points of its share as a gap. The first has 26% of 200 = 52, so it
    // is 50 wide and the next starts at 52; that one has 62 and is 60 wide, which puts the third
    // at 114.
    const std::vector<DistributionSegment> s = distribution_segments(buckets, "DD", 200.0f);
    ASSERT_EQ(s.size(), 5u);
    struct Expect {
        float x;
        float width;
        const char* label;
        Colour tier;
    };
    const Expect expected[] = {
        {0.0f, 50.0f, "3×", rgb(0xfacc15)},         // 50 points: the count only
        {52.0f, 60.0f, "4×   31%", rgb(0x9333ea)},  // from 60: the share too
        {114.0f, 23.0f, "", rgb(0x7e8c9a)},         // under 24: no text
        {139.0f, 0.5f, "", rgb(0xf87171)},          // under 1: not drawn, still takes its share
        {141.5f, 56.5f, "0×", rgb(0x7e8c9a)},       // no win rate: the muted tier
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        // Positions are sums of floating-point shares, so they are compared with a small
        // tolerance.
        EXPECT_NEAR(s[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(s[i].width, expected[i].width, 1e-3f);
        EXPECT_EQ(s[i].label, expected[i].label);
        EXPECT_EQ(s[i].tier, expected[i].tier);
    }
    // The win rate part is left out when the bucket has no rate.
    EXPECT_EQ(s[0].hover, "3 DD per match · 26% of matches · 51% win rate");
    // 12.5 reads as 12%: in this text the half goes to the even whole number.
    EXPECT_EQ(s[2].hover, "5 DD per match · 12% of matches");

    // Shares summing to 0.8 count against a total of 1: they fill 80 % of the bar.
    const std::vector<ClassCountBucket> fractions = {{1, 0, 0.5, std::nullopt},
                                                     {2, 0, 0.3, std::nullopt}};
    const std::vector<DistributionSegment> f = distribution_segments(fractions, "CV", 100.0f);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[1].x, 50.0f, 1e-3f);
    // The second segment starts at 50 and is 30 - 2 = 28 wide; adding its gap back gives 80.
    EXPECT_NEAR(f[1].x + f[1].width + 2.0f, 80.0f, 1e-3f);

    EXPECT_TRUE(distribution_segments({}, "CV", 100.0f).empty());
    // From 300 points the bar gets 178, leaving 122 for the rest of the row. Taking 122 from 100
    // would be negative, and the bar is held at 40 instead.
    EXPECT_FLOAT_EQ(distribution_bar_width(300.0f), 178.0f);
    EXPECT_FLOAT_EQ(distribution_bar_width(100.0f), 40.0f);
}

TEST(ServerChipText, CountInCompactFormOnlyAboveZero) {
    struct Case {
        std::int64_t count;
        std::string text;
    };
    // The unit is chosen before rounding, so 999999 becomes 1000K and not 1M. Zero and negative
    // counts leave the bare label, the same as a null answer.
    const Case cases[] = {
        {14820, "Server-wide · 14.8K"},
        {10000, "Server-wide · 10K"},
        {999999, "Server-wide · 1000K"},
        {1500000, "Server-wide · 1.5M"},
        {9999, "Server-wide · 9,999"},
        {0, "Server-wide"},
        {-5, "Server-wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ServerWideAnswer answer;
        answer.sample_count = c.count;
        EXPECT_EQ(server_chip_text(&answer), c.text);
    }
    EXPECT_EQ(server_chip_text(nullptr), "Server-wide");
}

TEST(ToggleChipLook, FirstMatchingStateWins) {
    struct Case {
        bool selected;
        bool enabled;
        bool hovered;
        ToggleChipLook look;
    };
    const ToggleChipLook selected{rgb(0xe23d4d), rgb(0xe23d4d), 1.0f, rgb(0xfff1f2)};
    const ToggleChipLook disabled{premultiplied(0x0e, 0x13, 0x1a, 115),
                                  premultiplied(0x10, 0x16, 0x1e, 153), 1.0f, rgb(0x7e8c9a)};
    const ToggleChipLook hovered{premultiplied(0x2d, 0x0c, 0x0f, 51), rgb(0xe23d4d), 1.5f,
                                 rgb(0xeef2f6)};
    const ToggleChipLook normal{rgb(0x1e2a3a), rgb(0x1b2532), 1.0f, rgb(0xeef2f6)};
    // The order of precedence is selected, disabled, hovered, normal. The first case is selected
    // while also disabled and hovered, and the second is hovered while disabled, so each would
    // fail if a later state won.
    const Case cases[] = {
        {true, false, true, selected},
        {false, false, true, disabled},
        {false, true, true, hovered},
        {false, true, false, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selected << c.enabled << c.hovered);
        const ToggleChipLook look = toggle_chip_look(c.selected, c.enabled, c.hovered);
        // Comparing field by field shows which part of the look differs.
        EXPECT_EQ(look.fill, c.look.fill);
        EXPECT_EQ(look.border, c.look.border);
        EXPECT_EQ(look.border_width, c.look.border_width);
        EXPECT_EQ(look.text, c.look.text);
    }
}

// --- Drawing ----------------------------------------------------------------------------------

// The tab drawn headless by the central panel, its answers stored as the window stores them.
struct MatchmakingViewTest : ::testing::Test {
    tidebell::testing::TempSettings settings;  // the error log of answers that do not decode
    // The height gives the cards room below one another, and the width of 1100 leads to the
    // 1060-point panel that the column test counts on.
    HeadlessImGui gui{1100, 2600};
    PaintRecorder recorder;
    RecordingWindow window;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    AppState state;
    bool demo = false;

    // The central panel draws whatever view the state names, so without this the tests would look
    // at another tab.
    MatchmakingViewTest() { state.nav.view = AppView::Matchmaking; }

    // The answers as the window's update stores them (none for a null value).
    void store(const json& analysis, const json& server = json()) {
        // Both answers are reset first, so a test that stores several times in a row does not see
        // the one before.
        state.clan.matchmaking = {};
        state.clan.mm_global = {};
        // The raw JSON goes through the decoder here, so these tests cover bad input as well as
        // drawing. A null value skips the step and leaves the answer in its initial state.
        if (!analysis.is_null())
            store_answer(state.clan.matchmaking, analysis, decode_matchmaking_analysis);
        if (!server.is_null()) store_answer(state.clan.mm_global, server, decode_mm_global);
    }
    std::function<void()> body() {
        // The inputs are built anew in every frame, so a change to demo or state between frames
        // takes effect in the next one. They hold pointers to members of the fixture, which
        // outlives the frames.
        return [this] {
            const ImGuiViewport* viewport = ImGui::GetMainViewport();
            CentralPanelInputs inputs{demo, [] {}};
            inputs.window = &window;
            inputs.commands = &commands;
            draw_central_panel(Rect::from_size(viewport->Pos, viewport->Size), state, inputs);
        };
    }
    // Several frames by default, since ImGui lays out some things from sizes measured in the frame
    // before.
    void frames(int count = 3) {
        gui.frames(count, [&] {
            // Cleared inside the frame, so after several frames the records still show the last
            // one only.
            recorder.clear();
            body()();
        });
    }
    void click(const std::string& id) {
        // Draws once so that the recorder knows the widget's rectangle in the current state.
        frames(1);
        const auto rect = recorder.widget_rect(id);
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run.
        ASSERT_TRUE(rect) << id;
        gui.click(rect->centre().x, rect->centre().y, [&] {
            recorder.clear();
            body()();
        });
    }
    bool shows(std::string_view text) const { return recorder.find_text(text) != nullptr; }
};

TEST_F(MatchmakingViewTest, EveryStateDrawsWithoutAToolkitAssertion) {
    const json demo_answers_json = demo_answers();
    struct Case {
        const char* name;
        json analysis;
        std::optional<json> server;
        bool scope;
        bool demo;
        std::vector<std::string_view> texts;
    };
    // A case without a server value stores none. The sample case uses the same analysis as the
    // demo case and differs in the demo flag, which is what brings the notice up. The error case
    // expects a message of the view's own in place of the raw error text.
    const Case cases[] = {
        {"demo",
         demo_answers_json["analysis"],
         demo_answers_json["server_wide"],
         false,
         true,
         {"Overall WR", "WIN RATE BY TIME OF DAY", "OPPONENT SHIP CLASSES",
          "CLASS DISTRIBUTION PER MATCH", "Your matches", "Server-wide · 14.8K"}},
        {"server scope",
         demo_answers_json["analysis"],
         demo_answers_json["server_wide"],
         true,
         true,
         {"WIN RATE BY TEAM SKILL SPREAD", "Even", "Polarised"}},
        {"sample", demo_answers_json["analysis"], std::nullopt, false, false, {kSampleNotice}},
        {"empty", json(), std::nullopt, false, false, {"—", "Not enough decided battles yet."}},
        {"loading", {{"loading", true}}, std::nullopt, false, false, {"Loading…"}},
        {"error",
         {{"error", "No player detected — sign in with Wargaming or start a battle"}},
         std::nullopt,
         false,
         false,
         {"Matchmaking analysis", "Sign in with Wargaming"}},
        // A key of another type counts as missing; an answer that is not an analysis at all
        // shows why, where a failure shows its text.
        {"odd key", {{"timeOfDay", "evening"}}, std::nullopt, false, false, {"—"}},
        {"undecodable",
         json::array({"evening"}),
         std::nullopt,
         false,
         false,
         {"Matchmaking analysis",
          "Couldn't load the analysis: invalid type: sequence, expected a map"}},
    };
    // All cases share one fixture, so the answers, the scope and the demo flag are set again for
    // each of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.analysis, c.server.value_or(json()));
        state.nav.mm_server_wide = c.scope;
        demo = c.demo;
        // Drawing has to get through several frames, not just the first, because some layout
        // depends on the frame before.
        EXPECT_NO_THROW(frames());
        for (std::string_view text : c.texts)
            EXPECT_TRUE(shows(text)) << text;
        // Checked in both directions: the notice must appear for the sample case and be absent
        // from all others. The string_view makes this a comparison of text, not of pointers.
        EXPECT_EQ(shows(kSampleNotice), std::string_view(c.name) == "sample");
    }
}

TEST_F(MatchmakingViewTest, FiguresShareTheRowInEqualColumns) {
    MatchmakingAnalysis analysis;
    analysis.baseWinRate = 51;
    // The complete time bucket is what brings the third card; without it the row would split into
    // two columns.
    analysis.timeOfDay = {mm_time_bucket("Night", 51)};
    // Turned into JSON and decoded again, so the test takes the same way in as a real answer.
    store(matchmaking_analysis_json(analysis));
    frames();
    const PaintRecord* overall = recorder.find_text("Overall WR");
    const PaintRecord* battles = recorder.find_text("Battles analysed");
    const PaintRecord* best = recorder.find_text("Best window");
    ASSERT_TRUE(overall && battles && best);
    // Three columns: each card starts a third of the way further across the 1060-point panel.
    EXPECT_NEAR(battles->rect.left() - overall->rect.left(), 1060.0f / 3.0f, 12.0f);
    // A third of 1060 is about 353.3; the tolerance of 12 leaves room for the gaps between the
    // cards.
    EXPECT_NEAR(best->rect.left() - battles->rect.left(), 1060.0f / 3.0f, 12.0f);
}

TEST_F(MatchmakingViewTest, CardsFollowInTheirOrder) {
    const json answers = demo_answers();
    store(answers["analysis"], answers["server_wide"]);
    frames();
    // Starts above any position on the screen, so the first caption always passes. Comparing tops
    // checks the order on screen, not the order of drawing.
    float previous = -1.0f;
    for (std::string_view caption :
         {"Overall WR", "WIN RATE BY TIME OF DAY", "WIN RATE BY SERVER POPULATION",
          "OPPONENT SHIP CLASSES", "CLASS DISTRIBUTION PER MATCH",
          "WIN RATE BY TEAM SKILL SPREAD"}) {
        const PaintRecord* text = recorder.find_text(caption);
        ASSERT_NE(text, nullptr) << caption;
        EXPECT_GT(text->rect.top(), previous) << caption;
        previous = text->rect.top();
    }
}

TEST_F(MatchmakingViewTest, ScopeChipsSwitchOnlyWhenEnabled) {
    const json answers = demo_answers();
    store(answers["analysis"], answers["server_wide"]);
    // The chip is found by its visible text, count included, so this id changes with the sample
    // count in the stored answer.
    click("Server-wide · 14.8K");
    EXPECT_TRUE(state.nav.mm_server_wide);
    click("Your matches");
    EXPECT_FALSE(state.nav.mm_server_wide);

    // Without server data the server-wide chip is disabled: a click changes nothing, and the
    // pointer over it shows why.
    store(answers["analysis"], json{{"sampleCount", 0},
                                    {"classDistribution", json::array()},
                                    {"skillVariance", json::array()}});
    // With a sample count of 0 the text, and so the id, is the bare label.
    click("Server-wide");
    EXPECT_FALSE(state.nav.mm_server_wide);
    // The click leaves the pointer on the chip, so the hover text is in the last frame it drew.
    EXPECT_TRUE(shows("No server-wide data yet — fills as agent users contribute."));
}

TEST_F(MatchmakingViewTest, OpponentTableKeepsTheAnswerOrderAndScalesBars) {
    MatchmakingAnalysis analysis;
    // The frequencies already fall from row to row, and the third row has 0 so that one track
    // stays empty.
    analysis.opponentShipClasses = {mm_class_bucket("BB", 40, 12345, 52),
                                    mm_class_bucket("DD", 20, 10, 49), mm_class_bucket("CA", 0)};
    store(matchmaking_analysis_json(analysis));
    frames();
    const PaintRecord* bb = recorder.find_text("BB");
    const PaintRecord* dd = recorder.find_text("DD");
    const PaintRecord* ca = recorder.find_text("CA");
    ASSERT_TRUE(bb && dd && ca);
    EXPECT_LT(bb->rect.top(), dd->rect.top());
    EXPECT_LT(dd->rect.top(), ca->rect.top());
    EXPECT_TRUE(shows("12.3K"));
    std::vector<PaintRecord> tracks;
    std::vector<PaintRecord> fills;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::FilledRect)) {
        // Tracks and fills are told apart by colour alone: one shared track colour, and the fill
        // colours of BB and DD.
        if (r.colour == rgb(0x1b2532)) tracks.push_back(r);
        if (r.colour == frequency_fill(rgb(0xd2a070)) || r.colour == frequency_fill(rgb(0x6fbfa2)))
            fills.push_back(r);
    }
    ASSERT_EQ(tracks.size(), 3u);
    ASSERT_EQ(fills.size(), 2u);  // the 0 % row shows its empty track only
    // The largest frequency, 40, sets the scale: BB at 40 fills its whole track and DD at 20 fills
    // half.
    EXPECT_FLOAT_EQ(fills[0].rect.width(), tracks[0].rect.width());
    EXPECT_NEAR(fills[1].rect.width(), tracks[1].rect.width() / 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(tracks[0].rect.height(), 7.0f);
}

TEST_F(MatchmakingViewTest, SegmentsShowTheirHoverText) {
    const json answers = demo_answers();
    store(answers["analysis"], answers["server_wide"]);
    state.nav.mm_server_wide = true;
    // One frame is needed before the segment's rectangle can be looked up.
    frames(1);
    const auto rect = recorder.widget_rect("CV segment 2");
    ASSERT_TRUE(rect);
    // Moving the pointer has no effect on the frame already drawn; the hover text is looked for
    // after two more.
    ImGui::GetIO().MousePos = rect->centre();
    frames(2);
    EXPECT_TRUE(shows("2 CV per match · 78% of matches · 50% win rate"));
}

// A server-wide answer that does not decode disables the server-wide chip as no data does, but
// its hover text says why instead of claiming there is no data yet.
TEST_F(MatchmakingViewTest, TheServerWideChipSaysWhyItHasNoData) {
    const json analysis = demo_answers()["analysis"];
    // The first answer is a valid map with an empty list, so it decodes but holds no data. The
    // second is a list where a map is expected, so decoding fails and the reason becomes the hover
    // text.
    for (const auto& [server, hover] :
         {std::pair{json{{"classDistribution", json::array()}}, std::string(kNoServerWideData)},
          std::pair{json::array(), std::string("Couldn't load the server-wide figures: invalid "
                                               "type: sequence, expected a map")}}) {
        SCOPED_TRACE(server.dump());
        store(analysis, server);
        frames(1);
        // Neither answer gives a sample count, so in both cases the chip is found under the bare
        // label.
        const auto chip = recorder.widget_rect("Server-wide");
        ASSERT_TRUE(chip);
        ImGui::GetIO().MousePos = chip->centre();
        frames(2);
        EXPECT_TRUE(shows(hover));
    }
}

}  // namespace
}  // namespace tidebell::ui
