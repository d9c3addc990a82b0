/*
 * Tests the battle history from its helper functions up to the running application. Day grouping,
 * row outcomes and selection are checked on hand-made rows first. The view fixture then keeps its
 * answers as JSON and stores them, decoded, in AppState before each drawn frame, so a test changes
 * the JSON and draws again to see the effect. The last test drives frame_steps with replaced
 * commands and counts how often the battle report is requested.
 */
#include "ui/report/history.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_commands.hpp"
#include "commands/api_state.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/app.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

// Map and ship are fixed, and the row text tests below expect exactly these two names back.
HistoryListRow battle(std::string file, std::string date_time) {
    return HistoryListRow{std::move(file), std::move(date_time), "Ocean", "Yamato"};
}

ReplayOutcomes outcomes_of(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    ReplayOutcomes outcomes;
    for (const auto& [file, outcome] : pairs)
        outcomes.by_file.emplace(file, outcome);
    return outcomes;
}

// --- Day groups --------------------------------------------------------------------------------

TEST(HistoryDayGroups, GroupsRunsOfDatesAndCountsOutcomesFromTheLookupsOnly) {
    // Groups are runs of neighbouring rows, not unique dates: "e" has the date of the first three
    // rows but follows "d", so it opens a group of its own. Row "f" has no date and still gets a
    // group.
    const std::vector<HistoryListRow> battles = {
        battle("a", "18.12.2026 21:04:11"), battle("b", "18.12.2026 20:40:00"),
        battle("c", "18.12.2026 19:02:33"), battle("d", "17.12.2026 23:10:00"),
        battle("e", "18.12.2026 08:00:00"), battle("f", "")};
    const ReplayOutcomes outcomes =
        outcomes_of({{"a", "victory"}, {"b", "defeat"}, {"c", "draw"}, {"d", "unknown"}});
    const auto groups = history_day_groups(battles, outcomes);
    ASSERT_EQ(groups.size(), 4u);  // A, B, A and the empty date of the entry without one
    EXPECT_EQ(groups[0].date, "18.12.2026");
    // The draw is part of the day's count but not of its win share: one victory and one defeat
    // give 1 / 2, so 50%.
    EXPECT_EQ(groups[0].count, 3u);
    EXPECT_EQ(groups[0].victories, 1u);
    EXPECT_EQ(groups[0].defeats, 1u);
    const auto share = day_win_share(groups[0]);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->percent, "50");
    EXPECT_EQ(share->colour, rgb(0x5cb892));

    EXPECT_EQ(groups[1].date, "17.12.2026");
    EXPECT_FALSE(day_win_share(groups[1])) << "an unknown outcome gives no W/L part";
    EXPECT_EQ(groups[2].date, "18.12.2026");
    // first is an index into the whole list: three rows and then one come before this group, so it
    // starts at 4.
    EXPECT_EQ(groups[2].first, 4u);
    EXPECT_EQ(groups[3].date, "");
}

TEST(HistoryDayGroups, ShareRoundsHalvesToEvenAndTurnsRedBelowHalf) {
    // The share is victories / (victories + defeats): 2 and 1 give 66.7, shown as 67, and 1 and 7
    // give 12.5, shown as 12. Exactly 50 still has the green colour, and a day of defeats alone
    // gives "0" rather than no share.
    const struct {
        std::size_t victories, defeats;
        const char* percent;
        std::uint32_t colour;
    } cases[] = {
        {2, 1, "67", 0x5cb892},  {1, 7, "12", 0xe06b63},  // 12.5 rounds to even
        {1, 1, "50", 0x5cb892},  {0, 3, "0", 0xe06b63},
        {3, 0, "100", 0x5cb892}, {1, 2, "33", 0xe06b63},
    };
    for (const auto& c : cases) {
        // The row count of 9 matches none of the cases, so a share worked out from it instead of
        // from victories and defeats would fail.
        const auto share = day_win_share(HistoryDayGroup{"d", 0, 9, c.victories, c.defeats});
        ASSERT_TRUE(share);
        EXPECT_EQ(share->percent, c.percent) << c.victories << "W " << c.defeats << "L";
        EXPECT_EQ(share->colour, rgb(c.colour)) << c.victories << "W " << c.defeats << "L";
    }
    EXPECT_FALSE(day_win_share(HistoryDayGroup{"d", 0, 4, 0, 0})) << "only draws";
}

