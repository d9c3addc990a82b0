/*
 * Pins down the order, colours, wording and layout of the battle roster table. The rating,
 * sorting, badge and cell rules are called directly on rows made by row_with and varied by with,
 * so those checks need no ImGui. The drawing tests go through TableFrame, which owns the state
 * passed to roster_table, runs headless frames and reads back what the recorder caught. A drawing
 * test must therefore change state, draw, and only then look anything up. Expected colours and
 * sizes are exact, so any change of palette or spacing has to be made here too.
 */
#include "ui/battle/battle_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "monitor/demo.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/battle/battle_fleet.hpp"
#include "ui/format.hpp"

namespace tidebell::ui::battle_table_test {
namespace {

// The row carries statistics from the start, so tests for missing ones must reset them. Tier 8 is
// fixed because the damage colour depends on the tier, and the name follows from the id, so rows
// differ only where a test says so.
PlayerRow row_with(std::int64_t id, PlayerStats stats) {
    PlayerRow row;
    row.account_id = id;
    row.name = "P" + std::to_string(id);
    row.tier = 8;
    row.stats = stats;
    return row;
}

// Takes the row by value and returns the changed copy. The caller's row stays as it was, so one
// base row can serve many cases without a change leaking from one into the next.
template <class F>
PlayerRow with(PlayerRow row, F change) {
    change(row);
    return row;
}

// ---- Row tint ----

TEST(BattleTableTint, PrStepsHiddenProfilesAndMetrics) {
    PlayerStats s;
    s.pr = 1550.0;
    const PlayerRow at = row_with(1, s);
    // The lower bound of a colour step is inclusive: 1550.0 already gets the higher colour, while
    // 1549.9 below still gets the one beneath it.
    EXPECT_EQ(rating_row_tint(RatingMetric::Pr, at), rgb(0x047857));
    s.pr = 1549.9;
    EXPECT_EQ(rating_row_tint(RatingMetric::Pr, row_with(1, s)), rgb(0x4ade80));

    // A hidden profile takes its clan's average PR at 70 % strength, alpha included.
    const PlayerRow hidden = with(at, [](PlayerRow& r) {
        r.stats_hidden = true;
        r.clan_avg_pr = 2500.0;
    });
    const auto tint = rating_row_tint(RatingMetric::Pr, hidden);
    ASSERT_TRUE(tint);
    // Alpha is scaled with the other channels: 255 × 0.7 = 178.5, stored as 179. The row's own PR
    // of 1550 is still set but plays no part once the profile is hidden.
    EXPECT_EQ(*tint, (Colour{0x67, 0x24, 0xa4, 179}));
    EXPECT_FALSE(rating_row_tint(RatingMetric::Pr,
                                 with(hidden, [](PlayerRow& r) { r.clan_avg_pr.reset(); })));

    EXPECT_FALSE(
        rating_row_tint(RatingMetric::Pr, with(at, [](PlayerRow& r) { r.is_bot = true; })));
    EXPECT_FALSE(rating_row_tint(RatingMetric::Pr,
                                 with(at, [](PlayerRow& r) { r.no_ship_battles = true; })));
    EXPECT_FALSE(
        rating_row_tint(RatingMetric::Pr, with(at, [](PlayerRow& r) { r.stats.reset(); })));

    // A test ship counts only the account PR; without one there is no tint.
    PlayerStats test;
    test.pr = 3000.0;
    EXPECT_FALSE(rating_row_tint(
        RatingMetric::Pr, with(row_with(2, test), [](PlayerRow& r) { r.ship_is_test = true; })));

    PlayerStats wr;
    wr.account_wr = 54.0;
    // Only the account win rate is set, so the metric falls back to it. The fallback is for an
    // absent ship value only: the NaN set next counts as present and blocks it.
    EXPECT_EQ(rating_row_tint(RatingMetric::Wr, row_with(3, wr)), rgb(0x15803d));
    wr.ship_wr = std::numeric_limits<double>::quiet_NaN();  // compares false: lowest colour
    EXPECT_EQ(rating_row_tint(RatingMetric::Wr, row_with(3, wr)), rgb(0xf87171));
    EXPECT_EQ(rating_row_tint(RatingMetric::AccWr, row_with(3, wr)), rgb(0x15803d));
    // No damage value is set on this row, and a metric without data gives no tint rather than the
    // lowest colour.
    EXPECT_FALSE(rating_row_tint(RatingMetric::Dmg, row_with(3, wr)));

    PlayerStats acc;
    acc.pr = 2500.0;
    acc.account_pr = 0.0;
    // An account PR of zero means no data. The ship PR of 2500 must not stand in for it, since
    // this metric reads the account value alone.
    EXPECT_FALSE(rating_row_tint(RatingMetric::AccPr, row_with(4, acc)));
    acc.account_avg_damage = 70'000.0;
    // The 8 is the tier that row_with gives each row; both must change together.
    EXPECT_EQ(rating_row_tint(RatingMetric::AccDmg, row_with(4, acc)),
              damage_tier_color(70'000.0, 8));
}

// ---- Recent form ----

TEST(BattleTableForm, BadgeNeedsThreePointsAndValidForm) {
    struct Case {
        double form, account;
        std::int64_t battles, days;
        const char* text;  // nullptr: no badge
        const char* tooltip;
    };
    // The gap between form and account win rate must reach 3 points either way: 57.4 − 54.0 = 3.4
    // gives a badge, 57.4 − 55.0 = 2.4 gives none. The gap is taken before rounding, and the text
    // then shows 57.4 as 57 and 48.6 as 49. A form above 100, zero battles or zero days suppresses
    // the badge, and the tooltip uses the singular for 1.
    const Case cases[] = {
        {57.4, 54.0, 12, 3, "▲ 57% recent", "last 12 battles · 3 days"},
        {57.4, 55.0, 12, 3, nullptr, nullptr},
        {48.6, 53.0, 1, 1, "▼ 49% recent", "last 1 battle · 1 day"},
        {60.0, 50.0, 2, 3, "▲ 60% recent", "last 2 battles · 3 days"},
        {101.0, 50.0, 2, 3, nullptr, nullptr},
        {60.0, 50.0, 0, 3, nullptr, nullptr},
        {60.0, 50.0, 2, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PlayerStats s;
        s.form_winrate = c.form;
        s.account_wr = c.account;
        s.form_battles = c.battles;
        s.form_days = c.days;
        const auto badge = recent_form_badge(row_with(1, s));
        SCOPED_TRACE(c.form);
        if (!c.text) {
            EXPECT_FALSE(badge);
            continue;
        }
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text, c.text);
        EXPECT_EQ(badge->tooltip, c.tooltip);
        // The sign of the gap picks the colour, green for form above the account and red for form
        // below, matching the arrow in the text.
        EXPECT_EQ(badge->colour, c.form >= c.account ? rgb(0x5cb892) : rgb(0xe06b63));
    }

    PlayerStats s;
    s.form_winrate = 60.0;
    s.account_wr = 50.0;
    s.form_battles = 5;
    s.form_days = 2;
    // This row would earn a badge, with a gap of 10 points over 5 battles and 2 days. Each check
    // below spoils one property, so a missing badge can only be due to that property.
    const PlayerRow row = row_with(1, s);
    EXPECT_FALSE(recent_form_badge(with(row, [](PlayerRow& r) { r.is_bot = true; })));
    EXPECT_FALSE(recent_form_badge(with(row, [](PlayerRow& r) { r.stats_hidden = true; })));
    EXPECT_FALSE(recent_form_badge(with(
        row, [](PlayerRow& r) { r.stats->account_wr = std::numeric_limits<double>::infinity(); })));
    EXPECT_FALSE(recent_form_badge(with(row, [](PlayerRow& r) {
        r.stats->form_winrate = std::numeric_limits<double>::quiet_NaN();
    })));
}

// ---- Sort order ----

// The account ids of `rows` after a stable sort under `sort`.
std::vector<std::int64_t> sorted_ids(std::vector<PlayerRow> rows, RosterSort sort) {
    // The sort has to be stable: rows the comparison treats as equal keep their input order, and
    // the expected lists below rely on that.
    std::stable_sort(rows.begin(), rows.end(), [sort](const PlayerRow& a, const PlayerRow& b) {
        return roster_sort_compare(a, b, sort);
    });
    std::vector<std::int64_t> ids;
    for (const auto& r : rows)
        ids.push_back(r.account_id);
    return ids;
}

TEST(BattleTableSort, DescendingStableWithExcludedRowsLast) {
    PlayerStats zero;
    zero.ship_wr = 0.0;
    PlayerStats acc48;
    acc48.account_wr = 48.0;
    PlayerStats none;
    PlayerStats high;
    high.ship_wr = 60.0;
    const PlayerRow bot = with(row_with(5, high), [](PlayerRow& r) { r.is_bot = true; });
    const PlayerRow hidden = with(row_with(6, high), [](PlayerRow& r) { r.stats_hidden = true; });
    const PlayerRow no_stats = with(row_with(7, high), [](PlayerRow& r) { r.stats.reset(); });
    // Row 4 leads with 60, row 3 follows with its account value of 48, and row 1 comes third
    // because a ship win rate of 0.0 is a real value. The bot, the hidden row and the rows without
    // a value tie behind them, so they stay in input order: 5, 6, 2, 7. The 60 set on rows 5, 6
    // and 7 shows that their state, not their number, excludes them.
    EXPECT_EQ(sorted_ids({bot, row_with(1, zero), hidden, row_with(2, none), row_with(3, acc48),
                          no_stats, row_with(4, high)},
                         RosterSort::Wr),
              (std::vector<std::int64_t>{4, 3, 1, 5, 6, 2, 7}));

    // A test ship sorts by its account PR; a zero ship PR falls back to the account's.
    PlayerStats test;
    test.pr = 3000.0;
    test.account_pr = 1200.0;
    PlayerStats fallback;
    fallback.pr = 0.0;
    fallback.account_pr = 1300.0;
    PlayerStats nan;
    nan.pr = std::numeric_limits<double>::quiet_NaN();
    // Row 3 counts as 1300 and row 2 as 1200, its ship PR of 3000 being ignored. Row 1 has NaN and
    // no account PR, so it goes last although it came first in the input.
    EXPECT_EQ(sorted_ids({row_with(1, nan),
                          with(row_with(2, test), [](PlayerRow& r) { r.ship_is_test = true; }),
                          row_with(3, fallback)},
                         RosterSort::Pr),
              (std::vector<std::int64_t>{3, 2, 1}));

    // Battles count only the ship's; a value that is not a number counts as absent.
    PlayerStats account_only;
    account_only.battles = 5000;
    PlayerStats ship_battles;
    ship_battles.ship_battles = 10;
    PlayerStats nan_dmg;
    nan_dmg.avg_damage = std::numeric_limits<double>::quiet_NaN();
    nan_dmg.account_avg_damage = 40'000.0;
    PlayerStats dmg;
    dmg.avg_damage = 30'000.0;
    EXPECT_EQ(sorted_ids({row_with(1, account_only), row_with(2, ship_battles)}, RosterSort::Btl),
              (std::vector<std::int64_t>{2, 1}));
    // Here NaN does fall back: row 2 counts as its account's 40,000 and beats 30,000. This differs
    // from the tint, where a NaN ship value is used as it is.
    EXPECT_EQ(sorted_ids({row_with(1, dmg), row_with(2, nan_dmg)}, RosterSort::Dmg),
              (std::vector<std::int64_t>{2, 1}));
    PlayerStats frags;
    frags.account_avg_frags = 1.2;
    EXPECT_EQ(sorted_ids({row_with(1, none), row_with(2, frags)}, RosterSort::Frg),
              (std::vector<std::int64_t>{2, 1}));
    // Without a sort key no row comes before another, so the input order survives even where one
    // row has no statistics at all.
    EXPECT_EQ(sorted_ids({row_with(2, frags), row_with(1, none)}, RosterSort::None),
              (std::vector<std::int64_t>{2, 1}));
}

// ---- Table rows ----

TEST(BattleTableRows, StatisticsCellCasesInOrder) {
    PlayerStats s;
    s.pr = 1500.0;
    const PlayerRow base = row_with(1, s);
    struct Case {
        PlayerRow row;
        StatCellCase expected;
    };
    // The cases form a priority list, and several rows set two flags at once to show which one
    // wins. The base row has statistics, so a case other than Chips proves that its flag takes
    // precedence over them, unless the row resets them.
    const Case cases[] = {
        {with(base, [](PlayerRow& r) { r.is_bot = r.stats_hidden = true; }), StatCellCase::Bot},
        // Hidden wins over statistics and preloading.
        {with(base,
              [](PlayerRow& r) {
                  r.stats_hidden = true;
                  r.stats_preloading = true;
              }),
         StatCellCase::Hidden},
        // Preloading wins over present statistics; pending with statistics shows them.
        {with(base, [](PlayerRow& r) { r.stats_preloading = true; }), StatCellCase::Loading},
        {with(base, [](PlayerRow& r) { r.stats_pending = true; }), StatCellCase::Chips},
        {with(base,
              [](PlayerRow& r) {
                  r.stats.reset();
                  r.stats_pending = true;
              }),
         StatCellCase::Loading},
        {with(base,
              [](PlayerRow& r) {
                  r.stats.reset();
                  r.no_pvp_stats = true;
              }),
         StatCellCase::NoPvp},
        {with(base, [](PlayerRow& r) { r.stats.reset(); }), StatCellCase::Unavailable},
        {with(base,
              [](PlayerRow& r) {
                  r.ship_is_test = true;
                  r.no_ship_battles = true;
              }),
         StatCellCase::Nda},
        {with(base, [](PlayerRow& r) { r.no_ship_battles = true; }), StatCellCase::Account},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(stat_cell_case(cases[i].row), cases[i].expected) << "case " << i;

    // A bot's accent bar is the class colour at half strength and opacity.
    EXPECT_EQ(class_stripe_colour(with(base,
                                       [](PlayerRow& r) {
                                           r.ship_class = "DD";
                                           r.is_bot = true;
                                       })),
              class_color("DD") * 0.5f);
}

TEST(BattleTableRows, ChipGroupingAndSizes) {
    // chips → (columns, group size)
    const std::pair<std::size_t, std::size_t> expected[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2},
                                                            {3, 2}, {3, 2}, {3, 3}, {3, 3}};
    for (std::size_t n = 1; n <= 8; ++n) {
        // Up to three chips each get a column of their own. From four on there are three columns
        // and the group size is n / 3 rounded up: 4 chips give groups of 2, 7 give groups of 3.
        const ChipColumns c = stat_chip_layout(n, 400.0f);
        EXPECT_EQ(c.columns, expected[n - 1].first) << n;
        EXPECT_EQ(c.group_size, expected[n - 1].second) << n;
    }
    // A single column loses 2 points of the 400. Three columns lose 24 more before the rest is
    // split: 374 / 3, about 124.67 each.
    EXPECT_FLOAT_EQ(stat_chip_layout(1, 400.0f).column_width, 398.0f);
    EXPECT_FLOAT_EQ(stat_chip_layout(4, 400.0f).column_width, (400.0f - 24.0f - 2.0f) / 3.0f);
    // 10 − 24 − 2 is negative, so the width is held at zero instead of being passed on below it.
    EXPECT_FLOAT_EQ(stat_chip_layout(3, 10.0f).column_width, 0.0f);
    EXPECT_EQ(stat_chip_layout(0, 400.0f).columns, 0u);

    // In both samples the height is the argument less 6 and the gap is 5 % of it: 44 gives 38 and
    // 2.2, 84 gives 78 and 4.2.
    const ChipSizes small = stat_chip_sizes(44.0f);
    EXPECT_FLOAT_EQ(small.caption, 8.5f);
    EXPECT_FLOAT_EQ(small.value, 12.0f);
    EXPECT_FLOAT_EQ(small.height, 38.0f);
    EXPECT_FLOAT_EQ(small.gap, 2.2f);
    const ChipSizes large = stat_chip_sizes(84.0f);
    EXPECT_FLOAT_EQ(large.caption, 10.5f);
    EXPECT_FLOAT_EQ(large.value, 15.0f);
    EXPECT_FLOAT_EQ(large.height, 78.0f);
    EXPECT_FLOAT_EQ(large.gap, 4.2f);

    PlayerStats s;
    s.ship_wr = 55.5;
    const std::vector<BattleColumn> columns = {BattleColumn::Dmg, BattleColumn::ShipWr};
    // Chips follow the order of the column list. The row has no damage value, yet the damage chip
    // is still made, so the number of chips depends on the selection and not on the data.
    const auto chips = stat_chips(row_with(1, s), columns);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].header, "Avg Damage:");
    EXPECT_EQ(chips[1].header, "Winrate:");
    EXPECT_EQ(chips[1].colour, rgb(0xeef2f6));
}

TEST(BattleTableRows, PrNoteTextAndColour) {
    struct Case {
        std::optional<double> pr, account_pr;
        bool pr_est, acc_est, test_ship, no_ship_battles;
        const char* text;  // nullptr: none
        Colour colour;
    };
    // A positive ship PR is used first, and a ship PR of zero gives way to the account's: 1432.6
    // is shown as 1433. The "~" follows the estimate flag of the value actually shown. A test ship
    // reads the account PR only, so 3000 is passed over for 800 and without an account PR there is
    // no note. Having no battles on the ship keeps the text but turns it grey.
    const Case cases[] = {
        {1600.0, std::nullopt, false, false, false, false, "PR 1600", rgb(0x44b88b)},
        {1600.0, std::nullopt, true, false, false, false, "PR ~1600", rgb(0x44b88b)},
        {0.0, 1432.6, false, false, false, false, "PR 1433", rgb(0x71e59b)},
        {0.0, 1432.6, false, true, false, false, "PR ~1433", rgb(0x71e59b)},
        {1600.0, std::nullopt, false, false, false, true, "PR 1600", rgb(0x7e8c9a)},
        {3000.0, 800.0, false, false, true, false, "PR 800", rgb(0xfba966)},
        {3000.0, std::nullopt, false, false, true, false, nullptr, {}},
        {2450.0, std::nullopt, false, false, false, false, "PR 2450", rgb(0xaa5fee)},
        {100.0, std::nullopt, false, false, false, false, "PR 100", rgb(0xf99090)},
    };
    for (const Case& c : cases) {
        PlayerStats s;
        s.pr = c.pr;
        s.account_pr = c.account_pr;
        s.pr_estimated = c.pr_est;
        s.account_pr_estimated = c.acc_est;
        PlayerRow row = row_with(1, s);
        row.ship_is_test = c.test_ship;
        row.no_ship_battles = c.no_ship_battles;
        const auto note = player_pr_note(row);
        SCOPED_TRACE(c.text ? c.text : "none");
        if (!c.text) {
            EXPECT_FALSE(note);
            continue;
        }
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text, c.text);
        EXPECT_EQ(note->colour, c.colour);
    }
    PlayerStats s;
    s.pr = 1600.0;
    EXPECT_FALSE(player_pr_note(with(row_with(1, s), [](PlayerRow& r) { r.is_bot = true; })));
    EXPECT_FALSE(player_pr_note(with(row_with(1, s), [](PlayerRow& r) { r.stats_hidden = true; })));
}

TEST(BattleTableRows, PillsInOrderWithAge) {
    auto texts = [](const std::vector<Badge>& pills) {
        std::vector<std::string> out;
        for (const auto& p : pills)
            out.push_back(p.text);
        return out;
    };
    constexpr std::int64_t now = 2'000'000'000;
    PlayerStats s;
    // A fixed clock keeps the age exact. Fourteen full days are enough for the age pill, while the
    // update one hour later, used further down, falls just short.
    s.stats_updated_at = now - 14 * 86'400;
    PlayerRow self = row_with(1, s);
    self.is_self = true;
    self.stats_hidden = false;
    EXPECT_EQ(texts(player_pills(true, self, now)),
              (std::vector<std::string>{"TOP", "YOU", "stats 14d old"}));
    self.stats->stats_updated_at = now - 14 * 86'400 + 3600;  // 13 days 23 hours
    EXPECT_EQ(texts(player_pills(false, self, now)), (std::vector<std::string>{"YOU"}));

    // The statistics copied into this row are also 14 days old, so the single "BOT" pill shows
    // that being a bot suppresses both the hidden pill and the age.
    const PlayerRow hidden_bot = with(row_with(2, s), [](PlayerRow& r) {
        r.is_bot = true;
        r.stats_hidden = true;
    });
    EXPECT_EQ(texts(player_pills(false, hidden_bot, now)), (std::vector<std::string>{"BOT"}));
    const auto hidden =
        player_pills(false, with(row_with(3, s), [](PlayerRow& r) { r.stats_hidden = true; }), now);
    // This has to be a fatal check, because the next line indexes the first element and an empty
    // list would be read out of bounds.
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0], (Badge{"HIDDEN", rgb(0xd6b05c)}));
    // A clock before 1970 shows no age.
    EXPECT_EQ(texts(player_pills(false, row_with(4, s), -5)), (std::vector<std::string>{}));
}

