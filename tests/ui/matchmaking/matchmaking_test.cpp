#include "ui/matchmaking/matchmaking.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr std::string_view kSampleNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";
constexpr std::string_view kEstimatedNotice =
    "Estimated baseline — sign in with Wargaming for your real win-rate and stats.";

// The demo answers the analysis probe wrote: the matchmaking analysis and the server-wide sample.
json demo_answers() {
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/matchmaking_demo.json");
    return json::parse(in);
}

// --- Reading and the view's decisions ---------------------------------------------------------

TEST(MatchmakingNotice, SampleBeatsEstimateAndDemoShowsNeither) {
    struct Case {
        const char* answer;
        bool demo;
        std::optional<std::string_view> notice;
    };
    const Case cases[] = {
        {R"({"mock": true, "baselineReal": false})", false, kSampleNotice},
        {R"({"mock": true, "baselineReal": false})", true, std::nullopt},
        {R"({"baselineReal": false})", false, kEstimatedNotice},
        {R"({"mock": "true", "baselineReal": false})", false, kEstimatedNotice},
        {R"({"baselineReal": "false"})", false, std::nullopt},
        {R"({"baselineReal": 0})", false, std::nullopt},
        {R"({"baselineReal": true})", false, std::nullopt},
        {R"({})", false, std::nullopt},
        {R"(null)", false, std::nullopt},
        {R"([{"mock": true}])", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.demo ? " demo" : ""));
        EXPECT_EQ(matchmaking_notice(json::parse(c.answer), c.demo), c.notice);
    }
}

TEST(HeadlineFigures, OverallWinRateReadsOnlyNumbersAndTakesTheScaleColour) {
    struct Case {
        json answer;
        std::string value;
        Colour colour;
    };
    const Case cases[] = {
        {{{"winRate", "55"}, {"baseWinRate", 49.5}}, "49.5%", rgb(0xfb923c)},
        {{{"winRate", 52.26}, {"baseWinRate", 40}}, "52.3%", rgb(0x4ade80)},
        {{{"winRate", 65}}, "65.0%", rgb(0x9333ea)},
        {{{"winRate", 54}}, "54.0%", rgb(0x15803d)},
        {{{"winRate", 46}}, "46.0%", rgb(0xfb923c)},
        {{{"winRate", 45.99}}, "46.0%", rgb(0xf87171)},
        {{{"winRate", nullptr}}, "—", rgb(0xeef2f6)},
        {json(), "—", rgb(0xeef2f6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        const std::vector<StatCard> figures = headline_figures(c.answer);
        ASSERT_FALSE(figures.empty());
        EXPECT_EQ(figures[0].caption, "Overall WR");
        EXPECT_EQ(figures[0].value, c.value);
        EXPECT_EQ(figures[0].colour, c.colour);
    }
}

TEST(HeadlineFigures, BattlesAnalysedOnlyWithANumberInCompactForm) {
    struct Case {
        json answer;
        std::optional<std::string> battles;
    };
    const Case cases[] = {
        {{{"totalBattles", 12345}}, "12.3K"},
        {{{"totalBattles", 1500000}}, "1.5M"},
        {{{"totalBattles", 9999}}, "9,999"},
        {{{"totalBattles", 10000}}, "10K"},
        {{{"sampleBattles", 300}}, "300"},
        {{{"totalBattles", "12345"}, {"sampleBattles", 300}}, "300"},
        {{{"totalBattles", "12345"}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        const std::vector<StatCard> figures = headline_figures(c.answer);
        std::optional<std::string> battles;
        for (const StatCard& figure : figures)
            if (figure.caption == "Battles analysed") battles = figure.value;
        EXPECT_EQ(battles, c.battles);
    }
}

TEST(HeadlineFigures, BestWindowTakesTheLaterOfEqualBucketsAndSkipsIncompleteOnes) {
    struct Case {
        const char* answer;
        std::optional<std::string> best;
    };
    const Case cases[] = {
        {R"({"timeOfDay": [{"label": "Morning", "winRate": 51}, {"label": "Evening",
             "winRate": 53.6}, {"label": "Night", "winRate": 49}]})",
         "Evening · 54%"},
        {R"({"timeOfDay": [{"label": "Morning", "winRate": 53}, {"label": "Evening",
             "win_rate": 53}]})",
         "Evening · 53%"},
        // An empty label, a text win rate and a non-object take no part.
        {R"({"timeOfDay": [{"label": "Morning", "winRate": 50}, {"label": "", "winRate": 70},
             {"label": "Night", "winRate": "71"}, 72]})",
         "Morning · 50%"},
        {R"({"timeOfDay": [{"label": "", "winRate": 70}]})", std::nullopt},
        // An empty first key falls through to the alternate.
        {R"({"timeOfDay": [], "winRateByTimeOfDay": [{"label": "Night", "winRate": 47}]})",
         "Night · 47%"},
        {R"({"timeOfDay": {"label": "Night", "winRate": 47}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const json answer = json::parse(c.answer);
        EXPECT_EQ(best_window_text(mm_rows(answer, "timeOfDay", "winRateByTimeOfDay")), c.best);
        const std::vector<StatCard> figures = headline_figures(answer);
        EXPECT_EQ(figures.size(), c.best ? 2u : 1u);
        if (c.best) {
            EXPECT_EQ(figures.back().caption, "Best window");
        }
    }
}

