/*
 * Draws the main window's middle area without a real window and compares what was painted, and
 * what the view state became, with exact values. A test fills an AppState, usually through the
 * same decoders the application stores answers with, runs one or more frames, and then asks a
 * PaintRecorder for shapes, texts and widget rectangles. Records pile up until the recorder is
 * cleared, so tests that count shapes clear it before the frame they count. Clicks go through the
 * harness, which needs the drawing function again because it runs frames of its own. Rules that
 * need no drawing, such as fades, grid offsets and chip texts, are checked by calling their
 * functions directly.
 */
#include "ui/chrome/central_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "clan/clan_answers.hpp"
#include "clan/clan_records.hpp"
#include "support/manual_clock.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/app.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/status/clan_dashboard.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using tidebell::testing::HeadlessImGui;

// The panel of a 1000 × 700 window: content rectangle (20, 56)–(980, 666).
const Rect kCentralPanelRect{ImVec2(0, 46), ImVec2(1000, 676)};
// The ring, tick and signed-in chip positions are measured from this edge, so it has to change
// together with the rectangle above: 1000 less 20.
constexpr float kContentRight = 980;

// Matches the exact stored colour, so callers must pass it premultiplied and rounded just as the
// painter does; a difference of one step in a channel counts as no match.
std::size_t count_records(const PaintRecorder& recorder, PaintKind kind, Colour colour) {
    const auto records = recorder.of_kind(kind);
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [&](const PaintRecord& r) { return r.colour == colour; }));
}

// A panel drawn headless: the view state, the inputs it is given, and what a frame drew.
struct CentralPanelTest : ::testing::Test {
    HeadlessImGui gui{1000, 700};
    AppState state;
    bool demo = false;
    int folder_picks = 0;

    // Passes only the first two inputs, leaving the window and commands at their defaults; a test
    // that needs those has to call draw_central_panel itself. The callback captures the fixture,
    // so folder_picks counts calls over all the frames of a test.
    void draw() {
        draw_central_panel(kCentralPanelRect, state,
                           CentralPanelInputs{demo, [this] { ++folder_picks; }});
    }
    // Clearing at the start of each frame leaves only the last frame's records. Without it the
    // default two frames would double the counts, for example 40 grid lines instead of 20.
    void frames(PaintRecorder& recorder, int count = 2) {
        gui.frames(count, [&] {
            recorder.clear();
            draw();
        });
    }
};

// --- Splash ----------------------------------------------------------------------------------

TEST(Splash, FadesInAndOutAroundAFullyVisibleMiddle) {
    struct Case {
        double t;
        float fade;
    };
    // The cases fit a rise over 0.25 s and a fall over the last 0.3 s before 1.6 s: 0.1 / 0.25 =
    // 0.4 and (1.6 − 1.45) / 0.3 = 0.5. Past the end the fade must stay at 0 and not go negative,
    // which the case at 2.0 s pins.
    for (const Case c :
         {Case{0.0, 0.0f}, Case{0.1, 0.4f}, Case{0.25, 1.0f}, Case{1.3, 1.0f}, Case{1.45, 0.5f},
          Case{1.59, 1.0f / 30.0f}, Case{1.6, 0.0f}, Case{2.0, 0.0f}})
        EXPECT_NEAR(splash_look(c.t).fade, c.fade, 1e-5) << c.t;
    EXPECT_FLOAT_EQ(splash_look(0.0).pulse, 0.5f);
    // The pulse swings around 0.5 by the sine of 3.2 times the seconds: 0.8 × 3.2 = 2.56, and at
    // time 0 the sine is 0, which gives the 0.5 above.
    EXPECT_NEAR(splash_look(0.8).pulse, 0.5 + 0.5 * std::sin(2.56), 1e-6);
}

