/*
 * Checks the fleet view of a battle in three layers. The first covers rules that turn a player row
 * into cells, tags, name pieces and colours; the second covers arithmetic for panel geometry and
 * cell spacing. The last draws both team columns in a headless frame, where FleetFrame supplies
 * the rosters, the state and a recorder, and clicks or hovers panels by their widget ids. A row's
 * state (bot, hidden, no ship battles, no statistics) is decided before its numbers, so most cases
 * start from a complete row and change one thing.
 */
#include "ui/battle/battle_fleet.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "monitor/demo.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/battle/battle_columns.hpp"
#include "ui/streamer.hpp"

namespace tidebell::ui::battle_fleet_test {
namespace {

using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr Colour kMuted = rgb(0x7e8c9a);
constexpr Colour kBright = rgb(0xeef2f6);

PlayerRow rated(std::optional<double> pr, std::optional<double> account_pr = std::nullopt) {
    PlayerRow row;
    row.name = "Player";
    row.tier = 8;
    PlayerStats stats;
    stats.pr = pr;
    stats.account_pr = account_pr;
    row.stats = stats;
    return row;
}

// The row is taken by value, so a change in one case cannot leak into another, and the call can be
// nested inside a case table.
template <class F>
PlayerRow with(PlayerRow row, F change) {
    change(row);
    return row;
}

// ---- Cell rules ----

TEST(BattleFleetCells, StatCellFollowsRowStateThenMetric) {
    struct Case {
        const char* what;
        PlayerRow row;
        RatingMetric metric;
        StatCell expected;
    };
    // The states are tried in order: a bot or a hidden profile wins over a good rating of 2500.
    // Next come ships without battles, where account values are preferred, then missing
    // statistics, and only after these the chosen metric.
    const Case cases[] = {
        {"bot",
         with(rated(2500), [](auto& r) { r.is_bot = true; }),
         RatingMetric::Pr,
         {"BOT", "", kMuted}},
        // The clan's #047857 with every colour channel × 0.85 + 0.5 (truncated), alpha 217.
        {"hidden with clan PR",
         with(rated(2500),
              [](auto& r) {
                  // Traced per channel, 4 gives 3.9 and is cut to 3, 120 gives 102.5 and becomes
                  // 102, and 87 gives 74.45 and becomes 74. The clan's PR is shown although the
                  // metric is the win rate.
                  r.stats_hidden = true;
                  r.clan_avg_pr = 1600;
              }),
         RatingMetric::Wr,
         {"≈1600", "CLAN", Colour{3, 102, 74, 217}}},
        {"hidden without clan PR",
         with(rated(2500), [](auto& r) { r.stats_hidden = true; }),
         RatingMetric::Pr,
         {"—", "", kMuted}},
        {"no ship battles: account PR first",
         with(rated(1500, 1432.6),
              [](auto& r) {
                  // 1432.6 is rounded to 1433, and the estimate mark comes from the account's own
                  // flag. Such cells stay muted and carry no rating word. In the next case an
                  // account PR of 0.0 counts as missing, so the ship's 1500 is used.
                  r.no_ship_battles = true;
                  r.stats->account_pr_estimated = true;
              }),
         RatingMetric::Pr,
         {"~1433", "", kMuted}},
        {"no ship battles: ship PR when the account has none",
         with(rated(1500, 0.0), [](auto& r) { r.no_ship_battles = true; }),
         RatingMetric::AccPr,
         {"1500", "", kMuted}},
        {"no ship battles: account win rate",
         with(rated(1500),
              [](auto& r) {
                  r.no_ship_battles = true;
                  r.stats->account_wr = 54.04;
              }),
         RatingMetric::Wr,
         {"54.0%", "", kMuted}},
        {"no ship battles: damage falls back to the ship's",
         with(rated(1500),
              [](auto& r) {
                  // No account damage is set, so even the account damage metric falls back to the
                  // ship's value when there are no ship battles. With ship battles, the last case
                  // below shows the account's figure.
                  r.no_ship_battles = true;
                  r.stats->avg_damage = 44'000;
              }),
         RatingMetric::AccDmg,
         {"44K", "", kMuted}},
        {"no ship battles, nothing known",
         with(rated(std::nullopt), [](auto& r) { r.no_ship_battles = true; }),
         RatingMetric::Wr,
         {"—", "", kMuted}},
        {"no statistics",
         with(rated(1), [](auto& r) { r.stats.reset(); }),
         RatingMetric::Pr,
         {"—", "", kMuted}},
        {"PR estimated",
         with(rated(1600), [](auto& r) { r.stats->pr_estimated = true; }),
         RatingMetric::Pr,
         {"~1600", "V.GOOD", rgb(0x047857)}},
        {"PR of a test ship is the account's",
         with(rated(3000, 1200), [](auto& r) { r.ship_is_test = true; }),
         RatingMetric::Pr,
         {"1200", "AVG", rgb(0xfacc15)}},
        {"WR falls back to the account",
         with(rated(1), [](auto& r) { r.stats->account_wr = 56; }),
         RatingMetric::Wr,
         {"56.0%", "GREAT", rgb(0x22d3ee)}},
        {"WR fourth step is the win-rate green",
         with(rated(1),
              [](auto& r) {
                  // The ship's 54 is preferred over the account's 70. Its green is not the one the
                  // PR uses for the same word V.GOOD, so the two scales must not share a colour
                  // table unchecked.
                  r.stats->ship_wr = 54;
                  r.stats->account_wr = 70;
              }),
         RatingMetric::Wr,
         {"54.0%", "V.GOOD", rgb(0x15803d)}},
        {"DMG of a tier-0 ship: ratio 0.8",
         with(rated(1),
              [](auto& r) {
                  // A ratio of 0.8 at 44,000 damage means a reference of 55,000 for a ship whose
                  // tier is 0.
                  r.tier = 0;
                  r.stats->avg_damage = 44'000;
              }),
         RatingMetric::Dmg,
         {"44K", "BELOW", rgb(0xfb923c)}},
        {"ACC PR not positive", rated(2000, -5.0), RatingMetric::AccPr, {"—", "", kMuted}},
        {"ACC PR", rated(1000, 2500), RatingMetric::AccPr, {"2500", "SUPER", rgb(0x9333ea)}},
        {"ACC WR missing", rated(1000), RatingMetric::AccWr, {"—", "", kMuted}},
        {"ACC DMG ignores the ship's damage",
         with(rated(1),
              [](auto& r) {
                  // Both damages are set and differ widely: 20,000 from the ship must not affect
                  // the result, which is the account's 110,000.
                  r.tier = 10;
                  r.stats->avg_damage = 20'000;
                  r.stats->account_avg_damage = 110'000;
              }),
         RatingMetric::AccDmg,
         {"110K", "SUPER", rgb(0x9333ea)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stat_cell(c.row, c.metric), c.expected);
    }
}

TEST(BattleFleetCells, PlayerTagsGiveOneRatingAndOneExperienceTag) {
    // Writes through row.stats, so it must be applied while the statistics exist; the case without
    // them uses rated() and reset() instead.
    auto stats_of = [](PlayerRow row, std::optional<std::int64_t> battles,
                       std::optional<std::int64_t> ship_battles) {
        row.stats->battles = battles;
        row.stats->ship_battles = ship_battles;
        return row;
    };
    struct Case {
        const char* what;
        PlayerRow row;
        std::vector<PlayerTag> expected;
    };
    // At most one tag of each kind appears. A ship with 0 battles is a NEW SHIP even when 300
    // account battles would also make a ROOKIE. 200 ship battles earn SHIP MAIN and 199 do not, so
    // the "great" row falls through to ROOKIE at 500 account battles. An account count of 0 gives
    // no experience tag.
    const Case cases[] = {
        {"bot", with(rated(100), [](auto& r) { r.is_bot = true; }), {}},
        {"hidden", with(rated(100), [](auto& r) { r.stats_hidden = true; }), {}},
        {"no statistics", with(rated(100), [](auto& r) { r.stats.reset(); }), {}},
        {"bad, new ship before rookie",
         stats_of(rated(100), 300, 0),
         {{"WEAK", rgb(0xb86666)}, {"NEW SHIP", kMuted}}},
        {"super shows UNICUM in the cell colour",
         stats_of(rated(2600), 9000, 50),
         {{"UNICUM", rgb(0x9333ea)}}},
        {"unicum, ship main",
         stats_of(rated(2200), 9000, 200),
         {{"UNICUM", rgb(0xc084fc)}, {"SHIP MAIN", kMuted}}},
        {"great", stats_of(rated(1800), 500, 199), {{"THREAT", rgb(0xd6b05c)}, {"ROOKIE", kMuted}}},
        {"good says nothing", stats_of(rated(1400), 0, 10), {}},
        {"no rating tag without a tier word",
         with(stats_of(rated(100), 9000, 250), [](auto& r) { r.no_ship_battles = true; }),
         {{"SHIP MAIN", kMuted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(player_tags(c.row, RatingMetric::Pr), c.expected);
    }
}

TEST(BattleFleetCells, ColumnCellsByColumn) {
    struct Case {
        BattleColumn column;
        PlayerStats stats;
        std::int64_t tier;
        ColumnCell expected;
    };
    // The change is a generic function applied to empty statistics, so each case sets a single
    // field and shows what a column does when the rest is missing.
    auto stats = [](auto change) {
        PlayerStats s;
        change(s);
        return s;
    };
    // Counts are shortened by size: 999 and 2,999 stay whole, 12,345 becomes 12.3K and 1,234,567
    // becomes 1.23M. The damage and frags cases set just the account averages, so those columns
    // fall back to them. Win rates have two decimals here, while the stat cell above has one.
    const Case cases[] = {
        {BattleColumn::ShipBtl,
         stats([](auto& s) { s.ship_battles = 12'345; }),
         8,
         {"12.3K", "BTL", rgb(0x22d3ee)}},
        {BattleColumn::ShipBtl,
         stats([](auto& s) { s.ship_battles = 999; }),
         8,
         {"999", "BTL", rgb(0x22d3ee)}},
        {BattleColumn::ShipBtl,
         stats([](auto& s) { s.ship_battles = 15; }),
         8,
         {"15", "BTL", rgb(0xfb923c)}},
        {BattleColumn::AccBtl,
         stats([](auto& s) { s.battles = 1'234'567; }),
         8,
         {"1.23M", "ACC BTL", rgb(0x22d3ee)}},
        {BattleColumn::AccBtl,
         stats([](auto& s) { s.battles = 2'999; }),
         8,
         {"2,999", "ACC BTL", rgb(0xfb923c)}},
        {BattleColumn::Dmg,
         stats([](auto& s) { s.account_avg_damage = 44'000; }),
         0,
         {"44K", "DMG", rgb(0xfb923c)}},
        {BattleColumn::ShipWr,
         stats([](auto& s) { s.ship_wr = 54; }),
         8,
         {"54.00%", "WR", rgb(0x15803d)}},
        {BattleColumn::AccWr,
         stats([](auto& s) { s.account_wr = 49.996; }),
         8,
         {"50.00%", "ACC WR", rgb(0xfb923c)}},
        {BattleColumn::Frags,
         stats([](auto& s) { s.account_avg_frags = 1.5; }),
         8,
         {"1.50", "FRAGS", rgb(0x9333ea)}},
        {BattleColumn::Xp, stats([](auto&) {}), 8, {"—", "XP", kBright}},
        {BattleColumn::Wins, stats([](auto& s) { s.wins = 15'000; }), 8, {"15K", "WINS", kBright}},
    };
    for (const Case& c : cases) {
        // The column is traced as a number, since several cases share one column and the enum has
        // no printable form here.
        SCOPED_TRACE(static_cast<int>(c.column));
        EXPECT_EQ(battle_column_cell(c.column, c.stats, c.tier), c.expected);
    }
}

TEST(BattleFleetCells, FleetCellsByRowStateWithBrightenedColours) {
    // This row is complete and serves as the base for the copies below. The hex values beside the
    // fields are the colours before brightening, so the assertions show the change.
    PlayerRow full = rated(1600);
    full.stats->ship_wr = 54;        // #15803d
    full.stats->account_wr = 56;     // #22d3ee
    full.stats->avg_damage = 8'000;  // tier 8: ratio 0.18, #f87171
    full.stats->ship_battles = 60;   // #4ade80

    const auto headers = [](const std::vector<ColumnCell>& cells) {
        std::vector<std::string> out;
        for (const auto& c : cells)
            out.emplace_back(c.header);
        return out;
    };
    // An empty column list selects the four default columns rather than giving no cells.
    const auto defaults = fleet_stat_cells(full, {});
    EXPECT_EQ(headers(defaults), (std::vector<std::string>{"WR", "ACC WR", "DMG", "BTL"}));
    EXPECT_EQ(defaults[0].colour, rgb(0x52b475));
    EXPECT_EQ(defaults[1].colour, rgb(0x52dcf1));
    EXPECT_EQ(defaults[2].colour, rgb(0xf99090));
    EXPECT_EQ(defaults[3].colour, rgb(0x71e59b));

    const std::vector<BattleColumn> ten = {
        BattleColumn::Wins,   BattleColumn::Xp,   BattleColumn::AccBtl, BattleColumn::ShipBtl,
        BattleColumn::Frags,  BattleColumn::Dmg,  BattleColumn::AccWr,  BattleColumn::ShipWr,
        BattleColumn::ShipWr, BattleColumn::AccWr};
    // Ten columns are asked for and eight are kept, in the order given. The eighth is the first
    // ShipWr, so the last two entries are what is cut.
    const auto eight = fleet_stat_cells(full, ten);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.front().header, "WINS");
    EXPECT_EQ(eight.front().colour, kBright);  // "—" in #eef2f6 stays
    EXPECT_EQ(eight.back().header, "WR");

    EXPECT_EQ(fleet_cell_colour(rgb(0x047857)), rgb(0x44b88b));
    EXPECT_EQ(fleet_cell_colour(rgb(0xb4c0cc)), kBright);

    // The copy still holds its own statistics, which proves that hiding takes priority over them.
    // Clan averages stand in, marked with ≈, and the cells appear just for averages that are
    // known.
    PlayerRow hidden = full;
    hidden.stats_hidden = true;
    hidden.clan_avg_pr = 1600;
    hidden.clan_avg_damage = 12'345;
    EXPECT_EQ(fleet_stat_cells(hidden, {}),
              (std::vector<ColumnCell>{{"1600", "≈PR", rgb(0xb4c0cc)},
                                       {"12.3K", "≈DMG", rgb(0xb4c0cc)}}));
    hidden.clan_avg_pr.reset();
    hidden.clan_avg_damage.reset();
    hidden.clan_avg_wr = 51.34;
    EXPECT_EQ(fleet_stat_cells(hidden, {}),
              (std::vector<ColumnCell>{{"51.3%", "≈WR", rgb(0xb4c0cc)}}));
    // With the last average gone there is nothing to show for the clan, and a single cell says so
    // in words.
    hidden.clan_avg_wr.reset();
    EXPECT_EQ(fleet_stat_cells(hidden, {}),
              (std::vector<ColumnCell>{{"hidden", "", rgb(0xd6b05c)}}));

    PlayerRow waiting = full;
    waiting.stats.reset();
    // The pending flag matters only while the statistics are missing: it separates a row still
    // being loaded from one for which nothing is known, and the two use different greys.
    waiting.stats_pending = true;
    EXPECT_EQ(fleet_stat_cells(waiting, {}), (std::vector<ColumnCell>{{"loading…", "", kMuted}}));
    waiting.stats_pending = false;
    EXPECT_EQ(fleet_stat_cells(waiting, {}), (std::vector<ColumnCell>{{"—", "", rgb(0x687684)}}));

    // Set last, because the copies above were taken from this row. A bot gets one cell no matter
    // how many columns are chosen.
    full.is_bot = true;
    EXPECT_EQ(fleet_stat_cells(full, ten), (std::vector<ColumnCell>{{"Bot", "", kMuted}}));
}

// ---- Side decisions ----

TEST(BattleFleetSide, TopPlayerTakesTheBestMeanAndTheLaterOnATie) {
    // The winner is reported by account id, so rows must have distinct ids for the result to tell
    // them apart.
    auto account = [](PlayerRow row, std::int64_t id) {
        row.account_id = id;
        return row;
    };
    struct Case {
        const char* what;
        std::vector<PlayerRow> players;
        std::int64_t expected;
    };
    // The value compared is the mean of ship and account PR, or the one that is present. Player 2
    // has (2000 + 1800) / 2 = 1900, which ties with player 1's 1900, and the later row wins;
    // 1899.9 after it is too low. An id of 0 stands for no top player.
    const Case cases[] = {
        {"empty side", {}, 0},
        {"bots and rows without statistics only",
         {with(account(rated(3000), 1), [](auto& r) { r.is_bot = true; }),
          with(account(rated(3000), 2), [](auto& r) { r.stats.reset(); })},
         0},
        {"nothing positive", {account(rated(0.0, -1.0), 1)}, 0},
        {"account PR alone counts; a mean of 2000 and 1800 is 1900",
         {account(rated(std::nullopt, 1900), 1), account(rated(2000, 1800), 2),
          account(rated(1899.9), 3)},
         2},
        {"a later equal value wins", {account(rated(1900), 1), account(rated(1800, 2000), 2)}, 2},
        {"an earlier better value stays", {account(rated(1901), 1), account(rated(1900), 2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(top_player_account(c.players), c.expected);
    }
}

TEST(BattleFleetSide, AgePillFromFourteenDays) {
    // The current time is an argument, so the ages do not depend on when the test runs.
    constexpr std::int64_t kNow = 1'800'000'000;
    auto updated = [](std::int64_t seconds_ago) {
        PlayerRow row = rated(1500);
        row.stats->stats_updated_at = kNow - seconds_ago;
        return row;
    };
    // Ages are whole days rounded down: exactly 14 days count, 13 days and 23 hours do not, and 40
    // days and 5 seconds are 40.
    EXPECT_EQ(stats_age_days(updated(14 * 86'400), kNow), 14);
    EXPECT_EQ(stats_age_days(updated(13 * 86'400 + 23 * 3'600), kNow), std::nullopt);
    EXPECT_EQ(stats_age_days(updated(40 * 86'400 + 5), kNow), 40);
    EXPECT_EQ(
        stats_age_days(with(updated(20 * 86'400), [](auto& r) { r.stats_hidden = true; }), kNow),
        std::nullopt);
    EXPECT_EQ(stats_age_days(with(updated(20 * 86'400), [](auto& r) { r.is_bot = true; }), kNow),
              std::nullopt);
    // A time of 0 means unknown. Taken as a real time it would be more than 20,000 days old and
    // show a pill.
    EXPECT_EQ(stats_age_days(with(rated(1), [](auto& r) { r.stats->stats_updated_at = 0; }), kNow),
              std::nullopt);

    // The name line shows it as "stats 14d old" after the other pieces.
    const auto pieces = fleet_name_pieces(updated(14 * 86'400), false, 1.0f, kNow);
    EXPECT_EQ(pieces.back().text, "stats 14d old");
}

TEST(BattleFleetSide, NameLineOrderAndOwnRow) {
    PlayerRow row = rated(1500);
    row.ship_name = "Montana";
    row.tier_roman = "X";
    row.ship_class = "BB";
    row.clan_tag = "TIDE";
    row.name = "Kapitän_Ёж";
    row.is_self = true;
    std::vector<std::string> texts;
    // The arguments after the row are whether it is the side's top player, the text scale and the
    // current time. The order of the pieces is the reading order for both sides.
    const auto pieces = fleet_name_pieces(row, true, 0.82f, 0);
    for (const auto& p : pieces)
        texts.push_back(p.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Montana", "X BB", "[TIDE]", "Kapitän_Ёж", "TOP", "YOU"}));
    // Index 3 is the player's name, drawn bright on the user's own row.
    EXPECT_EQ(pieces[3].style.colour, kBright);
    EXPECT_FLOAT_EQ(pieces[0].style.size, 15.0f * 0.82f);

    // A row with almost nothing set: the missing ship and player names become dashes, the tier is
    // left out of the class piece, and an empty clan tag adds no piece at all.
    PlayerRow blank;
    blank.stats_hidden = true;
    blank.ship_class = "DD";
    texts.clear();
    for (const auto& p : fleet_name_pieces(blank, false, 1.0f, 0))
        texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"—", "DD", "—", "HIDDEN"}));
}

// ---- Panel geometry and cell layout ----

TEST(BattleFleetPanel, GeometryAtHeights40And84AndMirrored) {
    // The panel runs from x = 100 to 700. The box keeps 8 points from the edge and is centred
    // vertically, (40 − 28) / 2 = 6. The text ends at 700 − 216 − 8 = 476, where 216 is the share
    // reserved for the silhouette.
    const Rect low = Rect::from_size(ImVec2(100, 0), ImVec2(600, 40));
    const auto a = fleet_panel_geometry(low, false);
    EXPECT_FLOAT_EQ(a.scale, 0.82f);
    EXPECT_FLOAT_EQ(a.rating_box.width(), 44.0f);
    EXPECT_FLOAT_EQ(a.rating_box.height(), 28.0f);
    EXPECT_FLOAT_EQ(a.rating_box.left(), 108.0f);
    EXPECT_FLOAT_EQ(a.rating_box.top(), 6.0f);
    EXPECT_FLOAT_EQ(a.text_left, 108.0f + 44.0f + 12.0f);
    EXPECT_FLOAT_EQ(a.text_right, 700.0f - 0.36f * 600.0f - 8.0f);
    EXPECT_FLOAT_EQ(a.tags_centre.x, 700.0f - 10.0f - 0.18f * 600.0f);

    const Rect tall = Rect::from_size(ImVec2(100, 0), ImVec2(600, 84));
    // Mirroring swaps the sides but not the distances: the box now ends 8 points before the right
    // edge, at 692, and the text runs from 324 to 630. The vertical positions are fractions of the
    // height, so name_y is 23.52.
    const auto e = fleet_panel_geometry(tall, true);
    EXPECT_FLOAT_EQ(e.scale, 1.0f);
    EXPECT_FLOAT_EQ(e.rating_box.width(), 50.0f);
    EXPECT_FLOAT_EQ(e.rating_box.height(), 44.0f);
    EXPECT_FLOAT_EQ(e.rating_box.right(), 692.0f);
    EXPECT_FLOAT_EQ(e.text_left, 100.0f + 0.36f * 600.0f + 8.0f);
    EXPECT_FLOAT_EQ(e.text_right, 692.0f - 50.0f - 12.0f);
    EXPECT_FLOAT_EQ(e.name_y, 0.28f * 84.0f);
    EXPECT_FLOAT_EQ(e.cells_y, 84.0f - 0.27f * 84.0f);
    EXPECT_FLOAT_EQ(e.tags_centre.x, 100.0f + 10.0f + 0.18f * 600.0f);

    // Under 160 points no silhouette reserve.
    const auto narrow = fleet_panel_geometry(Rect::from_size(ImVec2(0, 0), ImVec2(150, 56)), false);
    // No 0.36 share is taken off here, so the text may run to 8 points before the edge, at 142.
    EXPECT_FLOAT_EQ(narrow.text_right, 150.0f - 8.0f);

    // A wide silhouette is held to 0.36 of the panel; allies' at the right, enemies' at the left.
    const Rect icon = fleet_silhouette_rect(tall, false, ImVec2(400, 50));
    EXPECT_FLOAT_EQ(icon.width(), 216.0f);
    EXPECT_FLOAT_EQ(icon.height(), 27.0f);
    EXPECT_FLOAT_EQ(icon.right(), 690.0f);
    // A zero image size still gives a rectangle at the usual inset of 10 points, so the enemy side
    // starts at 110.
    EXPECT_FLOAT_EQ(fleet_silhouette_rect(tall, true, ImVec2(0, 0)).left(), 110.0f);
}

TEST(BattleFleetPanel, FillOfBotsTintsAndHover) {
    // A bot's panel ignores the tint, so the white passed here must not show. The expected hover
    // colours equal each channel times 1.18, rounded: 21 gives 24.78, so 25, and 42 gives 49.56,
    // so 50.
    EXPECT_EQ(fleet_panel_fill(true, rgb(0xffffff), false), rgb(0x151e2b));
    EXPECT_EQ(fleet_panel_fill(true, std::nullopt, true), (Colour{25, 35, 51, 255}));
    EXPECT_EQ(fleet_panel_fill(false, std::nullopt, false), rgb(0x1e2a3a));
    EXPECT_EQ(fleet_panel_fill(false, std::nullopt, true), (Colour{35, 50, 68, 255}));
    // 0x9333ea × 0.42 + 0x1e2a3a × 0.58, truncated.
    EXPECT_EQ(fleet_panel_fill(false, rgb(0x9333ea), false), (Colour{79, 45, 131, 255}));
}

TEST(BattleFleetPanel, CellsShrinkWithinTheirLimitsAndSpreadOut) {
    // A stand-in measure: 1 point per byte per point of size.
    const TextWidth width = [](std::string_view text, const TextStyle& style) {
        return static_cast<float>(text.size()) * style.size;
    };
    const std::vector<ColumnCell> cells = {{"55", "WR", kBright}, {"7", "", kBright}};
    // The factor 0.5 halves the base sizes of 9.5 for headers and 14.5 for values. The argument
    // before it limits how many cells are laid out.
    const auto layout = layout_stat_cells(1.0f, cells, 2, 0.5f, width);
    ASSERT_EQ(layout.cells.size(), 2u);
    EXPECT_FLOAT_EQ(layout.cells[0].header_style.size, 4.75f);
    EXPECT_FLOAT_EQ(layout.cells[0].value_style.size, 7.25f);
    EXPECT_EQ(layout.cells[0].value_style.family, FontFamily::Semibold);
    // Header 9.5 + 4, values 14.5 and 7.25; the empty header adds nothing.
    EXPECT_FLOAT_EQ(layout.total_width, 9.5f + 4.0f + 14.5f + 7.25f);
    // With a limit of 1 the second cell is dropped.
    EXPECT_EQ(layout_stat_cells(1.0f, cells, 1, 1.0f, width).cells.size(), 1u);

    // The gaps are set aside before shrinking: 300 − 36 leaves 264 for 200 points of cells, so
    // nothing shrinks. At 100 points the plain quotient would be far below the floor, (100 − 48) /
    // 200 = 0.26, and 0.8 is used instead.
    EXPECT_FLOAT_EQ(stat_cells_factor(300, 200, 4), 1.0f);  // fits with 3 gaps of 12
    EXPECT_FLOAT_EQ(stat_cells_factor(216, 200, 4), 0.9f);  // (216 − 36) / 200
    EXPECT_FLOAT_EQ(stat_cells_factor(100, 200, 5), 0.8f);  // held at 0.8 up to 5 cells
    EXPECT_FLOAT_EQ(stat_cells_factor(100, 200, 6), 0.7f);  // 0.7 from 6 cells
    EXPECT_FLOAT_EQ(stat_cells_factor(0, 0, 3), 1.0f);      // nothing to shrink
    // Spare room is divided among the gaps, (500 − 200) / 3 = 100, but a gap is at least 12, even
    // when 10 / 3 is all there is. One cell has no gap to divide by and gets the minimum.
    EXPECT_FLOAT_EQ(stat_cells_gap(500, 200, 1), 12.0f);
    EXPECT_FLOAT_EQ(stat_cells_gap(500, 200, 4), 100.0f);
    EXPECT_FLOAT_EQ(stat_cells_gap(210, 200, 4), 12.0f);
}

// ---- Drawing ----

using testing::in_window;

// The ally side includes the user's own row. Its summary leaves the average damage out and the
// enemy summary is entirely empty, so missing figures occur on both sides.
struct Battle {
    std::vector<PlayerRow> allies = demo_roster(kDemoAllyOffset, 1, true);
    std::vector<PlayerRow> enemies = demo_roster(kDemoEnemyOffset, 2, false);
    TeamSummary ally_summary{.avg_ship_pr = 1523, .avg_ship_wr = 54.0};
    TeamSummary enemy_summary;
};

// Tests change battle, wide or query and then draw again. One ImGui context and one AppState last
// for the whole test, so a click's effect can be read afterwards.
struct FleetFrame {
    HeadlessImGui gui{1600, 1000};
    PaintRecorder recorder;
    RecordingWindow window;
    AppState state;
    Battle battle;
    bool wide = true;
    std::string query;

    // The returned function holds a pointer to this object and reads its fields when it runs, so
    // changes made between frames take effect. It must not outlive the frame object.
    std::function<void()> body() {
        return [this] {
            in_window([this] {
                team_columns(wide, state, battle.allies, battle.ally_summary, query,
                             BattleViewMode::Fleet, 56.0f, battle.enemies, battle.enemy_summary,
                             window);
            });
        };
    }
    void draw() {
        recorder.clear();
        gui.frames(1, body());
    }
    // Draws first so that the panel's rectangle matches the current data. If the id is missing,
    // the assertion leaves this helper but not the calling test.
    void click(const std::string& id) {
        draw();
        const auto rect = recorder.widget_rect(id);
        ASSERT_TRUE(rect) << id;
        gui.click(rect->centre().x, rect->centre().y, body());
    }
    void hover(const std::string& id) {
        draw();
        const auto rect = recorder.widget_rect(id);
        ASSERT_TRUE(rect) << id;
        // The second draw is needed because the first was made before the mouse moved; the cursor
        // shape belongs to the frame in which the panel is hovered.
        ImGui::GetIO().MousePos = rect->centre();
        draw();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& r : recorder.of_kind(PaintKind::Text))
            out.push_back(r.text);
        return out;
    }
};

TEST(BattleFleetDraw, PanelClickStoresTheRowButBotsAreIgnored) {
    FleetFrame frame;
    // The id ends in the row's index on its side, so enemy/3 is the fourth enemy, the row made a
    // bot here.
    frame.battle.enemies[3].is_bot = true;
    frame.click("fleet_panel/enemy/3");
    EXPECT_FALSE(frame.state.dialogs.player_detail);

    frame.click("fleet_panel/ally/2");
    ASSERT_TRUE(frame.state.dialogs.player_detail);
    // The rows are compared in serialized form, which covers the fields written there and not just
    // the name.
    EXPECT_EQ(serialize_player_row(frame.state.dialogs.player_detail->player),
              serialize_player_row(frame.battle.allies[2]));

    // A bot's click leaves an earlier choice alone too.
    frame.click("fleet_panel/enemy/3");
    EXPECT_EQ(serialize_player_row(frame.state.dialogs.player_detail->player),
              serialize_player_row(frame.battle.allies[2]));

    // The pointing hand shows over a player's panel, not over a bot's.
    frame.hover("fleet_panel/ally/2");
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    frame.hover("fleet_panel/enemy/3");
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

TEST(BattleFleetDraw, ColumnsSideBySideOrStackedWithEnemiesMirrored) {
    FleetFrame frame;
    frame.draw();
    const auto ally = frame.recorder.widget_rect("fleet_panel/ally/0");
    const auto enemy = frame.recorder.widget_rect("fleet_panel/enemy/0");
    ASSERT_TRUE(ally && enemy);
    EXPECT_FLOAT_EQ(ally->top(), enemy->top());
    EXPECT_FLOAT_EQ(ally->width(), enemy->width());
    EXPECT_LT(ally->right(), enemy->left());

    // The enemy's ship name ends at its text area's right edge, next to the box at the right.
    const PlayerRow& first_enemy = frame.battle.enemies[0];
    const PaintRecord* name = frame.recorder.find_text(first_enemy.ship_name);
    ASSERT_TRUE(name);
    // The geometry is worked out again from the drawn rectangle with mirroring on. A right-aligned
    // name may end within half a point of text_right.
    const auto g = fleet_panel_geometry(*enemy, true);
    EXPECT_NEAR(name->rect.right(), g.text_right, 0.5f);

    // Index 11 is the last ally, as the side has twelve. The first enemy lies below it, and both
    // columns then start at the same left edge.
    frame.wide = false;
    frame.draw();
    const auto lower = frame.recorder.widget_rect("fleet_panel/enemy/0");
    const auto upper = frame.recorder.widget_rect("fleet_panel/ally/11");
    ASSERT_TRUE(lower && upper);
    EXPECT_GT(lower->top(), upper->bottom());
    EXPECT_FLOAT_EQ(lower->left(), frame.recorder.widget_rect("fleet_panel/ally/0")->left());
}

TEST(BattleFleetDraw, HeaderStripAndEmptyRoster) {
    FleetFrame frame;
    frame.battle.enemies.clear();
    // A bot still counts as a ship but not as a player, which gives 11 players and 12 ships.
    frame.battle.allies[4].is_bot = true;
    frame.draw();
    const auto texts = frame.texts();
    auto has = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has("11 players · 12 ships"));
    EXPECT_TRUE(has("0 players · 0 ships"));
    // The same message serves an empty side, even though no search text is entered here.
    EXPECT_TRUE(has("No players match your search."));

    const PaintRecord* pr = frame.recorder.find_text("1523");
    ASSERT_TRUE(pr);
    EXPECT_EQ(pr->colour, rgb(0x4ade80));
    EXPECT_EQ(pr->family, FontFamily::Display);
    const PaintRecord* wr = frame.recorder.find_text("54.00%");
    ASSERT_TRUE(wr);
    EXPECT_EQ(wr->colour, rgb(0x15803d));
    // A missing average damage (the enemies' summary is no object at all) shows "—".
    int missing_damage = 0;
    // Adding the bool counts the matches. The display font and the bright colour are part of the
    // test so that dashes drawn for other missing values are not included.
    for (const auto& r : frame.recorder.of_kind(PaintKind::Text))
        missing_damage += r.text == "—" && r.family == FontFamily::Display && r.colour == kBright;
    EXPECT_EQ(missing_damage, 2);

    // The user's own panel has the 2-point accent border.
    const auto own = std::find_if(frame.battle.allies.begin(), frame.battle.allies.end(),
                                  [](const PlayerRow& r) { return r.is_self; });
    ASSERT_NE(own, frame.battle.allies.end());
    // The user's position in the roster is looked up and not assumed, and the distance from the
    // start of the list is the index used in the widget id.
    const auto self = frame.recorder.widget_rect("fleet_panel/ally/" +
                                                 std::to_string(own - frame.battle.allies.begin()));
    ASSERT_TRUE(self);
    bool border = false;
    for (const auto& r : frame.recorder.of_kind(PaintKind::StrokedRect))
        border |= r.width == 2.0f && r.colour == rgb(0xe23d4d) && r.rect.min.y == self->min.y;
    EXPECT_TRUE(border);
}

TEST(BattleFleetDraw, SearchKeepsTheTopPlayerOfTheWholeSide) {
    FleetFrame frame;
    // Reef has the better rating but does not match the search. Kelp must not inherit the TOP
    // mark, so the best player has to be found before the rows are filtered. The different account
    // ids matter because the top player is known by id.
    frame.battle.allies = {rated(1500), rated(2500)};
    frame.battle.enemies.clear();
    frame.battle.allies[0].name = "Kelp";
    frame.battle.allies[0].account_id = 7;
    frame.battle.allies[1].name = "Reef";
    frame.battle.allies[1].account_id = 8;
    // Lower case against "Kelp" shows that the search ignores case.
    frame.query = "kelp";
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("Kelp"));
    EXPECT_FALSE(frame.recorder.find_text("Reef"));
    EXPECT_FALSE(frame.recorder.find_text("TOP"));

    frame.query = "nobody";
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("No players match your search."));
    // The header counts the whole side as well, whatever the search leaves visible.
    EXPECT_TRUE(frame.recorder.find_text("2 players · 2 ships"));
}

TEST(BattleFleetDraw, StreamerMaskedRowsDrawNoRealNames) {
    FleetFrame frame;
    // Other players' names and clan tags (the user's own tag may be theirs too, and stays).
    std::string own_tag;
    for (const PlayerRow& row : frame.battle.allies)
        if (row.is_self) own_tag = row.clan_tag;
    // The real names are copied before masking, because streamer_apply_to_rows changes the rows in
    // place and they could not be read afterwards.
    std::vector<std::string> real;
    for (const auto* side : {&frame.battle.allies, &frame.battle.enemies})
        for (const PlayerRow& row : *side)
            if (!row.is_self) {
                real.push_back(row.name);
                if (!row.clan_tag.empty() && row.clan_tag != own_tag)
                    real.push_back("[" + row.clan_tag + "]");
            }
    ASSERT_FALSE(real.empty());
    // The mask is built from both unmasked sides before either is changed; built later, it would
    // take the aliases for real names.
    const StreamerMask mask = build_streamer_mask(true, frame.battle.allies, frame.battle.enemies);
    streamer_apply_to_rows(mask, frame.battle.allies);
    streamer_apply_to_rows(mask, frame.battle.enemies);
    frame.draw();
    const auto texts = frame.texts();
    for (const std::string& text : texts)
        for (const std::string& secret : real)
            EXPECT_EQ(text.find(secret), std::string::npos) << text << " shows " << secret;
    // An alias on screen shows that rows were drawn, so the check above did not pass on an empty
    // list.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Ally 1"), texts.end());
}

TEST(BattleFleetDraw, TexturedQuadCarriesFlipsAndCornerColours) {
    HeadlessImGui gui{200, 200};
    gui.frames(1, [] {
        in_window([] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            // The window may already hold vertices, so the quad's own four are found by an offset
            // from this count.
            const int before = list->VtxBuffer.Size;
            const Colour top = premultiplied(10, 20, 30, 40);
            const Colour bottom = premultiplied(1, 2, 3, 4);
            // Any non-null id serves here, because the assertions look at the vertices and at the
            // current texture. The two flags after the rectangle are the horizontal and the
            // vertical flip.
            paint_textured_quad(Painter(list), reinterpret_cast<ImTextureID>(0x1234),
                                Rect{ImVec2(10, 20), ImVec2(50, 60)}, true, false, top, bottom);
            ASSERT_EQ(list->VtxBuffer.Size, before + 4);
            // This pointer is valid only until the buffer grows, so all reads through it come
            // before the next paint call. Vertices 0 and 1 form the top edge, 2 and 3 the bottom
            // one, which is why the colours come in pairs.
            const ImDrawVert* v = &list->VtxBuffer[before];
            EXPECT_EQ(v[0].pos.x, 10.0f);
            EXPECT_EQ(v[0].uv.x, 1.0f);  // mirrored horizontally
            EXPECT_EQ(v[0].uv.y, 0.0f);
            EXPECT_EQ(v[2].uv.x, 0.0f);
            EXPECT_EQ(v[2].uv.y, 1.0f);
            EXPECT_EQ(v[0].col, packed(top));
            EXPECT_EQ(v[1].col, packed(top));
            EXPECT_EQ(v[2].col, packed(bottom));
            EXPECT_EQ(v[3].col, packed(bottom));
            // The font texture has to be current again after the quad, or text drawn next in this
            // list would sample the picture.
            EXPECT_EQ(list->CmdBuffer.back().TextureId, ImGui::GetIO().Fonts->TexID);

            const int after = list->VtxBuffer.Size;
            // A null texture must add no vertices, so a picture that is not available leaves no
            // trace in the list.
            paint_textured_quad(Painter(list), nullptr, Rect{ImVec2(0, 0), ImVec2(5, 5)}, false,
                                false, top, bottom);
            EXPECT_EQ(list->VtxBuffer.Size, after);
        });
    });
}

}  // namespace
}  // namespace tidebell::ui::battle_fleet_test