// Edges are compared one by one so that a failure names the side that is off. The failure is
// reported at a line in this helper, not at the calling test.
void expect_rect(const Rect& r, float left, float top, float right, float bottom) {
    EXPECT_FLOAT_EQ(r.left(), left);
    EXPECT_FLOAT_EQ(r.top(), top);
    EXPECT_FLOAT_EQ(r.right(), right);
    EXPECT_FLOAT_EQ(r.bottom(), bottom);
}

TEST(BattleTableRows, BackgroundClampTintHoverAndOwnRow) {
    RowPaintInfo row;
    row.rect = Rect{ImVec2(10, 100), ImVec2(310, 150)};
    RowBackground bg = table_row_background(row, 0.0f, 400.0f, false);
    // The background reaches past the row on the left and stops short of it on the right: 10 − 3 =
    // 7 and 310 − 2 = 308. Vertically it grows by 1.5 on each side.
    expect_rect(bg.rect, 7, 98.5f, 308, 151.5f);
    EXPECT_EQ(bg.fill, rgb(0x1e2a3a));
    EXPECT_EQ(bg.border, rgb(0x1b2532));
    EXPECT_FLOAT_EQ(bg.border_width, 1.0f);

    // Clamped to the column horizontally, still 1.5 px taller above and below.
    bg = table_row_background(row, 9.0f, 300.0f, false);
    // The unclamped edges would be 7 and 308; the column limits of 9 and 300 cut both.
    expect_rect(bg.rect, 9, 98.5f, 300, 151.5f);

    row.tint = rgb(0x047857);  // 0.42·t + 0.58·c, cut
    bg = table_row_background(row, 0.0f, 400.0f, false);
    // Worked for green: 0.42 × 120 + 0.58 × 42 = 74.76, which becomes 74. Rounding to nearest
    // would give 75 and fail.
    EXPECT_EQ(bg.fill, (Colour{19, 74, 70, 255}));
    bg = table_row_background(row, 0.0f, 400.0f, true);
    // Each channel is 1.2 times the unhovered one to the nearest whole number: 19 to 23, 74 to 89,
    // 70 to 84. Alpha stays at 255.
    EXPECT_EQ(bg.fill, (Colour{23, 89, 84, 255}));
    EXPECT_EQ(bg.border, rgb(0x3b4c60));

    row.is_self = true;
    bg = table_row_background(row, 0.0f, 400.0f, true);
    // The player's own row keeps the same hover fill, but its border takes precedence over the
    // hover border and is twice as wide.
    EXPECT_EQ(bg.fill, (Colour{23, 89, 84, 255}));
    EXPECT_EQ(bg.border, rgb(0xe23d4d));
    EXPECT_FLOAT_EQ(bg.border_width, 2.0f);

    // A fresh value is used because the earlier one still holds a tint and the own-row flag, which
    // would hide the plain bot fill.
    RowPaintInfo bot;
    bot.rect = row.rect;
    bot.is_bot = true;
    EXPECT_EQ(table_row_background(bot, 0.0f, 400.0f, false).fill, rgb(0x151e2b));
}