TEST(Splash, DrawsAtTheFadedOpacity) {
    HeadlessImGui gui(1000, 700);
    PaintRecorder recorder;
    // 1.45 s is chosen because the fade is exactly one half there, as the previous test shows.
    gui.frames(1, [&] { draw_splash(Rect{ImVec2(0, 0), ImVec2(1000, 700)}, 1.45, "1.8.26"); });
    // #e23d4d at half opacity, rounded as the toolkit's colours are.
    const Colour half_accent = premultiplied(113, 31, 39, 128);
    const auto circles = recorder.of_kind(PaintKind::Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].radius, 50.0f);
    // The channels 226, 61 and 77 at alpha 128 become 113, 31 and 39. The ring and the bars have
    // to carry the fade in all four channels, since the colours are premultiplied.
    EXPECT_EQ(circles[0].colour, half_accent);
    EXPECT_EQ(count_records(recorder, PaintKind::FilledRect, half_accent), 3u);  // the bars
    const PaintRecord* name = recorder.find_text("Tidebell Agent");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->size, 22.0f);
    // The window's middle is at y = 350, and the name is centred 88 points below it.
    EXPECT_NEAR(name->rect.centre().y, 350 + 88, 1.0);
    EXPECT_NE(recorder.find_text("v1.8.26"), nullptr);
}

// Looks for the radius, not for just any circle, because the panel background paints circles too
// and would otherwise pass for the splash.
bool has_splash_ring(const PaintRecorder& recorder) {
    const auto circles = recorder.of_kind(PaintKind::Circle);
    return std::any_of(circles.begin(), circles.end(),
                       [](const PaintRecord& r) { return r.radius == 50.0f; });
}

