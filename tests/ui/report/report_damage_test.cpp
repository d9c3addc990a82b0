/*
 * Runs the damage section's small decision functions on hand-made rows, then draws the whole
 * section in a headless ImGui window and reads back what was painted. Rows start as JSON and go
 * through the report's decoders; draw_section adds the stored ratings and streamer masking before
 * the section draws. SectionFrame keeps one AppState across frames, so a click in one frame shows
 * its effect in the next. The recorder has to be cleared before a frame whose missing texts are
 * checked, which SectionFrame::draw does.
 */
#include "ui/report/report_damage.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "monitor/demo.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/report_rows.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// ---- Decisions ----

TEST(ReportDamageDecisions, AccentFromTheOutcomeIgnoringCase) {
    // Only victory and draw are recognised, in whatever case. Everything else, here the empty
    // outcome and "Win", falls through to the same colour as a defeat.
    const struct {
        const char* outcome;
        std::uint32_t colour;
    } cases[] = {
        {"VICTORY", 0x5cb892}, {"Victory", 0x5cb892}, {"draw", 0xd6b05c},
        {"Defeat", 0xe06b63},  {"", 0xe06b63},        {"Win", 0xe06b63},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome_accent(c.outcome), rgb(c.colour)) << c.outcome;
}

// A row that fails to decode marks the test as failed but still yields a default row, because
// gtest's ASSERT macros can't be used in a function that returns a value.
ResultRow damage_row_of(const json& object) {
    JsonRead<ResultRow> read = decode_report_row(object);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.value.value_or(ResultRow{});
}

// Keeps the order of the list, which the tests rely on when they index rows or compare addresses.
std::vector<ResultRow> damage_rows_of(const json& list) {
    std::vector<ResultRow> rows;
    for (const json& object : list)
        rows.push_back(damage_row_of(object));
    return rows;
}

