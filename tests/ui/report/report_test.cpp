/*
 * Checks which page a report gets (reading, gate, scouting, results or header only), how scouting
 * rows and side averages are built, and how the finished page draws. The page choice is tested as
 * a function of report, file, ratings, time and gate. The drawing tests store JSON answers in an
 * AppState, run frames and read the recorder. The gate lives between frames, so its key, start
 * time and skip flag have to be written back whenever a choice returns a reset.
 */
#include "ui/report/report.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/report_rows.hpp"
#include "ui/status/history_list.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr std::string_view kEntryFile = "a.wowsreplay";

// The default file equals kEntryFile. A report for a different file is not used for the entry, so
// a case that wants one passes its own name.
ReplayReport intel(bool has_results, std::string file = "a.wowsreplay") {
    ReplayReport report;
    report.kind = ReplayReportKind::Report;
    report.intel = true;
    report.file = std::move(file);
    report.has_results = has_results;
    return report;
}

// Leaves intel and the results at their defaults, so the kind is what sets these cases apart.
ReplayReport of_kind(ReplayReportKind kind) {
    ReplayReport report;
    report.kind = kind;
    report.file = "a.wowsreplay";
    return report;
}

// Not ready here means still loading, the state in which the gate waits.
ReplayRatings ratings_ready(bool ready) {
    ReplayRatings ratings;
    ratings.ready = ready;
    ratings.loading = !ready;
    return ratings;
}

// --- Page state ---------------------------------------------------------------------------------

TEST(ChooseReportPage, FiveStatesInOrder) {
    const ReplayRatings ready = ratings_ready(true);
    const ReplayRatings waiting = ratings_ready(false);
    // The file matches and there are results, but without the intel flag the report doesn't count
    // as read for this entry.
    ReplayReport not_read = intel(true);
    not_read.intel = false;
    ReplayReport with_hint = intel(true);
    with_hint.patch_hint = true;
    // The gate opens at exactly 8 seconds: 7.99 still waits and 8.0 doesn't. Ready ratings or a
    // skip open it sooner. A report that is for another file, failed or absent gives the
    // header-only page even though the ratings are ready.
    const struct {
        const char* what;
        ReplayReport report;
        ReplayRatings ratings;
        double now;
        bool skipped;
        ReportPage expected;
    } cases[] = {
        {"loading", of_kind(ReplayReportKind::Loading), ready, 1, false, ReportPage::Reading},
        {"gate before 8 s", intel(false), waiting, 7.99, false, ReportPage::Gate},
        {"gate after 8 s", intel(false), waiting, 8.0, false, ReportPage::Scouting},
        {"show now", intel(true), waiting, 1, true, ReportPage::Results},
        {"ratings ready", intel(true), ready, 0.5, false, ReportPage::Results},
        {"no ratings yet", intel(false), ReplayRatings{}, 1, false, ReportPage::Gate},
        {"another file", intel(true, "b.wowsreplay"), ready, 1, false, ReportPage::HeaderOnly},
        {"intel false", of_kind(ReplayReportKind::NoIntel), ready, 1, false,
         ReportPage::HeaderOnly},
        {"not read for the entry", not_read, ready, 1, false, ReportPage::HeaderOnly},
        {"error", of_kind(ReplayReportKind::Failed), ready, 1, false, ReportPage::HeaderOnly},
        {"none yet", ReplayReport{}, ready, 1, false, ReportPage::HeaderOnly},
        {"results with patch hint", with_hint, ready, 1, false, ReportPage::Results},
    };
    for (const auto& c : cases) {
        // The key is already the entry's file, so no case may ask for a reset, and with a start at
        // 0 the time passed in equals the time waited.
        const ReportGate gate{"a.wowsreplay", 0.0, c.skipped};  // the gate started at 0
        const ReportPageChoice choice =
            choose_report_page(c.report, kEntryFile, c.ratings, c.now, gate);
        EXPECT_EQ(choice.page, c.expected) << c.what;
        EXPECT_FALSE(choice.gate_reset) << c.what;
    }
}