TEST(BattleTableRows, AverageBattlesText) {
    EXPECT_EQ(average_battles_text(1234.6), "1235");
    EXPECT_EQ(average_battles_text(0.0), "0");
    // A tie is not rounded up here. std::round would give 3, so it cannot replace the present
    // formatting.
    EXPECT_EQ(average_battles_text(2.5), "2");
    EXPECT_EQ(average_battles_text(123456.0), "123456");
    EXPECT_EQ(average_battles_text(std::nullopt), "—");
}

// ---- Drawing ----

using testing::HeadlessImGui;
using testing::RecordingWindow;

// Holds everything roster_table works on, so that its effects last from one frame to the next. A
// clicked row comes back through detail. The callback from body keeps a pointer to this object, so
// the object must stay in place for as long as the callback is used.
struct TableFrame {
    HeadlessImGui gui{1600, 1000};
    PaintRecorder recorder;
    RecordingWindow window;
    std::vector<PlayerRow> players = demo_roster(kDemoAllyOffset, 1, true);
    TeamSummary summary{.avg_ship_pr = 1523};
    std::string query;
    RosterSort sort = RosterSort::None;
    std::optional<ResultRow> detail;
    std::vector<BattleColumn> columns = {BattleColumn::ShipWr, BattleColumn::Dmg};