TEST(ReportDamageDecisions, DamageScaleOwnRowAndSplit) {
    // The 300000 belongs to a test ship and the null damage counts for nothing, so the allies
    // offer 50000 and the enemies' 70000.5 becomes the scale of both sides.
    const std::vector<ResultRow> allies = damage_rows_of(json::array({
        {{"damage", 50000}},
        {{"damage", 300000}, {"ship_is_test", true}},
        {{"damage", nullptr}},
    }));
    const std::vector<ResultRow> enemies =
        damage_rows_of(json::array({{{"damage", 70000.5}, {"is_self", true}}}));
    EXPECT_EQ(damage_scale(allies, enemies), 70000.5);
    // The scale has a floor of 1: it applies when test ships are the only rows, and also when the
    // largest damage is a mere 0.25.
    EXPECT_EQ(
        damage_scale(damage_rows_of(json::array({{{"damage", 9e5}, {"ship_is_test", true}}})), {}),
        1.0);
    EXPECT_EQ(damage_scale(damage_rows_of(json::array({{{"damage", 0.25}}})), {}), 1.0);

    // The first own row of the allies, else of the enemies.
    EXPECT_EQ(own_result_row(allies, enemies), &enemies[0]);
    // Both sides hold an own row here and the allies' one wins. The result is an address inside
    // the vector passed in, so that vector must outlive it.
    const std::vector<ResultRow> own_ally =
        damage_rows_of(json::array({json::object(), {{"is_self", true}, {"name", "me"}}}));
    EXPECT_EQ(own_result_row(own_ally, enemies), &own_ally[1]);
    // With no own row on either side the result is null, which callers have to check before use.
    EXPECT_EQ(own_result_row(allies, {}), nullptr);

    // The allies' share of both sums: 120000 / (120000 + 80000) = 0.6. With no damage at all it is
    // 0 / 1 = 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(damage_split(120000, 80000), 0.6);
    EXPECT_DOUBLE_EQ(damage_split(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(damage_split(0.5, 0), 0.5);  // the divisor is at least 1
}

TEST(ReportDamageDecisions, StatisticsMergedByExactName) {
    // One row for each outcome of the merge: statistics already in the row win over the ratings (1
    // stays, not 2), a missing one is filled (4), "fills" finds nothing because case counts, and
    // an empty name is looked up like the others (5).
    std::vector<ResultRow> rows = damage_rows_of(json::array({
        {{"name", "Keeps"}, {"stats", {{"pr", 1}}}},
        {{"name", "Fills"}},
        {{"name", "fills"}},
        {{"name", ""}},
    }));
    ReplayRatings ratings;
    ratings.ready = true;
    ratings.by_name["Keeps"].pr = 2;
    ratings.by_name["Fills"].pr = 4;
    ratings.by_name[""].pr = 5;
    result_stats_by_name(rows, ratings);
    EXPECT_EQ(rows[0].player.stats->pr, 1);
    EXPECT_EQ(rows[1].player.stats->pr, 4);
    EXPECT_FALSE(rows[2].player.stats);
    EXPECT_EQ(rows[3].player.stats->pr, 5);

    // Default ratings have no entry for the name, and the merge must not leave an empty statistics
    // object behind.
    std::vector<ResultRow> untouched = damage_rows_of(json::array({{{"name", "Fills"}}}));
    result_stats_by_name(untouched, ReplayRatings{});
    EXPECT_FALSE(untouched[0].player.stats);
}

TEST(ReportDamageDecisions, RankSharesTiesAndCountsEveryRow) {
    // Seven rows, of which four are ranked: 90000, 75000, 75000 and 40000. The test ship's 999999
    // and the rows without damage take no place in the ranking but still count in the total.
    const std::vector<ResultRow> allies =
        damage_rows_of(json::array({{{"damage", 90000}}, {{"damage", 75000}}, {{"is_bot", true}}}));
    const std::vector<ResultRow> enemies =
        damage_rows_of(json::array({{{"damage", 75000}},
                                    {{"damage", 40000}},
                                    {{"damage", 999999}, {"ship_is_test", true}},
                                    json::object()}));
    // Only 90000 is above 75000, so both rows with 75000 share place 2. Counting equal damages as
    // higher would push the own row down to 3.
    const DamageRank tie = own_damage_rank(75000, allies, enemies);
    EXPECT_EQ(tie, (DamageRank{2, 7}));
    EXPECT_EQ(rank_text(tie), "#2 / 7");
    EXPECT_EQ(rank_colour(tie), rgb(0x5cb892));
    // Own damage missing: last of the ranked damages.
    EXPECT_EQ(own_damage_rank(0, allies, enemies), (DamageRank{4, 7}));
    EXPECT_EQ(rank_colour(DamageRank{4, 7}), rgb(0xeef2f6));
    // With no ranked damage there is no place to give: the rank is 0, while the total still counts
    // the row.
    EXPECT_EQ(own_damage_rank(0, damage_rows_of(json::array({json::object()})), {}),
              (DamageRank{0, 1}));

    // Two bots without damage and ten rows with 2000 to 11000, passed as both sides: 12 + 12 = 24,
    // so the total is neither capped nor reduced by rows that have no damage.
    json twelve = json::array();
    for (int i = 0; i < 12; ++i)
        twelve.push_back(i < 2 ? json{{"is_bot", true}} : json{{"damage", 1000 * i}});
    const std::vector<ResultRow> rows = damage_rows_of(twelve);
    EXPECT_EQ(own_damage_rank(5000, rows, rows).total, 24u);
}

TEST(ReportDamageDecisions, PersonalTilesAndTexts) {
    // The colour follows the exact damage and not the rounded text: 35000 and 34999 both read 35K
    // but differ in colour. Kills round halves to the even number (2.5 to 2, 3.5 to 4) and stop at
    // the largest 64-bit integer for 1e300. Missing or null kills read 0, whereas missing
    // experience reads as a dash.
    const struct {
        json own;
        std::string damage;
        std::uint32_t colour;
        std::string kills;
        std::string xp;
    } cases[] = {
        {{{"damage", 35000}, {"frags", 2.5}, {"xp", 1843}}, "35K", 0xeef2f6, "2", "1,843"},
        {{{"damage", 34999}, {"frags", 3.5}}, "35K", 0xb4c0cc, "4", "—"},
        {{{"damage", 9876}}, "9,876", 0xb4c0cc, "0", "—"},
        {{{"damage", 110000}, {"frags", nullptr}}, "110K", 0xc084fc, "0", "—"},
        {{{"damage", 80000}, {"frags", 1e300}}, "80K", 0x22d3ee, "9223372036854775807", "—"},
        {{{"damage", 55000}}, "55K", 0x4ade80, "0", "—"},
        {json::object(), "0", 0xb4c0cc, "0", "—"},
    };
    for (const auto& c : cases) {
        const PersonalTiles t = personal_tiles(damage_row_of(c.own));
        EXPECT_EQ(t.damage, c.damage) << c.own.dump();
        EXPECT_EQ(t.damage_colour, rgb(c.colour)) << c.own.dump();
        EXPECT_EQ(t.kills, c.kills) << c.own.dump();
        EXPECT_EQ(t.xp, c.xp) << c.own.dump();
    }

    // The two info lines differ only in the spaces around the dot, one on each side in the strip
    // and two in the header.
    ReplayReport report;
    report.outcome = "Victory";
    report.map_name = "Ocean";
    report.date_time = "d t";
    EXPECT_EQ(outcome_banner_text(report), "VICTORY");
    EXPECT_EQ(strip_info_line(report), "Ocean \u00B7 d t");
    EXPECT_EQ(header_info_line(report), "Ocean  \u00B7  d t");
    // Empty fields don't remove the separator, so an empty report still gives a dot with its
    // spaces.
    EXPECT_EQ(outcome_banner_text(ReplayReport{}), "");
    EXPECT_EQ(strip_info_line(ReplayReport{}), " \u00B7 ");
    EXPECT_EQ(header_info_line(ReplayReport{}), "  \u00B7  ");
}

TEST(ReportDamageDecisions, StartDetailRow) {
    // The own row is last here, so finding "me" shows that it is preferred over the earlier
    // "first". Once it is removed, the first row that is no bot is taken.
    std::vector<ResultRow> allies = damage_rows_of(json::array({
        {{"name", "bot"}, {"is_bot", true}},
        {{"name", "first"}},
        {{"name", "me"}, {"is_self", true}},
    }));
    EXPECT_EQ(start_detail_row(allies)->player.name, "me");
    allies.pop_back();
    EXPECT_EQ(start_detail_row(allies)->player.name, "first");
    // Bots are no fallback: a list of bots alone gives no row, just as an empty list does.
    EXPECT_FALSE(start_detail_row(damage_rows_of(json::array({{{"is_bot", true}}}))));
    EXPECT_FALSE(start_detail_row({}));
}

// ---- Drawing ----

using testing::HeadlessImGui;

// The account id also ends the row's widget id, as in results_row/11, so each row of a report
// needs its own id for the tests to find it.
json result_row(std::int64_t id, const std::string& name, double damage) {
    return {{"account_id", id},
            {"name", name},
            {"ship_name", "Ship " + name},
            {"ship_class", "DD"},
            {"tier_roman", "X"},
            {"damage", damage},
            {"survived", true},
            {"frags", 1},
            {"xp", 1500},
            {"hits", 40},
            {"distance", 20.5},
            {"battle_survival", 600},
            {"nation", "usa"},
            {"has_battle_result", true}};
}

// The team totals match the rows: 90000 + 40000 + 10000 = 140000 and 75000 + 20000 = 95000. A test
// that changes a row's damage must change the total as well if it wants them to agree.
json sample_report() {
    json allies = json::array({result_row(1, "Self", 90000), result_row(2, "Mate", 40000),
                               result_row(3, ":Bot:", 10000)});
    allies[0]["is_self"] = true;
    allies[2]["is_bot"] = true;
    json enemies = json::array({result_row(11, "Foe", 75000), result_row(12, "Other", 20000)});
    return {{"has_results", true},
            {"outcome", "Victory"},
            {"outcome_reason", "5 ships survived vs 2"},
            {"mode", "Random Battle"},
            {"map_name", "Ocean"},
            {"date_time", "17.12.2026 21:04:11"},
            {"allies", allies},
            {"enemies", enemies},
            {"ally_damage", 140000},
            {"enemy_damage", 95000},
            {"mvp_account_id", 1}};
}

// The section of a report answer with the ratings `state` holds, as the report page prepares it.
void draw_section(AppState& state, const json& answer) {
    // An answer that can't be decoded becomes an empty report here, so the section still draws,
    // only without data.
    const ReplayReport report = decode_replay_report(answer).value.value_or(ReplayReport{});
    const ReplayRatings ratings = state.report.replay_pr.record.value_or(ReplayRatings{});
    // Built anew for each frame, so a change to the ratings or to streamer mode in the state shows
    // in the next frame. The rows live only until this function returns.
    const ResultsRows rows = results_rows(report, ratings, state.prefs.streamer_mode);
    report_damage_section(state, report, rows);
}

struct SectionFrame {
    HeadlessImGui gui{1600, 1000};
    PaintRecorder recorder;
    AppState state;
    json report = sample_report();

    // The function returned refers to this object and reads state and report when it runs, so
    // edits made between frames take effect, and the object must outlive the function.
    std::function<void()> body() {
        return [this] { testing::in_window([this] { draw_section(state, report); }); };
    }
    // Clearing first leaves just this frame's records; without it a text from an earlier frame
    // would still be found.
    void draw() {
        recorder.clear();
        gui.frames(1, body());
    }
    // Draws a frame first so that the rectangle matches the current layout. The ASSERT leaves only
    // this function, so after a failed lookup the calling test goes on without a click.
    void click(const std::string& id) {
        draw();
        const auto r = recorder.widget_rect(id);
        ASSERT_TRUE(r) << id;
        gui.click(r->centre().x, r->centre().y, body());
    }
};

TEST(ReportDamageDraw, EnemyHeaderSortsBothAndRowsSelectButBotsDoNot) {
    SectionFrame frame;
    frame.gui.frames(3, frame.body());
    // The last "POT" header drawn is the enemies'.
    frame.click("sort_header/POT");
    // There is one sort key for both tables. That no "DMG" header keeps its arrow in the next
    // frame shows that the allies' table followed the click on the enemies' header.
    EXPECT_EQ(frame.state.roster.results_sort, ResultsSortKey::Pot);
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("POT \u25BC"));
    EXPECT_FALSE(frame.recorder.find_text("DMG \u25BC"));

    frame.click("results_row/11");
    ASSERT_TRUE(frame.state.dialogs.player_detail);
    // The player window opens on the row as the report holds it.
    const JsonRead<ResultRow> foe = decode_report_row(frame.report["enemies"][0]);
    ASSERT_TRUE(foe.ok()) << foe.error;
    EXPECT_EQ(serialize_player_row(frame.state.dialogs.player_detail->player),
              serialize_player_row(foe.value->player));
    EXPECT_EQ(frame.state.dialogs.player_detail->result, foe.value->result);
    // Guards the comparison above, which two default results would also pass.
    EXPECT_TRUE(frame.state.dialogs.player_detail->result.has_battle_result);

    frame.draw();
    EXPECT_FALSE(frame.recorder.widget_rect("results_row/3")) << "a bot's row takes no pointer";
    EXPECT_TRUE(frame.recorder.widget_rect("results_row/2"));
}

TEST(ReportDamageDraw, SelfRowMarkAndHoverOutlineButNotOverBots) {
    SectionFrame frame;
    frame.gui.frames(3, frame.body());
    frame.draw();
    // Looks for the exact premultiplied colour among the rectangles of the latest records. Both
    // helpers read the recorder at the time of the call, so a draw must come before each check.
    auto has_fill = [&](Colour colour) {
        for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::FilledRect))
            if (r.colour == colour) return true;
        return false;
    };
    auto has_outline = [&] {
        // The colour alone isn't enough to identify the outline, so the corner radius has to match
        // too.
        for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::StrokedRect))
            if (r.colour == premultiplied(90, 24, 31, 102) && r.radius == 7.0f) return true;
        return false;
    };
    EXPECT_TRUE(has_fill(premultiplied(11, 3, 4, 13))) << "the own row's tint";
    EXPECT_FALSE(has_outline());

    const auto mate = frame.recorder.widget_rect("results_row/2");
    ASSERT_TRUE(mate);
    // The steps of 56 further down depend on this height. The rows stand in the order 90000,
    // 40000, 10000, which puts the bot right under the mate.
    EXPECT_FLOAT_EQ(mate->height(), 56.0f);
    ImGui::GetIO().MousePos = mate->centre();
    // ImGui takes in a new mouse position at the start of a frame, so one frame runs to settle the
    // hover before the recorded one.
    frame.gui.frames(1, frame.body());
    frame.draw();
    EXPECT_TRUE(has_outline());
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    // The bot's row lies one row below the mate's: no outline, no hand, no selection.
    ImGui::GetIO().MousePos = ImVec2(mate->centre().x, mate->centre().y + 56.0f);
    frame.gui.click(mate->centre().x, mate->centre().y + 56.0f, frame.body());
    frame.draw();
    EXPECT_FALSE(has_outline());
    EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    EXPECT_FALSE(frame.state.dialogs.player_detail);
}