TEST(LargestFrequency, NeverBelowOneAndSkipsRowsWithoutANumber) {
    struct Case {
        const char* rows;
        double largest;
    };
    const Case cases[] = {
        {R"([{"frequencyPct": 20}, {"frequencyPct": 40}, {"frequency": 35}])", 40.0},
        {R"([{"frequencyPct": 0.4}, {"frequency": 0.9}])", 1.0},
        {R"([{"frequencyPct": "80", "frequency": 12}, 90, {"battles": 99}])", 12.0},
        {R"([])", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const json rows = json::parse(c.rows);
        EXPECT_DOUBLE_EQ(largest_frequency(&rows), c.largest);
    }
    EXPECT_DOUBLE_EQ(largest_frequency(nullptr), 1.0);
}

// Both absent, or both present with equal rows.
bool same_rows(const json* actual, const json* expected) {
    if (actual == nullptr || expected == nullptr) return actual == expected;
    return *actual == *expected;
}

TEST(MatchmakingPlan, CardsAndScopedSourceFollowThePresenceRules) {
    const json own_classes = json::array({{{"class", "DD"}, {"avg", 2.1}}});
    const json own_skill = json::array({{{"label", "Even"}, {"winRate", 55}}});
    const json server_skill = json::array({{{"label", "Mixed"}, {"winRate", 49}}});
    const json server = {{"class_distribution", json::array({{{"class", "BB"}}})},
                         {"skillVariance", server_skill},
                         {"sampleCount", 100}};
    const json no_server = {{"classDistribution", json::array()}, {"skillVariance", server_skill}};
    const json full = {{"classDistribution", own_classes},
                       {"skill_variance", own_skill},
                       {"opponentShipClasses", json::array({{{"frequencyPct", 30}}})}};
    const json own_without_classes = {{"skillVariance", own_skill}};
    const json no_numeric_skill = {
        {"classDistribution", own_classes},
        {"skillVariance", json::array({{{"label", "Even"}, {"winRate", "55"}}, 7})}};

    struct Case {
        const char* name;
        const json& analysis;
        const json* server;
        bool scope;
        bool server_data;
        bool server_scope;
        bool class_card;
        const json* class_rows;
        const json* skill_rows;
    };
    const json* none = nullptr;
    const Case cases[] = {
        {"own scope, both sources", full, &server, false, true, false, true, &own_classes,
         &own_skill},
        {"server scope, both sources", full, &server, true, true, true, true,
         &server["class_distribution"], &server["skillVariance"]},
        {"server scope without server rows", full, &no_server, true, false, false, true,
         &own_classes, &own_skill},
        {"server scope without an answer", full, nullptr, true, false, false, true, &own_classes,
         &own_skill},
        {"own scope, no own rows, server data", own_without_classes, &server, false, true, false,
         true, none, &own_skill},
        {"no numeric skill rate", no_numeric_skill, nullptr, false, false, false, true,
         &own_classes, none},
        {"null answer, server scope", json(), &server, true, true, true, true,
         &server["class_distribution"], &server["skillVariance"]},
        {"null answer, own scope", json(), &server, false, true, false, true, none, none},
        {"null answer, no server", json(), nullptr, false, false, false, false, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchmakingPlan plan = plan_matchmaking_view(c.analysis, c.server, c.scope, false);
        EXPECT_EQ(plan.server_data, c.server_data);
        EXPECT_EQ(plan.server_scope, c.server_scope);
        EXPECT_EQ(plan.show_class_distribution, c.class_card);
        EXPECT_TRUE(same_rows(plan.class_rows, c.class_rows));
        EXPECT_TRUE(same_rows(plan.skill_rows, c.skill_rows));
    }
    const MatchmakingPlan plan = plan_matchmaking_view(own_without_classes, nullptr, false, false);
    EXPECT_EQ(plan.opponent_rows, nullptr);
    EXPECT_EQ(plan.time_rows, nullptr);
    EXPECT_EQ(plan.population_rows, nullptr);
    EXPECT_DOUBLE_EQ(plan_matchmaking_view(full, nullptr, false, false).largest_frequency, 30.0);
}

// --- Win-rate charts ------------------------------------------------------------------------

TEST(WinRateChartRows, EveryMaximumBrightMissingRatesAsZero) {
    const Colour bright = rgb(0x7cf8c5);
    const Colour dim = premultiplied(56, 112, 89, 199);
    const json rows = json::parse(R"([{"label": "Night", "winRate": 53}, {"label": "Morning"},
        {"label": "Afternoon", "winRate": "60", "win_rate": 53}, {"winRate": 50}, 5])");
    const std::vector<ChartBar> bars = win_rate_chart_rows(&rows);
    ASSERT_EQ(bars.size(), 5u);
    const std::vector<std::string> labels = {"Night", "Morning", "Afternoon", "", ""};
    const std::vector<double> values = {53, 0, 53, 50, 0};
    const std::vector<Colour> colours = {bright, dim, bright, dim, dim};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i].label, labels[i]);
        EXPECT_DOUBLE_EQ(bars[i].value, values[i]);
        EXPECT_EQ(bars[i].colour, colours[i]);
    }
    for (const char* empty : {R"([])", R"([{"label": "Night"}, {"winRate": "50"}, 3])"}) {
        const json list = json::parse(empty);
        EXPECT_TRUE(win_rate_chart_rows(&list).empty()) << empty;
    }
    EXPECT_TRUE(win_rate_chart_rows(nullptr).empty());
}