TEST(HistoryDayGroups, DatesTimesAndRowTexts) {
    const HistoryListRow no_blank = battle("x", "18.12.2026");
    EXPECT_EQ(battle_date(no_blank), "18.12.2026");
    // Without a blank the whole string is the date and the time is empty, so the subtitle ends
    // right after its separator.
    EXPECT_EQ(history_row_subtitle(no_blank), "Ocean · ");
    EXPECT_EQ(battle_date(battle("x", "")), "");
    EXPECT_EQ(battle_time(battle("x", "18.12.2026 21:04:11")), "21:04:11");
    HistoryListRow no_ship = battle("x", "d t");
    no_ship.self_ship = "";
    // The title falls back from the ship to the map, and to an empty string when both are missing.
    EXPECT_EQ(history_row_title(no_ship), "Ocean");
    EXPECT_EQ(history_row_title(battle("x", "d t")), "Yamato");
    EXPECT_EQ(history_row_title(HistoryListRow{}), "");
    // A damaged replay's entry says so.
    const HistorySubtitle damaged = history_row_subtitle(battle("x", "d t"), "damaged");
    EXPECT_EQ(damaged.text, "Damaged file · Ocean · t");
    EXPECT_TRUE(damaged.damaged);
    EXPECT_FALSE(history_row_subtitle(battle("x", "d t"), "victory").damaged);
}

// --- Row outcome -------------------------------------------------------------------------------