TEST(ReportDamageDraw, BannerGlowTilesAndTeamDamage) {
    SectionFrame frame;
    frame.gui.frames(2, frame.body());
    frame.draw();
    // Letter by letter, each letter seven times (six glow copies and the letter) at 60 points.
    int v_copies = 0;
    // "VICTORY" has a single V, so the count equals the copies of one letter. Size and font keep a
    // V from other texts out of it.
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Text))
        if (r.text == "V" && r.size == 60.0f && r.family == FontFamily::Display) ++v_copies;
    EXPECT_EQ(v_copies, 7);
    EXPECT_TRUE(frame.recorder.find_text("5 ships survived vs 2"));
    // The own 90000 is the highest of all damages, and the bot is included in the 5.
    EXPECT_TRUE(frame.recorder.find_text("#1 / 5"));
    EXPECT_TRUE(frame.recorder.find_text("140K"));
    EXPECT_TRUE(frame.recorder.find_text("95K"));
    EXPECT_TRUE(frame.recorder.find_text("140K team dmg"));
    EXPECT_TRUE(frame.recorder.find_text("2 players · 3 ships")) << "the bot is a ship, no player";
    EXPECT_TRUE(frame.recorder.find_text("BOT"));
    EXPECT_TRUE(frame.recorder.find_text("MVP"));
}