    // The callback reads the members anew each time it runs. A test can change players, query,
    // sort or columns between frames and needs no new callback.
    std::function<void()> body() {
        return [this] {
            // The window is pinned to the origin and fills the display, so recorded positions can
            // be used directly as mouse positions.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("test", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            roster_table(rgb(0x52bf9f), "ALLIES", players, summary, query, sort, RatingMetric::Pr,
                         detail, columns, 56.0f, window);
            ImGui::End();
        };
    }
    // Clearing first means that lookups see the latest frame only; otherwise text from an earlier
    // state could satisfy a check. It also makes record pointers from before the call unfit for
    // use.
    void draw() {
        recorder.clear();
        gui.frames(1, body());
    }
    // Draws before looking, so the rectangle matches the current state. A missing row is a
    // non-fatal failure with an empty rectangle as the result, since a fatal gtest assertion
    // cannot be used in a function that returns a value.
    Rect row_rect(std::int64_t account) {
        draw();
        const auto rect = recorder.widget_rect(fmt::format("table_row/{}", account));
        EXPECT_TRUE(rect) << account;
        return rect.value_or(Rect{});
    }
    void click(std::int64_t account) {
        const Rect r = row_rect(account);
        gui.click(r.centre().x, r.centre().y, body());
    }
    // The row is found in one frame and the pointer moved after it, so a second frame is needed
    // before the cursor reflects the new position.
    void hover(std::int64_t account) {
        const Rect r = row_rect(account);
        ImGui::GetIO().MousePos = r.centre();
        draw();
    }
};