TEST(ChooseReportPage, AnotherBattleRestartsTheGateAndForgetsShowNow) {
    ReportGate gate;
    const ReplayRatings waiting = ratings_ready(false);
    // The gate as the page keeps it: each reset the choice returns is taken.
    const auto choose = [&](const ReplayReport& report, std::string_view file, double now) {
        ReportPageChoice choice = choose_report_page(report, file, waiting, now, gate);
        if (choice.gate_reset) gate = *choice.gate_reset;
        return choice.page;
    };
    // The gate starts with no key, so the first call counts as a new battle and starts the wait at
    // 100.
    EXPECT_EQ(choose(intel(false), kEntryFile, 100.0), ReportPage::Gate);
    EXPECT_EQ(gate.key, "a.wowsreplay");
    EXPECT_EQ(gate.first_seen, 100.0);
    // Only one second has passed at 101, so it is the skip that opens the gate.
    gate.skipped = true;
    EXPECT_EQ(choose(intel(false), kEntryFile, 101.0), ReportPage::Scouting);

    // The other file starts a new wait at 102 and drops the skip, which was meant for the first
    // battle only.
    EXPECT_EQ(choose(intel(false, "b.wowsreplay"), "b.wowsreplay", 102.0), ReportPage::Gate);
    EXPECT_FALSE(gate.skipped);
    // Coming back restarts the wait, so the gate holds again.
    EXPECT_EQ(choose(intel(false), kEntryFile, 109.5), ReportPage::Gate);
    // The wait runs from the return at 109.5, and 117.5 - 109.5 = 8. Had the old start of 100 been
    // kept, the gate would already have been open at 109.5.
    EXPECT_EQ(choose(intel(false), kEntryFile, 117.5), ReportPage::Scouting);
    // A header-only frame (no report yet) leaves the gate alone.
    const ReportPageChoice header_only =
        choose_report_page(ReplayReport{}, "b.wowsreplay", waiting, 118.0, gate);
    EXPECT_EQ(header_only.page, ReportPage::HeaderOnly);
    EXPECT_FALSE(header_only.gate_reset);
    // The entry is now b, yet the key is still a: a header-only choice starts no wait, so b gets
    // its full 8 seconds once its report arrives.
    EXPECT_EQ(gate.key, "a.wowsreplay");
}

// --- Side summary -----------------------------------------------------------------------------

PlayerRow rated(std::optional<double> pr, std::optional<double> account_pr,
                std::optional<double> wr = std::nullopt, std::optional<double> damage = {}) {
    PlayerRow row;
    // The statistics exist even if each value in them is empty, so such a row counts as a player
    // with statistics and is merely left out of the averages it has no value for.
    row.stats = PlayerStats{};
    row.stats->pr = pr;
    row.stats->account_pr = account_pr;
    row.stats->ship_wr = wr;
    row.stats->avg_damage = damage;
    return row;
}

TEST(SideStatsSummary, LeavesOutBotsTestShipsAndRowsWithoutStatistics) {
    // Each average uses only the rows that have a usable value for it. Ship rating: (1000 + 2000)
    // / 2 = 1500, as -5 is dropped. Account rating: 2000 alone, as 0 is dropped. Win rate: (50 +
    // 60) / 2 = 55. Damage: (40000 + 20000) / 2 = 30000. The third row still counts as a player
    // although both its ratings are dropped.
    std::vector<PlayerRow> rows = {rated(1000, 2000, 50, 40000),
                                   rated(2000, std::nullopt, 60),
                                   rated(-5, 0, std::nullopt, 20000),
                                   rated(9999, 9999),
                                   rated(9999, 9999),
                                   PlayerRow{}};
    rows[3].is_bot = true;
    rows[4].ship_is_test = true;
    const SideSummary summary = side_stats_summary(rows);
    EXPECT_EQ(summary.players_with_stats, 3);
    EXPECT_DOUBLE_EQ(*summary.avg_ship_pr, 1500.0);
    EXPECT_DOUBLE_EQ(*summary.avg_account_pr, 2000.0);
    EXPECT_DOUBLE_EQ(*summary.avg_ship_wr, 55.0);
    // No row has an account win rate, so the average is empty and not 0.
    EXPECT_FALSE(summary.avg_account_wr);
    EXPECT_DOUBLE_EQ(*summary.avg_damage, 30000.0);

    EXPECT_EQ(side_stats_summary({}), SideSummary{});
    // Means that overflow are none.
    const SideSummary huge = side_stats_summary({rated(1, 1, 1.0e308, 1), rated(1, 1, 1.0e308, 1)});
    EXPECT_FALSE(huge.avg_ship_wr);
}