TEST(ReportDamageDraw, CardLinesNeverCrossText) {
    SectionFrame frame;
    frame.gui.frames(2, frame.body());
    frame.draw();
    std::vector<float> hairlines;
    std::vector<float> dividers;
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Line)) {
        // The first point is enough to give the height, since these lines are horizontal. Lines
        // are told apart by colour alone, so a change of either colour must be repeated here.
        if (r.colour == premultiplied(40, 43, 46, 40)) hairlines.push_back(r.points[0].y);
        if (r.colour == premultiplied(61, 61, 61, 12)) dividers.push_back(r.points[0].y);
    }
    // The damage card's, then the two tables' hairlines, each above its card's first row.
    ASSERT_EQ(hairlines.size(), 3u);
    const PaintRecord* kills = frame.recorder.find_text("KILLS");
    ASSERT_TRUE(kills);
    // Screen y grows downwards, so the smaller value is the higher one.
    EXPECT_LT(hairlines[0], kills->rect.top());
    // The damage card's divider (drawn first) runs under the outcome strip, not through it.
    ASSERT_FALSE(dividers.empty());
    EXPECT_GT(dividers[0], kills->rect.bottom());
    // A text from 20 to 40 is crossed by a line at 30, but one at exactly 20 or 40 only touches it
    // and passes.
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Text))
        if (r.rect.top() < dividers[0] && r.rect.bottom() > dividers[0])
            ADD_FAILURE() << "the divider crosses \"" << r.text << "\"";
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Text))
        for (const float y : hairlines)
            if (r.rect.top() < y && r.rect.bottom() > y)
                ADD_FAILURE() << "a hairline crosses \"" << r.text << "\"";
}