TEST(BattleTableDraw, RowClickFillsDetailForBotsTooAndHandOnlyOverPlayers) {
    TableFrame frame;
    frame.players[3].is_bot = true;
    const std::int64_t bot = frame.players[3].account_id;
    const std::int64_t player = frame.players[1].account_id;

    frame.click(bot);
    ASSERT_TRUE(frame.detail);
    // Comparing the serialized form covers the row's written fields in one check, not just the
    // account id.
    EXPECT_EQ(serialize_player_row(frame.detail->player), serialize_player_row(frame.players[3]));
    frame.click(player);
    EXPECT_EQ(serialize_player_row(frame.detail->player), serialize_player_row(frame.players[1]));

    frame.hover(player);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    frame.hover(bot);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);

    // Rows are exactly the row height and 3 px apart; the first column is 276 px wide.
    const Rect a = frame.row_rect(frame.players[0].account_id);
    // The two rows are neighbours only because the sort is None and the table keeps the roster
    // order. Each lookup draws its own frame, but nothing changes in between, so the positions can
    // be compared.
    const Rect b = frame.row_rect(frame.players[1].account_id);
    EXPECT_FLOAT_EQ(a.height(), 56.0f);
    EXPECT_FLOAT_EQ(b.top() - a.bottom(), 3.0f);
}