TEST(WinRateChartRows, SkillChartDropsTheOverallLineOnlyForServerData) {
    EXPECT_EQ(overall_marker(52.26)->label, "overall 52.3%");
    EXPECT_FALSE(overall_marker(std::nullopt));
    struct Case {
        bool scope;
        bool data;
        bool marker;
    };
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
        json row;
        std::string code;
        Colour colour;
        std::string frequency;
        std::string faced;
        std::string win_rate;
        Colour win_rate_colour;
    };
    const Colour muted = rgb(0x7e8c9a);
    const Case cases[] = {
        {{{"shipClass", "BB"}, {"frequencyPct", 12.46}, {"battles", 12345}, {"winRate", 54.2}},
         "BB",
         rgb(0xd2a070),
         "12.5%",
         "12.3K",
         "54.2%",
         rgb(0x15803d)},
        {{{"shipClass", "dd"}, {"frequency", 0.4}, {"battles", 1000000}, {"win_rate", 51.0}},
         "dd",
         rgb(0x6fbfa2),
         "0.4%",
         "1M",
         "51.0%",
         rgb(0xfacc15)},
        {{{"shipClass", "CA"}, {"battles", "12"}, {"winRate", "51"}, {"win_rate", 51.0}},
         "CA",
         rgb(0x78b0d0),
         "0.0%",
         "—",
         "51.0%",
         rgb(0xfacc15)},
        {{{"frequencyPct", 0}}, "", muted, "0.0%", "—", "—", muted},
        {json(7), "", muted, "0.0%", "—", "—", muted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.dump());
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
    const json buckets = json::parse(R"([
        {"n": 3, "pct": 26, "winRate": 51},
        {"n": 4, "pct": 31, "win_rate": 66},
        {"n": 5, "pct": 12.5},
        {"n": 6, "pct": 1.25, "winRate": 40},
        {"n": 7.5, "pct": 29.25, "winRate": "50"}])");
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
        {141.5f, 56.5f, "0×", rgb(0x7e8c9a)},       // a fraction reads 0; a text rate is none
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(s[i].width, expected[i].width, 1e-3f);
        EXPECT_EQ(s[i].label, expected[i].label);
        EXPECT_EQ(s[i].tier, expected[i].tier);
    }
    EXPECT_EQ(s[0].hover, "3 DD per match · 26% of matches · 51% win rate");
    EXPECT_EQ(s[2].hover, "5 DD per match · 12% of matches");

    // Shares summing to 0.8 count against a total of 1: they fill 80 % of the bar.
    const json fractions = json::parse(R"([{"n": 1, "pct": 0.5}, {"n": 2, "pct": 0.3}])");
    const std::vector<DistributionSegment> f = distribution_segments(fractions, "CV", 100.0f);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[1].x, 50.0f, 1e-3f);
    EXPECT_NEAR(f[1].x + f[1].width + 2.0f, 80.0f, 1e-3f);

    EXPECT_TRUE(distribution_segments(json::array(), "CV", 100.0f).empty());
    EXPECT_TRUE(distribution_segments(json("x"), "CV", 100.0f).empty());
    EXPECT_FLOAT_EQ(distribution_bar_width(300.0f), 178.0f);
    EXPECT_FLOAT_EQ(distribution_bar_width(100.0f), 40.0f);
}