// The frame cycle shows the splash until 1.6 s after construction, then the panels.
TEST(Splash, GivesWayToThePanelsAtOnePointSixSeconds) {
    // The limit is exclusive: one nanosecond below 1.6 s still shows the splash, and exactly 1.6 s
    // does not.
    EXPECT_TRUE(splash_showing(milliseconds(1590)));
    EXPECT_TRUE(splash_showing(std::chrono::nanoseconds(1'599'999'999)));
    EXPECT_FALSE(splash_showing(milliseconds(1600)));

    HeadlessImGui gui(1000, 700);
    tidebell::testing::ManualClock clock;
    tidebell::testing::RecordingWindow window;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    // The application must read its time from the same clock that stamps created_at below. Its age
    // then grows only by the advance calls, and the test does not depend on how fast it runs.
    commands.shell.now = clock.as_function();
    MainApp app;
    app.version = "1.8.26";
    app.created_at = clock.now();
    FrameInput input;
    FrameContext context{window, input};

    clock.advance(milliseconds(1590));
    {
        // The block ends this recorder's life before the second one is made, so the records of the
        // splash frame and of the panel frame stay apart.
        PaintRecorder recorder;
        gui.frames(1, [&] { app_update(app, commands, context); });
        EXPECT_TRUE(has_splash_ring(recorder));
        EXPECT_EQ(recorder.find_text("Battle"), nullptr);
        // The splash changes with time and not with input, so its frame is expected to ask the
        // window for another one.
        const auto requests = window.requests();
        EXPECT_NE(std::find(requests.begin(), requests.end(), "repaint"), requests.end());
    }
    // Brings the age to exactly 1600 ms, the first moment at which the panels are due.
    clock.advance(milliseconds(10));
    PaintRecorder recorder;
    gui.frames(1, [&] { app_update(app, commands, context); });
    EXPECT_FALSE(has_splash_ring(recorder));
    EXPECT_NE(recorder.find_text("Battle"), nullptr);
}

// --- Background ------------------------------------------------------------------------------

TEST(CentralBackground, GridLinesFallEvery76PointsStrictlyInside) {
    // A line that would land on the far edge is left out: a length of 76 has none, 77 has one at
    // 76, and 152 still has only that one. For 300 the next multiple after 228 is 304, which lies
    // outside.
    EXPECT_TRUE(grid_line_offsets(76).empty());
    EXPECT_TRUE(grid_line_offsets(40).empty());
    EXPECT_EQ(grid_line_offsets(77), std::vector<float>{76});
    EXPECT_EQ(grid_line_offsets(152), std::vector<float>{76});
    EXPECT_EQ(grid_line_offsets(300), (std::vector<float>{76, 152, 228}));
}

// The alpha never rises from one outline to the next, and the last two share the value 1, so the
// innermost outline is still painted and not rounded away to nothing. The insets are pinned at
// both ends, 0 and 36.
TEST(CentralBackground, ThirteenVignetteOutlinesFadingInward) {
    const auto outlines = vignette_outlines();
    std::vector<int> alphas;
    for (const auto& o : outlines)
        alphas.push_back(o.alpha);
    EXPECT_EQ(alphas, (std::vector<int>{18, 15, 13, 11, 10, 8, 7, 5, 4, 3, 2, 1, 1}));
    EXPECT_EQ(outlines.front().inset, 0.0f);
    EXPECT_EQ(outlines.back().inset, 36.0f);
}

TEST_F(CentralPanelTest, BackgroundPaintsGridVignetteRingsAndTicks) {
    PaintRecorder recorder;
    frames(recorder);
    // Content 960 × 610: vertical lines at 76 … 912 (12), horizontal at 76 … 608 (8).
    EXPECT_EQ(count_records(recorder, PaintKind::Line, premultiplied(3, 4, 5, 13)), 20u);
    const auto outlines = recorder.of_kind(PaintKind::StrokedRect);
    // The outlines differ in alpha, so count_records with a single colour cannot count them. They
    // are told from other stroked rectangles by being pure black.
    EXPECT_EQ(std::count_if(outlines.begin(), outlines.end(),
                            [](const PaintRecord& r) {
                                return r.colour.r == 0 && r.colour.g == 0 && r.colour.b == 0;
                            }),
              13);
    const auto rings = recorder.of_kind(PaintKind::Circle);
    // The rings come back in the order they were painted, so the indexes below rely on that order.
    // Their centre is 38 left of and 28 above the content's lower right corner, at (942, 638).
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[2].radius, 210.0f);
    EXPECT_EQ(rings[0].points[0].x, kContentRight - 38);
    EXPECT_EQ(rings[0].points[0].y, 666 - 28);
    // Ticks from pointing left to pointing up.
    auto ticks = recorder.of_kind(PaintKind::Line);
    // Grid lines and ticks are both recorded as lines, and only the colour separates them. Erasing
    // keeps the painting order, which the front and back checks below depend on.
    std::erase_if(ticks,
                  [](const PaintRecord& r) { return r.colour != premultiplied(4, 5, 6, 15); });
    ASSERT_EQ(ticks.size(), 7u);
    // Measured from the ring centre (942, 638), the first tick starts 150 to the left, at x = 792,
    // and the last one ends 205 above, at y = 433.
    EXPECT_NEAR(ticks.front().points[0].x, kContentRight - 38 - 150, 1e-3);
    EXPECT_NEAR(ticks.back().points[1].y, 666 - 28 - 205, 1e-3);
}

// --- History ---------------------------------------------------------------------------------

// The record of a history answer, as the window stores it.
std::optional<HistoryList> history_record(const std::optional<json>& answer) {
    // No answer at all and an answer that fails to decode both end as an empty optional. The slot
    // is new on each call, so no record of an earlier answer can show through.
    if (!answer) return std::nullopt;
    AnswerSlot<HistoryList> slot;
    store_answer(slot, *answer, decode_history_list);
    return slot.record;
}

TEST(HistoryBodyChoice, OnlyAnAvailableListWithBattlesShowsThem) {
    const json one = json::array({{{"file", "a.wowsreplay"}}});
    struct Case {
        std::optional<json> history;
        HistoryBody body;
    };
    // The flag must be the boolean true: when it is missing, or is the string "true", the folder
    // counts as missing even though a battle is listed. Only with the flag set does the number of
    // battles decide between the other two bodies.
    const Case cases[] = {
        {std::nullopt, HistoryBody::FolderMissing},
        {json{{"loading", true}}, HistoryBody::FolderMissing},
        {json::array(), HistoryBody::FolderMissing},
        {json{{"battles", one}}, HistoryBody::FolderMissing},
        {json{{"battles", one}, {"available", "true"}}, HistoryBody::FolderMissing},
        {json{{"battles", json::array()}, {"available", true}}, HistoryBody::NoBattles},
        {json{{"battles", "a"}, {"available", true}}, HistoryBody::FolderMissing},  // no record
        {json{{"battles", one}, {"available", true}}, HistoryBody::Battles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history_body(history_record(c.history)), c.body)
            << (c.history ? c.history->dump() : "absent");
}

TEST_F(CentralPanelTest, EmptyListSaysNoBattlesWithoutAButton) {
    state.nav.view = AppView::History;
    store_report_answer(state.report, state.report.history,
                        json{{"battles", json::array()}, {"available", true}}, decode_history_list);
    PaintRecorder recorder;
    frames(recorder);
    EXPECT_NE(recorder.find_text("Battle History"), nullptr);
    EXPECT_NE(recorder.find_text("No battles found yet"), nullptr);
    // The button belongs to the missing-folder body alone; here the answer says the list is
    // available, so there is nothing to choose.
    EXPECT_FALSE(recorder.widget_rect("Choose replays folder").has_value());
}

TEST_F(CentralPanelTest, LoadingListAsksForTheReplaysFolder) {
    state.nav.view = AppView::History;
    // A loading answer carries no available flag, so it takes the missing-folder path, as in the
    // table of HistoryBodyChoice.
    store_report_answer(state.report, state.report.history, json{{"loading", true}},
                        decode_history_list);
    PaintRecorder recorder;
    frames(recorder);
    EXPECT_NE(recorder.find_text("Replays folder not found"), nullptr);
    const auto button = recorder.widget_rect("Choose replays folder");
    ASSERT_TRUE(button.has_value());
    // Drawing the button must not call the callback by itself, and the click below must raise the
    // count by exactly one.
    EXPECT_EQ(folder_picks, 0);
    gui.click(button->centre().x, button->centre().y, [&] { draw(); });
    EXPECT_EQ(folder_picks, 1);
}

TEST_F(CentralPanelTest, SelectedBattlePastTheListGoesBackToTheFirst) {
    EXPECT_EQ(report_index_within(2, 3), 2u);
    state.nav.view = AppView::History;
    store_report_answer(
        state.report, state.report.history,
        json{{"battles", json::array({json::object(), json::object(), json::object()})},
             {"available", true}},
        decode_history_list);
    // One past the last valid index of three battles. Index 2, checked above, is still within the
    // list and is kept.
    state.nav.report_index = 3;
    PaintRecorder recorder;
    frames(recorder, 1);
    // Drawing writes the corrected index back into the state, and a single frame is enough for
    // that.
    EXPECT_EQ(state.nav.report_index, 0u);
    EXPECT_NE(recorder.find_text("3 recent battles · from replays"), nullptr);
}

TEST(HistoryCountLine, CountsBattlesAndNamesTheSourceOutsideTheDemo) {
    const auto list = [](std::size_t n) {
        // The round brackets make n copies of an empty object; with braces the vector would hold
        // two elements, the number and the object. No available flag is set, so the count line has
        // to work from the battles alone.
        return history_record(json{{"battles", json::array_t(n, json::object())}});
    };
    EXPECT_EQ(history_count_line(list(1), false), "1 recent battle · from replays");
    EXPECT_EQ(history_count_line(list(4), false), "4 recent battles · from replays");
    EXPECT_EQ(history_count_line(list(2), true), "2 recent battles");
    // An empty list gives no line at all instead of one that counts zero, the same as a missing or
    // undecodable record.
    EXPECT_EQ(history_count_line(list(0), false), std::nullopt);
    EXPECT_EQ(history_count_line(std::nullopt, false), std::nullopt);
    EXPECT_EQ(history_count_line(history_record(json{{"battles", 3}}), false), std::nullopt);
}

// --- Headers ---------------------------------------------------------------------------------

TEST(HeaderChips, RegionChipAndSignedInChipTexts) {
    // The chip reads the region of the analysis as the window stores it; a failure may name one.
    const auto chip_of = [](const json& answer) {
        // A new slot per answer keeps the region of one case from reaching the next.
        AnswerSlot<MatchmakingAnswer> slot;
        store_answer(slot, answer, decode_matchmaking_analysis);
        return region_chip_text(slot.record);
    };
    EXPECT_EQ(chip_of(json{{"region", "eu"}, {"error", "No player detected"}}), "EU");
    EXPECT_EQ(chip_of(json{{"region", "Na"}, {"error", "x"}}), "NA");
    // An empty region and one that is not a string both mean no chip; the cases above show that
    // the text is put in capitals whatever its case was.
    EXPECT_EQ(chip_of(json{{"region", ""}, {"error", "x"}}), std::nullopt);
    EXPECT_EQ(chip_of(json{{"region", 5}, {"error", "x"}}), std::nullopt);
    EXPECT_EQ(chip_of(json::object()), std::nullopt);
    EXPECT_EQ(region_chip_text(std::nullopt), std::nullopt);

    SignInStatus sign_in;
    sign_in.display = "Kestrel";
    // The flag decides and not the name: a known name without it gives no chip, while an empty
    // name with it still gives the chip's prefix, as the last check shows.
    EXPECT_EQ(signed_in_chip_text(sign_in), std::nullopt);
    sign_in.signed_in = true;
    EXPECT_EQ(signed_in_chip_text(sign_in), "Signed in · Kestrel");
    sign_in.display.clear();
    EXPECT_EQ(signed_in_chip_text(sign_in), "Signed in · ");
}

TEST_F(CentralPanelTest, MatchmakingHeaderHasRegionChipAndSignedInChipAtTheRightEdge) {
    state.nav.view = AppView::Matchmaking;
    MatchmakingAnswer analysis;
    analysis.region = "eu";
    state.clan.matchmaking.record = analysis;
    // The chip reads the sign-in status of the battle status last polled.
    SignInStatus& sign_in = state.live.status.status.wg_auth;
    // sign_in refers into the state itself, so changing it is enough for the next frame to see the
    // new status.
    sign_in.signed_in = true;
    sign_in.display = "Kestrel";
    PaintRecorder recorder;
    frames(recorder);
    EXPECT_NE(recorder.find_text("Matchmaking Analysis"), nullptr);
    const PaintRecord* region = recorder.find_text("EU");
    ASSERT_NE(region, nullptr);
    EXPECT_GT(region->rect.left(), recorder.find_text("Matchmaking Analysis")->rect.right());
    const auto chip = recorder.widget_rect("Signed in · Kestrel");
    ASSERT_TRUE(chip.has_value());
    EXPECT_NEAR(chip->right(), kContentRight, 0.5);

    // Not signed in: no chip.
    sign_in.signed_in = false;
    frames(recorder);
    EXPECT_FALSE(recorder.widget_rect("Signed in · ").has_value());
    EXPECT_EQ(recorder.find_text("Signed in · "), nullptr);
}

TEST_F(CentralPanelTest, EachViewShowsItsTitleOrStandIn) {
    struct Case {
        AppView view;
        const char* title;
    };
    // The titles of the History and Matchmaking views are checked by the tests above. The state is
    // shared between the cases and only the view changes, while each case has its own recorder, so
    // one title cannot satisfy a later case.
    for (const Case c :
         {Case{AppView::Battle, "Battle"}, Case{AppView::Clan, "Clan Dashboard"},
          Case{AppView::CbLive, "CB Live"}, Case{AppView::WhatIf, "What-if Simulator"},
          Case{AppView::Armory, "Armory"}}) {
        state.nav.view = c.view;
        PaintRecorder recorder;
        frames(recorder);
        EXPECT_NE(recorder.find_text(c.title), nullptr) << c.title;
    }
    PaintRecorder recorder;
    state.nav.view = AppView::WhatIf;
    frames(recorder);
    const PaintRecord* rule = recorder.find_text(
        "Rule-of-thumb projection from cross-player correlations — a guide, not a guarantee.");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->size, 11.0f);
}

// The Clan tab's recruiting candidates through the panel that draws them: a row whose candidate
// carries an id is a link (hover outline, pointing hand) and a click opens the player's page
// through the shell; a row without an id is not a link.
TEST(ClanTabRecruitment, ACandidateWithAnIdOpensItsPageThroughTheShell) {
    // Set up without the fixture, whose draw passes no window or commands; the links need both.
    // The harness and the panel are also taller here, 1400 instead of 700.
    HeadlessImGui tall{1000, 1400};
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    std::vector<std::string> opened;
    commands.shell.stats_site_host = "brinedex.app";
    // Stands in for the shell: it keeps the address and answers with a null value, so nothing is
    // really opened. It holds opened by reference, which therefore has to outlive the draws.
    commands.shell.open_url = [&](const std::string& url) {
        opened.push_back(url);
        return nlohmann::json();
    };
    testing::RecordingWindow window;
    state.nav.view = AppView::Clan;
    // The statistics service's candidates as the clan code reads and writes them.
    const ClanStats stats = parse_clan_dashboard(
        json::parse(R"({"tag":"IRGL","recruitment":{"candidates":[)"
                    R"({"name":"Keel","pr":1700,"battles":3000,"account_id":42,"region":"na"},)"
                    R"({"name":"Nobody","pr":1500,"battles":10},)"
                    R"({"name":"Blank","pr":1500,"battles":10,"account_id":7,"region":"  "}]}})"),
        "IRGL", "eu");
    // The parsed statistics are written out as JSON and decoded again, so the candidates' ids and
    // regions must survive both steps to reach the rows.
    store_answer(state.clan.clan_dashboard, clan_dashboard_json(stats), decode_clan_dashboard);

    const Rect panel{ImVec2(0, 46), ImVec2(1000, 1400)};
    // Unlike the fixture's frames, this does not clear the recorder, so the test clears it by hand
    // before each frame whose outlines it counts.
    const auto draw_clan = [&] {
        draw_central_panel(panel, state, CentralPanelInputs{false, [] {}, &window, &commands});
    };
    PaintRecorder recorder;
    tall.frames(2, draw_clan);
    // The number is the candidate's place in the list, counting those without an id: "Nobody" uses
    // up 1, so "Blank" is row 2.
    const auto keel = recorder.widget_rect("recruit_row/0");
    ASSERT_TRUE(keel);
    EXPECT_FALSE(recorder.widget_rect("recruit_row/1"));  // no id: not a link
    ASSERT_TRUE(recorder.widget_rect("recruit_row/2"));

    // Only the pointer is moved and no button is pressed, so the next frame shows the hover look
    // without opening a page.
    ImGui::GetIO().MousePos = keel->centre();
    recorder.clear();
    tall.frames(1, draw_clan);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    const Colour outline = palette::kAccent * 0.4f;
    EXPECT_EQ(count_records(recorder, PaintKind::StrokedRect, outline), 1u);
    const auto nobody = recorder.widget_rect("recruit_row/2");
    ASSERT_TRUE(nobody);
    // Row 1 records no rectangle to aim at, so its place is worked out from row 0: 13 points below
    // that row's lower edge.
    ImGui::GetIO().MousePos = ImVec2(keel->centre().x, keel->max.y + 13.0f);  // row 1: no id
    recorder.clear();
    tall.frames(1, draw_clan);
    EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    EXPECT_EQ(count_records(recorder, PaintKind::StrokedRect, outline), 0u);

    tall.click(keel->centre().x, keel->centre().y, draw_clan);
    // Comparing the whole list also proves that hovering opened nothing. The region is the
    // candidate's own "na", not the "eu" given to the parser, which serves only as the fallback.
    ASSERT_EQ(opened, (std::vector<std::string>{"https://brinedex.app/player/na/42"}));
    const auto blank = recorder.widget_rect("recruit_row/2");
    ASSERT_TRUE(blank);
    tall.click(blank->centre().x, blank->centre().y, draw_clan);
    EXPECT_EQ(opened.back(), "https://brinedex.app/player/eu/7");  // a blank region is "eu"
}

}  // namespace
}  // namespace tidebell::ui