TEST(BattleTableDraw, NameAndBadgesOpenThePlayerToo) {
    TableFrame frame;
    const auto self = std::find_if(frame.players.begin(), frame.players.end(),
                                   [](const PlayerRow& r) { return r.is_self; });
    ASSERT_NE(self, frame.players.end());
    // The name in the first cell and the "YOU" pill beside it.
    const PlayerRow& row = *self;
    for (const std::string& text : {row.name, std::string("YOU")}) {
        // Without the reset, the detail left by clicking the name would let the check for the pill
        // pass even if its click did nothing.
        frame.detail.reset();
        frame.draw();
        const PaintRecord* drawn = frame.recorder.find_text(text);
        ASSERT_TRUE(drawn) << text;
        // The position is copied out before the click, because the click runs further frames while
        // the record belongs to the recorder.
        const ImVec2 at = drawn->rect.centre();
        frame.gui.click(at.x, at.y, frame.body());
        ASSERT_TRUE(frame.detail) << text;
        EXPECT_EQ(serialize_player_row(frame.detail->player), serialize_player_row(row)) << text;
    }
    // Hovering the name shows the row as hovered, with the pointing hand.
    frame.draw();
    const PaintRecord* name = frame.recorder.find_text(row.name);
    ASSERT_TRUE(name);
    // The name's position has to be read before the next draw, which clears the recorder.
    ImGui::GetIO().MousePos = name->rect.centre();
    // The pointer rests for two frames before the cursor is read, as hover among overlapping ImGui
    // items can depend on the previous frame.
    frame.draw();
    frame.draw();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(BattleTableDraw, BadgesStayInsideThePlayerColumn) {
    TableFrame frame;
    PlayerRow& row = frame.players[1];
    row.name = "AVeryLongCaptainNameHere";
    row.clan_tag = "LONGTAG";
    row.ship_leaderboard_rank = 3;
    row.ranked_rank = 5;
    row.ranked_league = 1;
    frame.draw();
    // This call draws again and clears the recorder, so the name must be looked up after it and
    // not before.
    const Rect cell = frame.row_rect(row.account_id);
    // The player column is 276 points wide from the row's left edge.
    const float column_right = cell.left() + 276.0f;
    const PaintRecord* name = frame.recorder.find_text(row.name);
    ASSERT_TRUE(name);
    for (const PaintRecord& r : frame.recorder.of_kind(PaintKind::Text)) {
        // Text counts as being on the name's line if the vertical centres differ by less than 4
        // points, which allows for badges in a different font size.
        const bool on_name_line = std::fabs(r.rect.centre().y - name->rect.centre().y) < 4.0f;
        // Only text that starts between the name and the column's end is tested. Text starting at
        // or beyond that edge belongs to the next columns and may extend further.
        if (on_name_line && r.rect.left() >= name->rect.left() && r.rect.left() < column_right) {
            EXPECT_LE(r.rect.right(), column_right) << r.text;
        }
    }
}

TEST(BattleTableDraw, SortedRowsAndNoTableWithoutMatches) {
    TableFrame frame;
    frame.sort = RosterSort::Pr;
    frame.draw();
    std::vector<float> tops;
    // The expected order comes from a copy sorted with the same comparison, and frame.players
    // keeps its own order. The rows' top edges, read in that expected order, must then never
    // decrease down the screen.
    std::vector<PlayerRow> sorted = frame.players;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PlayerRow& a, const PlayerRow& b) {
        return roster_sort_compare(a, b, RosterSort::Pr);
    });
    for (const auto& row : sorted)
        tops.push_back(frame.recorder.widget_rect(fmt::format("table_row/{}", row.account_id))
                           .value_or(Rect{})
                           .top());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));

    // A summary value given as text shows as "—"; the PR average as a whole number.
    EXPECT_TRUE(frame.recorder.find_text("—"));
    EXPECT_TRUE(frame.recorder.find_text("1523"));

    frame.query = "nobody-matches-this";
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("No players match your search."));
    // A reverse search limited to position 0 is a prefix test: any other result than npos would
    // mean that a row widget was still drawn.
    for (const auto& r : frame.recorder.of_kind(PaintKind::Widget))
        EXPECT_EQ(r.text.rfind("table_row/", 0), std::string::npos) << r.text;
    // Row backgrounds are recognised by their corner radius of 9, so this check loses its meaning
    // if that radius changes in the table.
    for (const auto& r : frame.recorder.of_kind(PaintKind::FilledRect))
        EXPECT_NE(r.radius, 9.0f) << "no row background without rows";
}