TEST(ServerChipText, CountInCompactFormOnlyAboveZero) {
    struct Case {
        json answer;
        std::string text;
    };
    const Case cases[] = {
        {{{"sampleCount", 14820}}, "Server-wide · 14.8K"},
        {{{"sampleCount", 10000}}, "Server-wide · 10K"},
        {{{"sampleCount", 999999}}, "Server-wide · 1000K"},
        {{{"sampleCount", 1500000}}, "Server-wide · 1.5M"},
        {{{"sampleCount", 9999}}, "Server-wide · 9,999"},
        {{{"sampleCount", 0}}, "Server-wide"},
        {{{"sampleCount", -5}}, "Server-wide"},
        {{{"sampleCount", 12.5}}, "Server-wide"},
        {{{"sampleCount", "14820"}}, "Server-wide"},
        {json::object(), "Server-wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        EXPECT_EQ(server_chip_text(&c.answer), c.text);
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
    const Case cases[] = {
        {true, false, true, selected},
        {false, false, true, disabled},
        {false, true, true, hovered},
        {false, true, false, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selected << c.enabled << c.hovered);
        const ToggleChipLook look = toggle_chip_look(c.selected, c.enabled, c.hovered);
        EXPECT_EQ(look.fill, c.look.fill);
        EXPECT_EQ(look.border, c.look.border);
        EXPECT_EQ(look.border_width, c.look.border_width);
        EXPECT_EQ(look.text, c.look.text);
    }
}

// --- Drawing ----------------------------------------------------------------------------------

// The view drawn headless in a full-window scroll area, as the central panel draws it.
struct MatchmakingViewTest : ::testing::Test {
    HeadlessImGui gui{1100, 2600};
    PaintRecorder recorder;
    RecordingWindow window;
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppState state;
    json analysis;
    bool demo = false;

    std::function<void()> body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("view", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            show_matchmaking_view(state, *api, demo, analysis, window);
            ImGui::End();
        };
    }
    void frames(int count = 3) {
        gui.frames(count, [&] {
            recorder.clear();
            body()();
        });
    }
    void click(const std::string& id) {
        frames(1);
        const auto rect = recorder.widget_rect(id);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis = c.analysis;
        state.clan.mm_global = c.server;
        state.nav.mm_server_wide = c.scope;
        demo = c.demo;
        EXPECT_NO_THROW(frames());
        for (std::string_view text : c.texts)
            EXPECT_TRUE(shows(text)) << text;
        EXPECT_EQ(shows(kSampleNotice), std::string_view(c.name) == "sample");
    }
}

TEST_F(MatchmakingViewTest, FiguresShareTheRowInEqualColumns) {
    analysis = json::parse(R"({"winRate": 51, "timeOfDay": [{"label": "Night", "winRate": 51}]})");
    frames();
    const PaintRecord* overall = recorder.find_text("Overall WR");
    const PaintRecord* best = recorder.find_text("Best window");
    ASSERT_TRUE(overall && best);
    EXPECT_EQ(recorder.find_text("Battles analysed"), nullptr);
    // Two columns: the second card starts about half way across the 1100-point window.
    EXPECT_NEAR(best->rect.left() - overall->rect.left(), 550.0f, 12.0f);
}

TEST_F(MatchmakingViewTest, CardsFollowInTheirOrder) {
    const json answers = demo_answers();
    analysis = answers["analysis"];
    state.clan.mm_global = answers["server_wide"];
    frames();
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
    analysis = answers["analysis"];
    state.clan.mm_global = answers["server_wide"];
    click("Server-wide · 14.8K");
    EXPECT_TRUE(state.nav.mm_server_wide);
    click("Your matches");
    EXPECT_FALSE(state.nav.mm_server_wide);

    // Without server data the server-wide chip is disabled: a click changes nothing, and the
    // pointer over it shows why.
    state.clan.mm_global = json{{"sampleCount", 0}};
    click("Server-wide");
    EXPECT_FALSE(state.nav.mm_server_wide);
    EXPECT_TRUE(shows("No server-wide data yet — fills as agent users contribute."));
}

TEST_F(MatchmakingViewTest, OpponentTableKeepsTheAnswerOrderAndScalesBars) {
    analysis = json::parse(R"({"opponentShipClasses": [
        {"shipClass": "BB", "frequencyPct": 40, "battles": 12345, "winRate": 52},
        {"shipClass": "DD", "frequencyPct": 20, "battles": 10, "winRate": 49},
        {"shipClass": "CA", "frequencyPct": 0}]})");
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
        if (r.colour == rgb(0x1b2532)) tracks.push_back(r);
        if (r.colour == frequency_fill(rgb(0xd2a070)) || r.colour == frequency_fill(rgb(0x6fbfa2)))
            fills.push_back(r);
    }
    ASSERT_EQ(tracks.size(), 3u);
    ASSERT_EQ(fills.size(), 2u);  // the 0 % row shows its empty track only
    EXPECT_FLOAT_EQ(fills[0].rect.width(), tracks[0].rect.width());
    EXPECT_NEAR(fills[1].rect.width(), tracks[1].rect.width() / 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(tracks[0].rect.height(), 7.0f);
}

TEST_F(MatchmakingViewTest, SegmentsShowTheirHoverText) {
    const json answers = demo_answers();
    analysis = answers["analysis"];
    state.clan.mm_global = answers["server_wide"];
    state.nav.mm_server_wide = true;
    frames(1);
    const auto rect = recorder.widget_rect("CV segment 2");
    ASSERT_TRUE(rect);
    ImGui::GetIO().MousePos = rect->centre();
    frames(2);
    EXPECT_TRUE(shows("2 CV per match · 78% of matches · 50% win rate"));
}

}  // namespace
}  // namespace tidebell::ui
