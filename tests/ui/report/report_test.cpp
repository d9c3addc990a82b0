#include "ui/report/report.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

const json kEntry = {{"file", "a.wowsreplay"}, {"mode", "Random Battle"}, {"map_name", "Ocean"}};

json intel(bool has_results, std::string file = "a.wowsreplay") {
    return {{"available", true},
            {"intel", true},
            {"file", std::move(file)},
            {"has_results", has_results}};
}

// --- Page state ---------------------------------------------------------------------------------

TEST(ChooseReportPage, FiveStatesInOrder) {
    const json ready = {{"ready", true}};
    const json waiting = {{"loading", true}, {"kind", "replay_pr"}};
    const struct {
        const char* what;
        json report;
        json ratings;
        double now;
        bool skipped;
        ReportPage expected;
    } cases[] = {
        {"loading",
         {{"loading", true}, {"file", "a.wowsreplay"}},
         ready,
         1,
         false,
         ReportPage::Reading},
        {"gate before 8 s", intel(false), waiting, 7.99, false, ReportPage::Gate},
        {"gate after 8 s", intel(false), waiting, 8.0, false, ReportPage::Scouting},
        {"show now", intel(true), waiting, 1, true, ReportPage::Results},
        {"ratings ready", intel(true), ready, 0.5, false, ReportPage::Results},
        {"ratings not an object", intel(false), json(), 1, false, ReportPage::Gate},
        {"another file", intel(true, "b.wowsreplay"), ready, 1, false, ReportPage::HeaderOnly},
        {"intel false",
         {{"available", true}, {"intel", false}},
         ready,
         1,
         false,
         ReportPage::HeaderOnly},
        {"error",
         {{"available", true}, {"error", "Replay not found"}},
         ready,
         1,
         false,
         ReportPage::HeaderOnly},
        {"none yet", json(), ready, 1, false, ReportPage::HeaderOnly},
        {"results with patch hint",
         json{{"intel", true},
              {"file", "a.wowsreplay"},
              {"has_results", true},
              {"patch_hint", true}},
         ready, 1, false, ReportPage::Results},
    };
    for (const auto& c : cases) {
        AppState state;
        state.report.report_key = "a.wowsreplay";  // the gate started at 0
        state.report.report_gate_skipped = c.skipped;
        EXPECT_EQ(choose_report_page(c.report, kEntry, c.ratings, c.now, state), c.expected)
            << c.what;
    }
}

TEST(ChooseReportPage, AnotherBattleRestartsTheGateAndForgetsShowNow) {
    AppState state;
    const json waiting = {{"loading", true}};
    EXPECT_EQ(choose_report_page(intel(false), kEntry, waiting, 100.0, state), ReportPage::Gate);
    EXPECT_EQ(state.report.report_key, "a.wowsreplay");
    EXPECT_EQ(state.report.report_first_seen, 100.0);
    state.report.report_gate_skipped = true;
    EXPECT_EQ(choose_report_page(intel(false), kEntry, waiting, 101.0, state),
              ReportPage::Scouting);

    const json other = {{"file", "b.wowsreplay"}};
    EXPECT_EQ(choose_report_page(intel(false, "b.wowsreplay"), other, waiting, 102.0, state),
              ReportPage::Gate);
    EXPECT_FALSE(state.report.report_gate_skipped);
    // Coming back restarts the wait, so the gate holds again.
    EXPECT_EQ(choose_report_page(intel(false), kEntry, waiting, 109.5, state), ReportPage::Gate);
    EXPECT_EQ(choose_report_page(intel(false), kEntry, waiting, 117.5, state),
              ReportPage::Scouting);
    // A header-only frame (no report yet) leaves the gate fields alone.
    EXPECT_EQ(choose_report_page(json(), other, waiting, 118.0, state), ReportPage::HeaderOnly);
    EXPECT_EQ(state.report.report_key, "a.wowsreplay");
}

// --- Side summary -----------------------------------------------------------------------------

PlayerRow rated(std::optional<double> pr, std::optional<double> account_pr,
                std::optional<double> wr = std::nullopt, std::optional<double> damage = {}) {
    PlayerRow row;
    row.stats = PlayerStats{};
    row.stats->pr = pr;
    row.stats->account_pr = account_pr;
    row.stats->ship_wr = wr;
    row.stats->avg_damage = damage;
    return row;
}