TEST(BattleTableDraw, CellTextsForRowStates) {
    TableFrame frame;
    // The roster is cut to four rows and each gets one special state, so the messages below are
    // not mixed with ordinary rows.
    frame.players.resize(4);
    frame.players[0].is_bot = true;
    frame.players[1].stats_hidden = true;
    frame.players[2].ship_is_test = true;
    frame.players[3].stats.reset();
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("Bot — no stats"));
    EXPECT_TRUE(frame.recorder.find_text("Player has a hidden profile"));
    EXPECT_TRUE(frame.recorder.find_text("NDA"));
    EXPECT_TRUE(frame.recorder.find_text("Ship in testing — stats under NDA"));
    EXPECT_TRUE(frame.recorder.find_text("Stats unavailable"));

    frame.players.resize(1);
    // The first row is still a bot from the checks above. Its flags have to be cleared, or the bot
    // case would win and no numbers would appear.
    frame.players[0] = with(frame.players[0], [](PlayerRow& r) {
        r.is_bot = r.stats_hidden = r.ship_is_test = false;
        r.no_ship_battles = true;
        // Empty statistics remove the demo values, leaving only the two numbers set next. They are
        // shown although the selected columns are just win rate and damage: 1234 gets a thousands
        // separator and 1,234,567 is shortened to 1.23M.
        r.stats = PlayerStats{};
        r.stats->avg_xp = 1234.0;
        r.stats->battles = 1'234'567;
    });
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("1,234"));
    EXPECT_TRUE(frame.recorder.find_text("1.23M"));
    EXPECT_TRUE(frame.recorder.find_text("no games on this ship"));
    // With the flag below cleared as well, the row falls into the ordinary chip case, where an
    // empty selection gives a message instead of a blank cell.
    frame.columns.clear();
    frame.players[0].no_ship_battles = false;
    frame.draw();
    EXPECT_TRUE(frame.recorder.find_text("No stats selected"));
}

}  // namespace
}  // namespace tidebell::ui::battle_table_test
