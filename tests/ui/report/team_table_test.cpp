/*
 * Checks the roster tables of both teams on two levels. The sorting, title, badge, cell, pill and
 * geometry tests call single functions with hand-made PlayerRow values. The drawing tests run
 * report_team_tables in a headless window through TeamFrame, which owns the search text, the sort
 * and the selection that the tables read or change, so a click in one frame shows its effect in
 * the next. Widgets are found by id in the recorder, so a frame must be drawn before a click can
 * be placed.
 */
#include "ui/report/team_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui::team_table_test {
namespace {

using nlohmann::json;

// Every ordered comparison with it is false, so a plain less-than on such keys would not give a
// sort the consistent order it needs.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The id also gives the name, so player(102, …) is "P102". Flags such as is_bot stay at their
// defaults until with() changes them.
PlayerRow player(std::int64_t id, PlayerStats stats) {
    PlayerRow row;
    row.account_id = id;
    row.name = "P" + std::to_string(id);
    row.tier = 10;
    row.stats = stats;
    return row;
}

// Takes the row by value, so a change for one case leaves the shared base row as it was for the
// others.
template <class F>
PlayerRow with(PlayerRow row, F change) {
    change(row);
    return row;
}

// shown_team_rows hands out pointers into the caller's rows, so the ids are copied out here. The
// empty search text filters nothing, which leaves the sort as the only influence on the result.
std::vector<std::int64_t> order(std::span<const PlayerRow> rows, RosterSort sort) {
    std::vector<std::int64_t> ids;
    for (const PlayerRow* row : shown_team_rows(rows, "", sort))
        ids.push_back(row->account_id);
    return ids;
}

// ---- Sort ----

TEST(TeamTableSort, KeysFallbacksAndRowsThatGoLast) {
    // The two sets of figures are built to pull in different directions: s has the better account
    // values (1500 PR, 61.0 WR), while strong has the better ship PR (1450) and more battles. A
    // key taken from the wrong source therefore changes the order.
    PlayerStats s;
    s.pr = 1400;
    s.account_pr = 1500;
    s.ship_wr = 48.0;
    s.account_wr = 61.0;
    s.battles = 900;
    PlayerStats strong;
    strong.pr = 1450;
    strong.account_wr = 50.0;
    strong.avg_damage = 70000;
    strong.battles = 12000;

    const std::vector<PlayerRow> rows = {
        with(player(1, {}), [](PlayerRow& r) { r.is_bot = true; }),
        with(player(2, strong), [](PlayerRow& r) { r.stats_hidden = true; }),
        // A test ship sorts by its account PR, though its cell shows "NDA".
        with(player(3, s), [](PlayerRow& r) { r.ship_is_test = true; }),
        player(4, strong),
        with(player(5, {}), [](PlayerRow& r) { r.stats.reset(); }),
        player(6, s),
    };
    // Row 3 leads with its account's 1500, then come row 4 with 1450 and row 6 with its ship's
    // 1400. The bot, the hidden profile and the row without statistics follow in roster order,
    // although row 2 carries the same figures as row 4.
    EXPECT_EQ(order(rows, RosterSort::Pr), (std::vector<std::int64_t>{3, 4, 6, 1, 2, 5}));
    // WR: the ship's 48.0 counts, not the account's 61.0.
    EXPECT_EQ(order(rows, RosterSort::Wr), (std::vector<std::int64_t>{4, 3, 6, 1, 2, 5}));
    // Rows 3 and 6 tie at 900 battles and keep their roster order behind row 4's 12000.
    EXPECT_EQ(order(rows, RosterSort::Btl), (std::vector<std::int64_t>{4, 3, 6, 1, 2, 5}));
    EXPECT_EQ(order(rows, RosterSort::None), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(team_sort_value(player(6, s), RosterSort::Wr), 48.0);
    // s has no damage figure, so there is no key at all, which differs from a key of 0.
    EXPECT_FALSE(team_sort_value(player(6, s), RosterSort::Dmg));
}

TEST(TeamTableSort, NotANumberGoesLastAndEqualKeysKeepRosterOrder) {
    PlayerStats nan_wr;
    nan_wr.ship_wr = kNaN;
    PlayerStats fifty;
    fifty.ship_wr = 50.0;
    // A long list, so the sort's strict weak order matters beyond insertion sorting.
    std::vector<PlayerRow> rows;
    // Ids 0, 3, … 39 get the NaN, which makes 14 such rows spread among 26 equal ones.
    for (int i = 0; i < 40; ++i)
        rows.push_back(player(i, i % 3 == 0 ? nan_wr : fifty));
    const std::vector<std::int64_t> ids = order(rows, RosterSort::Wr);
    // The 26 rows at 50.0 come first in rising id, then the 14 NaN rows, also in rising id. Any
    // instability within either group shows up as a mismatch.
    std::vector<std::int64_t> expected;
    for (int i = 0; i < 40; ++i)
        if (i % 3 != 0) expected.push_back(i);
    for (int i = 0; i < 40; i += 3)
        expected.push_back(i);
    EXPECT_EQ(ids, expected);
    // Both directions are checked, since a comparison that answered true both ways would be no
    // valid order: rows[0] holds the NaN and may not precede rows[1].
    EXPECT_FALSE(team_row_compare(rows[0], rows[1], RosterSort::Wr));
    EXPECT_TRUE(team_row_compare(rows[1], rows[0], RosterSort::Wr));
}

TEST(TeamTableSort, HeaderClickTogglesBackToNone) {
    // A click on the active column clears the sort, and a click on another column replaces it at
    // once without passing through None.
    EXPECT_EQ(toggled_team_sort(RosterSort::None, RosterSort::Dmg), RosterSort::Dmg);
    EXPECT_EQ(toggled_team_sort(RosterSort::Dmg, RosterSort::Dmg), RosterSort::None);
    EXPECT_EQ(toggled_team_sort(RosterSort::Pr, RosterSort::Btl), RosterSort::Btl);
}

// ---- Title line ----

TEST(TeamTableTitle, CountAndAveragePr) {
    const std::vector<PlayerRow> rows = {
        player(1, {}), with(player(2, {}), [](PlayerRow& r) { r.is_bot = true; }), player(3, {})};
    // The bot is left out of the count, so three rows give 2.
    EXPECT_EQ(team_player_count(rows), 2u);
    // The ship average has priority: 1523.4 beats 1700. With it absent, the second figure, 1699.5,
    // is used and rounds to 1700.
    const struct {
        SideSummary summary;
        std::string text;
    } cases[] = {
        {{1523.4, 1700, {}, {}, {}, 3}, "avg PR 1523"},
        {{std::nullopt, 1699.5, {}, {}, {}, 3}, "avg PR 1700"},
        {SideSummary{}, "avg PR —"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(team_avg_pr_label(c.summary), c.text) << c.text;
}

// ---- Badge, cells, pills ----

TEST(TeamTableRows, RatingBadgePerCase) {
    const Colour muted = rgb(0x7e8c9a);
    // Ship and account figures differ for PR, win rate and damage alike, so a badge that reads the
    // wrong one shows a different text.
    PlayerStats s;
    s.pr = 1234.4;
    s.pr_estimated = true;
    s.account_pr = 2000;
    s.ship_wr = 57.0;
    s.account_wr = 55.0;
    s.avg_damage = 80000;
    s.account_avg_damage = 50000;
    const PlayerRow normal = player(1, s);
    // Cases without a tag are muted as well. A player with no battles in the ship shows the
    // account figure without a tag, for example a muted "2000", while a test ship shows the same
    // 2000 with its tag and colour.
    const struct {
        const char* what;
        PlayerRow row;
        RatingMetric metric;
        RatingBadge badge;
    } cases[] = {
        {"estimated ship PR", normal, RatingMetric::Pr, {"~1234", "AVG", rgb(0xfacc15)}},
        {"account PR", normal, RatingMetric::AccPr, {"2000", "GREAT", rgb(0x22d3ee)}},
        {"ship WR", normal, RatingMetric::Wr, {"57.0%", "GREAT", rgb(0x22d3ee)}},
        {"account WR", normal, RatingMetric::AccWr, {"55.0%", "V.GOOD", rgb(0x15803d)}},
        {"ship damage", normal, RatingMetric::Dmg, {"80K", "GREAT", rgb(0x22d3ee)}},
        {"bot",
         with(normal, [](PlayerRow& r) { r.is_bot = true; }),
         RatingMetric::Pr,
         {"BOT", std::nullopt, muted}},
        {"hidden with clan average",
         with(normal,
              [](PlayerRow& r) {
                  // The clan's average PR replaces the player's own figures even when the metric
                  // asked for is the win rate, and the ≈ sign marks it as a substitute.
                  r.stats_hidden = true;
                  r.clan_avg_pr = 1450.0;
              }),
         RatingMetric::Wr,
         {"\u22481450", "CLAN", premultiplied(63, 189, 109, 217)}},
        {"hidden",
         with(normal, [](PlayerRow& r) { r.stats_hidden = true; }),
         RatingMetric::Pr,
         {"—", std::nullopt, muted}},
        {"no statistics",
         with(normal, [](PlayerRow& r) { r.stats.reset(); }),
         RatingMetric::Pr,
         {"—", std::nullopt, muted}},
        {"no ship battles, WR",
         with(normal, [](PlayerRow& r) { r.no_ship_battles = true; }),
         RatingMetric::Wr,
         {"55.0%", std::nullopt, muted}},
        {"no ship battles, PR",
         with(normal, [](PlayerRow& r) { r.no_ship_battles = true; }),
         RatingMetric::Pr,
         {"2000", std::nullopt, muted}},
        {"no ship battles, DMG",
         with(normal, [](PlayerRow& r) { r.no_ship_battles = true; }),
         RatingMetric::AccDmg,
         {"50K", std::nullopt, muted}},
        // A test ship shows the account values.
        {"test ship PR",
         with(normal, [](PlayerRow& r) { r.ship_is_test = true; }),
         RatingMetric::Pr,
         {"2000", "GREAT", rgb(0x22d3ee)}},
        {"test ship WR",
         with(normal, [](PlayerRow& r) { r.ship_is_test = true; }),
         RatingMetric::Wr,
         {"55.0%", "V.GOOD", rgb(0x15803d)}},
        {"missing value", player(2, {}), RatingMetric::Wr, {"—", std::nullopt, muted}},
        {"win rate not a number",
         player(3,
                [] {
                    // Here the win rate is present but not a number, whereas the case above has
                    // none; both must end in the same dash.
                    PlayerStats n;
                    n.ship_wr = kNaN;
                    return n;
                }()),
         RatingMetric::Wr,
         {"—", std::nullopt, muted}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(team_rating_badge(c.row, c.metric), c.badge) << c.what;
}

TEST(TeamTableRows, StatCellsPerCase) {
    // The dash has three colours in this test: this faint one when the whole row has nothing to
    // show, a bright one for a single absent damage or battle count, and a muted one for an absent
    // PR.
    const CellText faint{"—", rgb(0x687684)};
    const CellText nda{"NDA", rgb(0xd6b05c)};
    PlayerStats s;
    s.pr = 1550;
    s.ship_wr = 54.0;
    s.avg_damage = 45678;
    s.battles = 12345;
    const PlayerRow normal = player(1, s);
    using Cells = std::array<CellText, 4>;
    // Damage is shortened (45678 becomes 45.7K), but the battle count is printed in full.
    EXPECT_EQ(team_stat_cells(normal),
              (Cells{CellText{"1550", rgb(0x047857)}, CellText{"54.0%", rgb(0x15803d)},
                     CellText{"45.7K", rgb(0xeef2f6)}, CellText{"12345", rgb(0xeef2f6)}}));
    EXPECT_EQ(team_stat_cells(with(normal, [](PlayerRow& r) { r.is_bot = true; })),
              (Cells{faint, faint, faint, faint}));
    // A hidden test ship shows dashes: the hidden case comes first.
    EXPECT_EQ(team_stat_cells(with(normal,
                                   [](PlayerRow& r) {
                                       r.stats_hidden = true;
                                       r.ship_is_test = true;
                                   })),
              (Cells{faint, faint, faint, faint}));
    EXPECT_EQ(team_stat_cells(with(normal, [](PlayerRow& r) { r.ship_is_test = true; })),
              (Cells{nda, nda, nda, nda}));
    EXPECT_EQ(team_stat_cells(with(normal, [](PlayerRow& r) { r.stats.reset(); })),
              (Cells{faint, faint, faint, faint}));

    // With no ship figures, PR and win rate fall back to the account's, and the account's own
    // estimate flag puts the ~ in front. The win rate of 49.95 prints as 50.0%.
    PlayerStats account;
    account.account_pr = 1200;
    account.account_pr_estimated = true;
    account.account_wr = 49.95;
    EXPECT_EQ(team_stat_cells(player(2, account)),
              (Cells{CellText{"~1200", rgb(0xfacc15)}, CellText{"50.0%", rgb(0xfb923c)},
                     CellText{"—", rgb(0xeef2f6)}, CellText{"—", rgb(0xeef2f6)}}));
    EXPECT_EQ(team_stat_cells(player(3, {}))[0], (CellText{"—", rgb(0x7e8c9a)}));
}

TEST(TeamTableRows, PillOrder) {
    PlayerStats s;
    PlayerRow row = player(1, s);
    row.is_self = true;
    row.ship_is_test = true;
    row.ship_leaderboard_rank = 3;
    row.ranked_rank = 1;
    auto texts = [](const std::vector<Badge>& pills) {
        std::vector<std::string> out;
        for (const Badge& b : pills)
            out.push_back(b.text);
        return out;
    };
    const std::vector<std::string> test_ship = texts(team_pills(row, true, RatingMetric::Pr));
    // Stops the test here on a short list, because begin() + 3 below would run past its end.
    ASSERT_GE(test_ship.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(test_ship.begin(), test_ship.begin() + 3)),
              (std::vector<std::string>{"YOU", "TOP", "NDA"}));
    for (const std::string& t : test_ship)
        EXPECT_EQ(t.find("LB"), std::string::npos) << "no leaderboard badge for a test ship";
    // Only the test-ship flag changes, so the leaderboard badge that now appears was held back by
    // that flag and not by the rank.
    row.ship_is_test = false;
    const std::vector<std::string> normal = texts(team_pills(row, false, RatingMetric::Pr));
    EXPECT_NE(std::find_if(normal.begin(), normal.end(),
                           [](const std::string& t) { return t.rfind("LB", 0) == 0; }),
              normal.end());
    row.is_self = false;
    // With is_self off, BOT takes the first place that YOU held above.
    row.is_bot = true;
    EXPECT_EQ(texts(team_pills(row, false, RatingMetric::Pr)).front(), "BOT");
}

// ---- Overlay geometry ----

TEST(TeamTableOverlays, StatAreaHatchingAndStampBand) {
    // The row is 500 wide, and the statistics take its right-hand 216: 600 − 216 = 384. The height
    // is the row's own, 106 − 50 = 56.
    const Rect row{ImVec2(100, 50), ImVec2(600, 106)};
    const Rect area = team_stat_area(row);
    EXPECT_EQ(area.left(), 384.0f);
    EXPECT_EQ(area.right(), 600.0f);
    EXPECT_EQ(area.height(), 56.0f);

    const auto lines = hatch_lines(Rect{ImVec2(0, 0), ImVec2(30, 20)});
    // x from −20 in steps of 7 while below 30: −20, −13, … 29.
    ASSERT_EQ(lines.size(), 8u);
    // The first line climbs at 45 degrees from the bottom edge to the top, so its x grows by the
    // height, from −20 to 0. Starting at minus the height is what lets lines that begin left of
    // the rectangle still cross it.
    EXPECT_EQ(lines[0][0].x, -20.0f);
    EXPECT_EQ(lines[0][0].y, 20.0f);
    EXPECT_EQ(lines[0][1].x, 0.0f);
    EXPECT_EQ(lines[0][1].y, 0.0f);
    EXPECT_EQ(lines.back()[0].x, 29.0f);
    // With no height there is nothing to hatch, although the width is 30.
    EXPECT_TRUE(hatch_lines(Rect{ImVec2(0, 0), ImVec2(30, 0)}).empty());

    // 216 wide: half length min(0.86 × 216, 150) / 2 = 75, rising to the right.
    const auto band = nda_band(area);
    const ImVec2 c = area.centre();
    // The centre is (492, 78) and the band is tilted by about 6 degrees. Corner 0 lies 75 back
    // along the band and 10 up across it: x = 492 − 74.589 − 1.045 = 416.366 and y = 78 + 7.838 −
    // 9.945 = 75.893. Corner 2 is its mirror image through the centre.
    EXPECT_NEAR(band[0].x, c.x - 75 * 0.994524f - 1.045088f, 1e-3);
    EXPECT_NEAR(band[0].y, c.y + 75 * 0.104509f - 9.945239f, 1e-3);
    EXPECT_NEAR(band[2].x, c.x + 75 * 0.994524f + 1.045088f, 1e-3);
    // Screen y grows downwards, so a smaller y at the right-hand corner means the band rises.
    EXPECT_LT(band[1].y, band[0].y);
    // A narrow area: 0.86 × 100 / 2 = 43.
    const auto narrow = nda_band(Rect{ImVec2(0, 0), ImVec2(100, 56)});
    // Corners 0 and 1 lie on the same long edge, so the thickness cancels out and only the length
    // of 86 times the cosine remains, about 85.5.
    EXPECT_NEAR(narrow[1].x - narrow[0].x, 2 * 43 * 0.994524f, 1e-3);
}

// ---- Drawing ----

using testing::HeadlessImGui;

// Keeps between frames what the caller of report_team_tables must keep: the rows, the search text,
// the sort and the selection. The bodies it hands out capture its address, so it must stay in
// place while they are in use.
struct TeamFrame {
    HeadlessImGui gui{1600, 1000};
    PaintRecorder recorder;
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    // Only the allies get an average; the enemies are drawn with an empty summary, so each title
    // line shows a different text.
    SideSummary summary{1523, {}, {}, {}, {}, 4};
    std::string search;
    RosterSort sort = RosterSort::None;
    std::optional<ResultRow> selected;

    TeamFrame() {
        PlayerStats s;
        s.pr = 1600;
        s.ship_wr = 52;
        s.avg_damage = 60000;
        s.battles = 3000;
        for (int i = 1; i <= 4; ++i) {
            PlayerStats a = s;
            // Damage rises with the id, from 60000 for player 1 to 90000 for player 4, so sorting
            // by it moves player 4 above player 1.
            a.avg_damage = 50000.0 + 10000.0 * i;
            allies.push_back(player(i, a));
            enemies.push_back(player(100 + i, a));
        }
        // One row for each special look: the test ship (id 2) brings the stamp, the hidden profile
        // (id 3) its glyph, and the bot (id 104) a row that cannot be clicked.
        allies[0].is_self = true;
        allies[1].ship_is_test = true;
        allies[2].stats_hidden = true;
        enemies[3].is_bot = true;
    }
    std::function<void()> body() {
        return [this] {
            testing::in_window([this] {
                report_team_tables(allies, enemies, summary, SideSummary{}, search, 1, 0, sort,
                                   RatingMetric::Pr, selected);
            });
        };
    }
    // Clearing first makes the recorder describe exactly one frame, the latest.
    void draw() {
        recorder.clear();
        gui.frames(1, body());
    }
    // Draws a fresh frame before looking, since a sort or search may have moved the widget. An
    // unknown id fails the test but still returns an empty rectangle.
    Rect rect(const std::string& id) {
        draw();
        const auto r = recorder.widget_rect(id);
        EXPECT_TRUE(r) << id;
        return r.value_or(Rect{});
    }
    void click(const std::string& id) {
        const Rect r = rect(id);
        gui.click(r.centre().x, r.centre().y, body());
    }
};

TEST(TeamTableDraw, HeaderClicksToggleTheSharedSort) {
    TeamFrame frame;
    frame.gui.frames(3, frame.body());
    // The last "DMG" header drawn is the enemies'; it sorts both tables.
    frame.click("sort_header/DMG");
    EXPECT_EQ(frame.sort, RosterSort::Dmg);
    // The rows must be drawn once more, because the positions recorded so far come from before the
    // click.
    frame.draw();
    const auto first = frame.recorder.widget_rect("team_row/4");
    const auto last = frame.recorder.widget_rect("team_row/1");
    ASSERT_TRUE(first && last);
    EXPECT_LT(first->top(), last->top()) << "allies sorted by damage, highest first";
    EXPECT_TRUE(frame.recorder.find_text("DMG \u25BC"));
    frame.click("sort_header/DMG");
    EXPECT_EQ(frame.sort, RosterSort::None);
}

TEST(TeamTableDraw, RowClicksSelectButBotsNeither) {
    TeamFrame frame;
    frame.gui.frames(3, frame.body());
    frame.click("team_row/102");
    ASSERT_TRUE(frame.selected);
    // Comparing the serialised rows covers more than the id: the selection must carry the complete
    // player row.
    EXPECT_EQ(serialize_player_row(frame.selected->player), serialize_player_row(frame.enemies[1]));

    frame.draw();
    EXPECT_FALSE(frame.recorder.widget_rect("team_row/104")) << "a bot's row takes no pointer";

    // Overlays: the NDA stamp's band and rotated text, the hidden-profile glyph's ring.
    EXPECT_TRUE(frame.recorder.find_text("NDA \u00B7 UNDER TEST"));
    // The stamp's outline is recognised by its shape: closed, four corners, line width 2.
    bool band = false;
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Polyline))
        band = band || (r.closed && r.points.size() == 4 && r.width == 2.0f);
    EXPECT_TRUE(band);
    bool ring = false;
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Circle))
        ring = ring || r.radius == 1.8f;
    EXPECT_TRUE(ring);

    frame.search = "nobody";
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("No players match your search."));
    // The averages come from the summaries and not from the rows the search left over, so both
    // title lines survive a search without results.
    EXPECT_TRUE(frame.recorder.find_text("avg PR 1523"));
    EXPECT_TRUE(frame.recorder.find_text("avg PR —"));
}

}  // namespace
}  // namespace tidebell::ui::team_table_test