// --- Rosters ----------------------------------------------------------------------------------

ResultRow result_named(std::string name, std::string clan_tag = "", bool self = false) {
    // Fills only the player's part of the row; the battle result stays at its defaults.
    ResultRow row;
    row.player.name = std::move(name);
    row.player.clan_tag = std::move(clan_tag);
    row.player.is_self = self;
    return row;
}

TEST(ScoutingRosters, RatingsMergeUnderRealNamesBeforeStreamerMasking) {
    ReplayReport report = intel(false);
    report.allies = {result_named("Me", "", true), result_named("Friend", "X")};
    report.enemies = {result_named("Foe")};
    ReplayRatings ratings = ratings_ready(true);
    ratings.by_name["Friend"].pr = 1700.0;
    ratings.by_name["Foe"].pr = 900.0;
    // The ratings have to be merged first, since a masked name would no longer match the keys
    // "Friend" and "Foe". The own name is kept, while for the others both the name and the clan
    // tag go.
    const ScoutingRows rows = scouting_rows(report, ratings, true, RatingMetric::Pr);
    const std::vector<PlayerRow>& allies = rows.allies;
    const std::vector<PlayerRow>& enemies = rows.enemies;
    ASSERT_EQ(allies.size(), 2u);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(allies[0].name, "Me");
    EXPECT_NE(allies[1].name, "Friend");
    EXPECT_EQ(allies[1].clan_tag, "");
    ASSERT_TRUE(allies[1].stats);
    EXPECT_EQ(allies[1].stats->pr, 1700.0);
    ASSERT_TRUE(enemies[0].stats);
    EXPECT_NE(enemies[0].name, "Foe");
    // The own row has no rating, so Friend is the only ally with statistics.
    EXPECT_EQ(rows.ally_summary.players_with_stats, 1);
    EXPECT_EQ(rows.enemy_summary.avg_ship_pr, 900.0);

    // Without streamer mode the names stay.
    EXPECT_EQ(scouting_rows(report, ratings, false, RatingMetric::Pr).enemies[0].name, "Foe");
}

// --- The page ---------------------------------------------------------------------------------

json intel_answer(bool has_results, std::string file = "a.wowsreplay") {
    // The JSON counterpart of intel(). It has no rosters, so a test that needs rows writes its own
    // answer.
    return {{"available", true},
            {"intel", true},
            {"file", std::move(file)},
            {"has_results", has_results}};
}

// Tests change report, entry and state between draws. The state lasts for the whole test, so the
// gate and the stored answers carry over from one draw to the next.
struct ReportPageTest : ::testing::Test {
    HeadlessImGui gui{1600, 1000};
    RecordingWindow window;
    AppState state;
    PaintRecorder recorder;
    json report;
    json entry = {{"file", "a.wowsreplay"}, {"mode", "Random Battle"}, {"map_name", "Ocean"}};