TEST(HistoryRowOutcome, LookupFirstThenTheSelectedReportOfTheSameFile) {
    // A non-empty lookup wins, even when it says "unknown". Otherwise the report's outcome counts,
    // provided that it is a finished report, was read, and belongs to the same file; if not, the
    // outcome is empty.
    const HistoryListRow entry = battle("a.wowsreplay", "d t");
    const auto report_of = [](ReplayReportKind kind, bool intel, const char* file,
                              const char* outcome) {
        ReplayReport report;
        report.kind = kind;
        report.intel = intel;
        report.file = file;
        report.outcome = outcome;
        return report;
    };
    // The capital is deliberate input: the report's "Defeat" has to come back as "defeat", because
    // outcome_colour compares exactly.
    const ReplayReport report = report_of(ReplayReportKind::Report, true, "a.wowsreplay", "Defeat");
    const struct {
        const char* what;
        ReplayOutcomes outcomes;
        ReplayReport report;
        const char* expected;
    } cases[] = {
        {"looked up", outcomes_of({{"a.wowsreplay", "victory"}}), report, "victory"},
        {"unknown", outcomes_of({{"a.wowsreplay", "unknown"}}), report, "unknown"},
        {"report", {}, report, "defeat"},
        {"empty is none", outcomes_of({{"a.wowsreplay", ""}}), report, "defeat"},
        {"other file",
         {},
         report_of(ReplayReportKind::Report, true, "b.wowsreplay", "Victory"),
         ""},
        {"not read", {}, report_of(ReplayReportKind::Report, false, "a.wowsreplay", "Victory"), ""},
        {"loading", {}, report_of(ReplayReportKind::Loading, false, "a.wowsreplay", ""), ""},
        {"no report", {}, ReplayReport{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(history_row_outcome(entry, c.outcomes, c.report), c.expected) << c.what;
}

TEST(HistoryRowOutcome, ColoursAndBadgeLetters) {
    EXPECT_EQ(outcome_colour("victory"), rgb(0x5cb892));
    EXPECT_EQ(outcome_colour("defeat"), rgb(0xe06b63));
    EXPECT_EQ(outcome_colour("draw"), rgb(0xd6b05c));
    EXPECT_EQ(outcome_colour("unknown"), rgb(0x687684));
    EXPECT_EQ(outcome_colour("Victory"), rgb(0x687684)) << "compared exactly";
    EXPECT_EQ(outcome_badge_letter("defeat"), "L");
    EXPECT_FALSE(outcome_badge_letter(""));
    // An index past the end becomes the last row, so 7 of 3 rows gives 2. An empty list gives 0,
    // which is no valid row, so emptiness has to be checked separately.
    EXPECT_EQ(shown_battle_index(7, 3), 2u);
    EXPECT_EQ(shown_battle_index(1, 3), 1u);
    EXPECT_EQ(shown_battle_index(5, 0), 0u);
}

TEST(HistorySelection, FollowsTheShownFileAcrossRefreshes) {
    // File "b" sits at index 3 and "a" at 1. The selection is found again by file name, so the old
    // index matters only when no file was shown.
    const std::vector<HistoryListRow> battles = {
        {"new", "", "", ""}, {"a", "", "", ""}, {"", "", "", ""}, {"b", "", "", ""}};
    const struct {
        const char* shown;
        std::uint64_t selected;
        std::uint64_t after;
    } cases[] = {
        {"b", 1, 3},  // pushed down by one new replay (and past an entry without a file)
        {"a", 0, 1},
        {"gone", 2, 0},  // the shown file was removed: the first row
        {"", 2, 2},      // nothing shown yet: the index as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(selection_after_refresh(battles, c.shown, c.selected), c.after) << c.shown;
    // With no rows left the selection returns to 0 instead of keeping the stale 3.
    EXPECT_EQ(selection_after_refresh({}, "b", 3), 0u);
}

// --- The view ----------------------------------------------------------------------------------

struct HistoryViewTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the ImGui context exists before
    // the recorder and outlives it. In the same way api must stay ahead of commands, which is
    // built from it.
    HeadlessImGui gui{1600, 1000};
    // The job callback drops each job it is given and returns an empty string, so no background
    // work runs through it.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppCommands commands = program_app_commands(api);
    RecordingWindow window;
    AppState state;
    PaintRecorder recorder;
    // Two rows on one day and one on the day before, which gives list indices 0 to 2 under two day
    // headers.
    json battles =
        json::array({entry("a", "18.12.2026 21:00:00"), entry("b", "18.12.2026 20:00:00"),
                     entry("c", "17.12.2026 20:00:00")});
    // Stays a JSON null until a test assigns a report, so the decoder has to accept null as well.
    json report;

    static json entry(std::string file, std::string date_time) {
        return {{"file", std::move(file)},
                {"map_name", "Ocean"},
                {"self_ship", "Yamato"},
                {"date_time", std::move(date_time)}};
    }
    // Stores both answers again on each call, so the decoded records match the current JSON
    // whether the frame comes from draw or from a click.
    void frame() {
        store_report_answer(state.report, state.report.history,
                            json{{"available", true}, {"battles", battles}}, decode_history_list);
        store_report_answer(state.report, state.report.battle_intel, report, decode_replay_report);
        testing::in_window([&] { show_history_view(state, commands.history, "", window); });
    }
    // Clearing first keeps shapes from earlier draws out of the lookups that follow.
    void draw(int count = 1) {
        recorder.clear();
        gui.frames(count, [this] { frame(); });
    }
};

TEST_F(HistoryViewTest, ClickingARowSelectsItsIndexInThatFrame) {
    // Stored once is enough, since frame() does not touch the lookups. They give the first day one
    // victory and one defeat, which is where "1W", "1L" and "(50%)" come from; "c" has no outcome.
    store_report_answer(state.report, state.report.player_lookups,
                        json{{"a", "victory"}, {"b", "defeat"}}, decode_replay_outcomes);
    // ImGui may need more than one frame to settle its layout, so the row's position is read only
    // after three.
    draw(3);
    // The number in the name is the row's index in the whole list, counted from 0 across the days,
    // so this is battle "c" under the second header.
    const auto row = recorder.widget_rect("history_row_2");
    ASSERT_TRUE(row);
    // The tolerance accepts anything from the full list width down to 32 less, which leaves room
    // for padding and a scrollbar.
    EXPECT_NEAR(row->width(), kHistoryListWidth - 16.0f, 16.0f);
    // The click draws its own frames through the callback. The index is checked without another
    // draw, so the view must have stored it while handling the click.
    gui.click(row->centre().x, row->centre().y, [this] { frame(); });
    EXPECT_EQ(state.nav.report_index, 2u);

    draw();
    // The selected row carries the accent stroke; the day header its W/L part.
    bool stroked = false;
    // The same colour and width could be used elsewhere in the view, so a stroke counts only if it
    // lies within the clicked row's height, give or take 1.
    for (const PaintRecord& r : recorder.of_kind(PaintKind::StrokedRect))
        if (r.colour == rgb(0xe23d4d) && r.width == 1.5f && r.rect.top() >= row->top() - 1.0f &&
            r.rect.bottom() <= row->bottom() + 1.0f)
            stroked = true;
    EXPECT_TRUE(stroked);
    ASSERT_TRUE(recorder.find_text("(50%)"));
    EXPECT_EQ(recorder.find_text("(50%)")->colour, rgb(0x5cb892));
    EXPECT_TRUE(recorder.find_text("1W"));
    EXPECT_TRUE(recorder.find_text("1L"));
    ASSERT_TRUE(recorder.find_text("L"));  // the defeat's badge
    EXPECT_EQ(recorder.find_text("L")->colour, rgb(0xe06b63));
}

TEST_F(HistoryViewTest, EntriesWithoutKeysAndAnIndexPastTheEndDrawWithoutAssertions) {
    // Two rows lack every key and the third has an empty date. Index 9 is past all three, and the
    // loading report names "x", the file of the last row.
    battles = json::array({json::object(), json::object(), entry("x", "")});
    state.nav.report_index = 9;
    report = {{"loading", true}, {"kind", "battle_intel"}, {"file", "x"}};
    EXPECT_NO_THROW(draw(3));
    EXPECT_TRUE(recorder.find_text("Recent"));
    EXPECT_TRUE(recorder.find_text("Reading the replay…"));
}

// --- Asking for the report ---------------------------------------------------------------------

// The command layer answers a loading object while the replay is read; the window must ask again
// until the report itself arrives, then stop asking.
TEST(HistoryLifecycle, LoadingAnswersAreAskedAgainUntilTheReportArrives) {
    HeadlessImGui gui;
    RecordingWindow window;
    MainApp app;
    app.state.nav.view = AppView::History;
    const json loading = {{"loading", true}, {"kind", "battle_intel"}, {"file", "a.wowsreplay"}};
    const json full = {
        {"available", true}, {"intel", true}, {"file", "a.wowsreplay"}, {"has_results", false}};
    std::vector<json> answers = {loading, loading, full};
    std::size_t asked = 0;
    // Starts from the neutral set and replaces only the three history commands this test depends
    // on.
    AppCommands commands = tidebell::testing::neutral_app_commands();
    // The single row supplies the file name that request_battle_intel expects to be asked for.
    commands.history.request_history_list = [] {
        return json{{"available", true}, {"battles", json::array({{{"file", "a.wowsreplay"}}})}};
    };
    commands.history.request_battle_intel = [&](const std::string& file) {
        EXPECT_EQ(file, "a.wowsreplay");
        // asked counts every request while the index stops at the last answer. A fourth request
        // would get the full report again instead of reading past the end, and still show up as 4
        // in the final check.
        return answers[std::min(asked++, answers.size() - 1)];
    };
    // The ratings never become ready, so the report has to count as arrived without them.
    commands.history.request_replay_pr = [](const std::string&) { return json{{"ready", false}}; };
    FrameInput input;
    // Five frames for three answers leave spare ones in which a needless request would be counted.
    // The input time moves on by 0.1 in each, from 0.1 to 0.5.
    for (int i = 0; i < 5; ++i) {
        input.input_time = 0.1 * (i + 1);
        frame_steps(app, commands, window, input);
    }
    EXPECT_EQ(asked, 3u);
    // The slot keeps the raw answer next to the decoded record, and both must come from the last
    // reply.
    EXPECT_EQ(app.state.report.battle_intel.answer, full);
    ASSERT_TRUE(app.state.report.battle_intel.record);
    EXPECT_EQ(app.state.report.battle_intel.record->file, "a.wowsreplay");
    EXPECT_EQ(window.repaint_delays().front(), 0.2) << "the report was loading";
    // Once the report is in, the requested delay has grown from 0.2 to 0.5.
    EXPECT_EQ(window.repaint_delays().back(), 0.5);
}

}  // namespace
}  // namespace tidebell::ui