TEST(ReportDamageDraw, OpenDetailOnStart) {
    SectionFrame frame;
    frame.state.dialogs.open_detail_on_start = true;
    // The request is taken in the very first frame. It must be cleared then, or closing the player
    // window would open it again in the next frame.
    frame.draw();
    EXPECT_FALSE(frame.state.dialogs.open_detail_on_start);
    ASSERT_TRUE(frame.state.dialogs.player_detail);
    EXPECT_EQ(frame.state.dialogs.player_detail->player.name, "Self");

    // An open player stays; the request is cleared all the same.
    SectionFrame open;
    open.state.dialogs.player_detail = ResultRow{};
    open.state.dialogs.player_detail->player.name = "someone";
    open.state.dialogs.open_detail_on_start = true;
    open.draw();
    EXPECT_EQ(open.state.dialogs.player_detail->player.name, "someone");
    EXPECT_FALSE(open.state.dialogs.open_detail_on_start);

    // The enemies are still in the report, yet no window opens: the start row comes from the
    // allies only.
    SectionFrame empty;
    empty.report["allies"] = json::array();
    empty.state.dialogs.open_detail_on_start = true;
    empty.draw();
    EXPECT_FALSE(empty.state.dialogs.player_detail);
    EXPECT_FALSE(empty.state.dialogs.open_detail_on_start);
}