    void frame() {
        // The report is stored again in every frame, so assigning a new value to it is enough for
        // the next draw to show it.
        store_report_answer(state.report, state.report.battle_intel, report, decode_replay_report);
        // The entry is decoded as the only battle of a history list, the form in which the page
        // receives it. If that fails, an empty report is shown.
        const ReplayReport shown =
            decode_history_entry(json{{"battles", {entry}}}, 0).value.value_or(ReplayReport{});
        testing::in_window([&] { show_report(shown, state, "", window); });
    }
    // The records are cleared once, before the first frame, so with a higher count they hold the
    // texts of all those frames and not just the last.
    void draw(int count = 1) {
        recorder.clear();
        gui.frames(count, [this] { frame(); });
    }
};

TEST_F(ReportPageTest, ShowNowIsTakenInTheFrameOfTheClick) {
    report = intel_answer(false);
    // Ratings that are still loading keep the gate closed, so the button is there to be clicked.
    store_report_answer(state.report, state.report.replay_pr, json{{"loading", true}},
                        decode_replay_ratings);
    draw(2);
    EXPECT_TRUE(recorder.find_text("Loading player ratings…"));
    // While it waits the page asks for another frame in 0.12 seconds; without that the gate could
    // not open on time when no input arrives.
    EXPECT_EQ(window.repaint_delays().back(), 0.12);
    const auto button = recorder.widget_rect("Show now");
    ASSERT_TRUE(button);
    gui.click(button->centre().x, button->centre().y, [this] { frame(); });
    // The click is stored in the state, so the next frame passes the gate although the ratings are
    // still loading.
    EXPECT_TRUE(state.report.report_gate_skipped);
    draw();
    EXPECT_FALSE(recorder.find_text("Loading player ratings…"));
    EXPECT_TRUE(recorder.find_text("Scouting report"));
    EXPECT_TRUE(recorder.find_text("Loading career stats…")) << "no row is rated yet";
}

TEST_F(ReportPageTest, EveryStateDrawsWithoutAssertions) {
    const json rows = json::array({{{"name", "Me"}, {"is_self", true}, {"ship_class", "DD"}},
                                   {{"name", ":Bot:"}, {"is_bot", true}, {"ship_is_test", true}}});
    store_report_answer(state.report, state.report.replay_pr,
                        json{{"ready", true}, {"by_name", {{"Me", {{"pr", 1600.0}}}}}},
                        decode_replay_ratings);
    // No results and a patch hint, with ratings already ready: this goes straight to the scouting
    // page.
    const json scouting = json{
        {"available", true},  {"intel", true},  {"file", "a.wowsreplay"},  {"has_results", false},
        {"patch_hint", true}, {"allies", rows}, {"enemies", json::array()}};
    // The roster of the header-only page comes from the entry, not from the report.
    entry["allies"] = rows;
    // Null, loading, a report for another file, and a scouting report. That one comes last on
    // purpose of the checks below, because each draw clears the records of the one before.
    for (const json& r : {json(), json{{"loading", true}}, intel_answer(false, "b"), scouting}) {
        report = r;
        EXPECT_NO_THROW(draw(3)) << r.dump();
    }
    EXPECT_TRUE(recorder.find_text("Team strength"));
    EXPECT_TRUE(recorder.find_text("Scouting report"));

    // Without a report the page falls back to the entry's header. The bot is a ship but no player,
    // and the wording has no singular form.
    report = json();
    draw();
    EXPECT_TRUE(recorder.find_text("ALLIES"));
    EXPECT_TRUE(recorder.find_text("1 players · 2 ships"));
}

TEST_F(ReportPageTest, ADamagedReplaySaysSoOverItsHeaderRoster) {
    report = json{{"available", true},
                  {"error", "Replay data is truncated or corrupt (stream ends early)"}};
    // Joins the texts painted in the note's colour with spaces, so the comparison doesn't depend
    // on where the note is wrapped. Any other text in that colour would end up in it too.
    const auto note_text = [this] {
        std::string text;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            if (r.colour == rgb(0xd6b05c)) text += (text.empty() ? "" : " ") + r.text;
        return text;
    };
    draw(2);
    EXPECT_EQ(note_text(), "");  // not yet known damaged: the general note
    // Whether a file is damaged is looked up by the entry's file name, apart from the report
    // itself, which supplies only the error text in brackets.
    store_report_answer(state.report, state.report.player_lookups,
                        json{{"a.wowsreplay", "damaged"}}, decode_replay_outcomes);
    // This has to be a single frame: two would put the note into the joined text twice.
    draw();
    EXPECT_EQ(note_text(),
              "This replay file is damaged and could not be read in full (Replay data is "
              "truncated or corrupt (stream ends early)). The roster below comes from its header; "
              "damage, kills and the outcome are lost with the rest of the file.");
}