TEST(SideStatsSummary, LeavesOutBotsTestShipsAndRowsWithoutStatistics) {
    std::vector<PlayerRow> rows = {rated(1000, 2000, 50, 40000),
                                   rated(2000, std::nullopt, 60),
                                   rated(-5, 0, std::nullopt, 20000),
                                   rated(9999, 9999),
                                   rated(9999, 9999),
                                   PlayerRow{}};
    rows[3].is_bot = true;
    rows[4].ship_is_test = true;
    const json summary = side_stats_summary(rows);
    EXPECT_EQ(summary["players_with_stats"], 3);
    EXPECT_DOUBLE_EQ(summary["avg_ship_pr"].get<double>(), 1500.0);
    EXPECT_DOUBLE_EQ(summary["avg_account_pr"].get<double>(), 2000.0);
    EXPECT_DOUBLE_EQ(summary["avg_ship_wr"].get<double>(), 55.0);
    EXPECT_TRUE(summary["avg_account_wr"].is_null());
    EXPECT_DOUBLE_EQ(summary["avg_damage"].get<double>(), 30000.0);

    const json empty = side_stats_summary({});
    EXPECT_EQ(empty, (json{{"avg_ship_pr", nullptr},
                           {"avg_account_pr", nullptr},
                           {"avg_ship_wr", nullptr},
                           {"avg_account_wr", nullptr},
                           {"avg_damage", nullptr},
                           {"players_with_stats", 0}}));
    // Means that overflow are written as null.
    const json huge = side_stats_summary({rated(1, 1, 1.0e308, 1), rated(1, 1, 1.0e308, 1)});
    EXPECT_TRUE(huge["avg_ship_wr"].is_null());
}

// --- Rosters ----------------------------------------------------------------------------------

TEST(ScoutingRosters, RatingsMergeUnderRealNamesBeforeStreamerMasking) {
    const json report = {{"allies", json::array({{{"name", "Me"}, {"is_self", true}},
                                                 {{"name", "Friend"}, {"clan_tag", "X"}}})},
                         {"enemies", json::array({{{"name", "Foe"}}})}};
    const json ratings = {{"ready", true},
                          {"by_name", {{"Friend", {{"pr", 1700.0}}}, {"Foe", {{"pr", 900.0}}}}}};
    const auto [allies, enemies] = scouting_rosters(report, ratings, true);
    ASSERT_EQ(allies.size(), 2u);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(allies[0].name, "Me");
    EXPECT_NE(allies[1].name, "Friend");
    EXPECT_EQ(allies[1].clan_tag, "");
    ASSERT_TRUE(allies[1].stats);
    EXPECT_EQ(allies[1].stats->pr, 1700.0);
    ASSERT_TRUE(enemies[0].stats);
    EXPECT_NE(enemies[0].name, "Foe");

    // A side that cannot be read is empty; the other stays.
    const auto [none, foes] =
        scouting_rosters(json{{"allies", "x"}, {"enemies", report["enemies"]}}, json(), false);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(foes[0].name, "Foe");
}

// --- The page ---------------------------------------------------------------------------------

struct ReportPageTest : ::testing::Test {
    HeadlessImGui gui{1600, 1000};
    RecordingWindow window;
    AppState state;
    PaintRecorder recorder;
    json report;
    json entry = kEntry;

    void frame() {
        testing::in_window([&] { show_report(report, entry, state, "", window); });
    }
    void draw(int count = 1) {
        recorder.clear();
        gui.frames(count, [this] { frame(); });
    }
};

TEST_F(ReportPageTest, ShowNowIsTakenInTheFrameOfTheClick) {
    report = intel(false);
    state.report.replay_pr = json{{"loading", true}};
    draw(2);
    EXPECT_TRUE(recorder.find_text("Loading player ratings…"));
    EXPECT_EQ(window.repaint_delays().back(), 0.12);
    const auto button = recorder.widget_rect("Show now");
    ASSERT_TRUE(button);
    gui.click(button->centre().x, button->centre().y, [this] { frame(); });
    EXPECT_TRUE(state.report.report_gate_skipped);
    draw();
    EXPECT_FALSE(recorder.find_text("Loading player ratings…"));
    EXPECT_TRUE(recorder.find_text("Scouting report"));
    EXPECT_TRUE(recorder.find_text("Loading career stats…")) << "no row is rated yet";
}

TEST_F(ReportPageTest, EveryStateDrawsWithoutAssertions) {
    const json rows = json::array({{{"name", "Me"}, {"is_self", true}, {"ship_class", "DD"}},
                                   {{"name", ":Bot:"}, {"is_bot", true}, {"ship_is_test", true}}});
    state.report.replay_pr = json{{"ready", true}, {"by_name", {{"Me", {{"pr", 1600.0}}}}}};
    const json scouting = json{
        {"available", true},  {"intel", true},  {"file", "a.wowsreplay"},  {"has_results", false},
        {"patch_hint", true}, {"allies", rows}, {"enemies", json::array()}};
    entry["allies"] = rows;
    for (const json& r : {json(), json{{"loading", true}}, intel(false, "b"), scouting}) {
        report = r;
        EXPECT_NO_THROW(draw(3)) << r.dump();
    }
    EXPECT_TRUE(recorder.find_text("Team strength"));
    EXPECT_TRUE(recorder.find_text("Scouting report"));

    report = json();
    draw();
    EXPECT_TRUE(recorder.find_text("ALLIES"));
    EXPECT_TRUE(recorder.find_text("1 players · 2 ships"));
}

}  // namespace
}  // namespace tidebell::ui