TEST(ReportDamageDraw, StreamerModeMasksNamesAfterMergingStatistics) {
    SectionFrame frame;
    frame.state.prefs.streamer_mode = true;
    // The rating is keyed by the real name. Were the rows masked before the lookup, "Foe" would
    // match nothing and 2222 would not be drawn.
    store_report_answer(frame.state.report, frame.state.report.replay_pr,
                        json{{"ready", true}, {"by_name", {{"Foe", {{"pr", 2222}}}}}},
                        decode_replay_ratings);
    frame.gui.frames(2, frame.body());
    frame.draw();
    EXPECT_FALSE(frame.recorder.find_text("Foe"));
    EXPECT_FALSE(frame.recorder.find_text("Mate"));
    // The own name is not masked.
    EXPECT_TRUE(frame.recorder.find_text("Self"));
    EXPECT_TRUE(frame.recorder.find_text("2222")) << "statistics found under the real name";
}

TEST(ReportDamageDraw, OddReportsDrawWithoutAssertions) {
    // An own row on a test ship: the section shows NDA and leaves out the rank.
    json test_own = sample_report();
    test_own["allies"][0]["ship_is_test"] = true;
    // Without an own row there are no personal tiles, and the map and date appear in the header's
    // wording with the wider spacing.
    json no_own = sample_report();
    no_own["allies"][0].erase("is_self");
    json bare = {{"has_results", true}};
    json odd = sample_report();  // an answer that does not decode: the section of no report
    odd["allies"].push_back(7);
    odd["enemies"][0]["damage"] = "lots";
    odd["ally_damage"] = "x";
    // Null and an array stand for answers of the wrong kind. Each report is drawn in a wide and a
    // narrow window, with a new context and state so that nothing carries over.
    for (const json& report : {test_own, no_own, bare, odd, json(), json::array()}) {
        for (const ImVec2 size : {ImVec2(1600, 1000), ImVec2(960, 800)}) {
            HeadlessImGui gui(size.x, size.y);
            PaintRecorder recorder;
            AppState state;
            EXPECT_NO_THROW(gui.frames(3, [&] {
                testing::in_window([&] { draw_section(state, report); });
            })) << report.dump();
            // The loop works on copies, so the case is recognised by comparing values. The records
            // are not cleared between the three frames, so the absence of RANK holds for all of
            // them.
            if (report == test_own) {
                EXPECT_TRUE(recorder.find_text("NDA"));
                EXPECT_FALSE(recorder.find_text("RANK"));
            }
            if (report == no_own) {
                EXPECT_TRUE(recorder.find_text("Ocean  \u00B7  17.12.2026 21:04:11"));
            }
        }
    }
}

TEST(ReportDamageDraw, DemoSectionDrawsTheFirstListedBattle) {
    HeadlessImGui gui;
    PaintRecorder recorder;
    AppState state;
    EXPECT_NO_THROW(
        gui.frames(1, [&] { testing::in_window([&] { demo_damage_section(state); }); }));
    // With no history stored the demo has no battle to show and paints nothing. It also shows that
    // the test window itself adds no records, which would spoil this check.
    EXPECT_TRUE(recorder.records().empty());
    store_report_answer(state.report, state.report.history,
                        json{{"available", true}, {"battles", json::array({demo_battle_step()})}},
                        decode_history_list);
    gui.frames(2, [&] { testing::in_window([&] { demo_damage_section(state); }); });
    EXPECT_TRUE(recorder.find_text("ALLIES"));
    EXPECT_TRUE(recorder.find_text("ENEMIES"));
}

}  // namespace
}  // namespace tidebell::ui