TEST_F(ReportPageTest, AReportWithoutResultsNamesTheOutcomeTheListShows) {
    // Replays of 0.9.10 to 0.11.7 carry no results the report can read, but the list reads
    // their outcome: the report's header says the same.
    store_report_answer(state.report, state.report.replay_pr, json{{"ready", true}},
                        decode_replay_ratings);
    report = json{{"available", true},    {"intel", true},           {"file", "a.wowsreplay"},
                  {"has_results", false}, {"allies", json::array()}, {"enemies", json::array()}};
    draw(2);
    EXPECT_TRUE(recorder.find_text("Scouting report"));
    EXPECT_FALSE(recorder.find_text("·  VICTORY"));
    // The outcome is stored under the entry's file name while the report stays the same, so the
    // text that appears now can come only from this lookup.
    store_report_answer(state.report, state.report.player_lookups,
                        json{{"a.wowsreplay", "victory"}}, decode_replay_outcomes);
    draw(2);
    const PaintRecord* outcome = recorder.find_text("·  VICTORY");
    ASSERT_TRUE(outcome);
    // A victory has the same colour here as in the damage section.
    EXPECT_EQ(outcome->colour, rgb(0x5cb892));
}

// The scouting rows keep their texts between frames: a change of the rating metric alone (the
// records unchanged) must bring the badges of the new metric.
TEST_F(ReportPageTest, TheRatingMetricReachesTheKeptBadges) {
    const json rows = json::array({{{"name", "Me"}, {"is_self", true}, {"ship_class", "DD"}}});
    // Both values are given so that each metric has its own text: 1600 for the rating and 55.5%
    // for the win rate.
    store_report_answer(
        state.report, state.report.replay_pr,
        json{{"ready", true}, {"by_name", {{"Me", {{"pr", 1600.0}, {"ship_wr", 55.5}}}}}},
        decode_replay_ratings);
    entry["allies"] = rows;
    // Stored once here, and the page is drawn without the fixture's frame(), which would store the
    // report again each time. Otherwise the kept texts could be rebuilt because of the new record
    // and the test would prove nothing.
    store_report_answer(state.report, state.report.battle_intel,
                        json{{"available", true},
                             {"intel", true},
                             {"file", "a.wowsreplay"},
                             {"has_results", false},
                             {"allies", rows},
                             {"enemies", json::array()}},
                        decode_replay_report);
    const ReplayReport shown =
        decode_history_entry(json{{"battles", {entry}}}, 0).value.value_or(ReplayReport{});
    const auto badge_texts = [&] {
        std::vector<std::string> out;
        // Badges are recognised by their exact font size, so a change of that size must be
        // repeated here.
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            if (r.size == 14.08f) out.push_back(r.text);  // the rating badge's value
        return out;
    };
    const auto draw_page = [&] {
        recorder.clear();
        gui.frames(1, [&] { testing::in_window([&] { show_report(shown, state, "", window); }); });
    };
    draw_page();
    EXPECT_EQ(badge_texts(), std::vector<std::string>{"1600"});
    // Nothing but the metric changes between the two draws, so a badge still reading 1600 would be
    // a text kept too long.
    state.roster.rating_metric = RatingMetric::Wr;
    draw_page();
    EXPECT_EQ(badge_texts(), std::vector<std::string>{"55.5%"});
}

}  // namespace
}  // namespace tidebell::ui
