/*
 * Checks the values behind the player detail window without drawing anything. Battle values pass
 * through report_row_of into a report row, from which the damage bars, ribbon chips and battle
 * tiles are derived; statistics feed the stat cards and the recent-form line directly. Much of the
 * input is deliberately awkward: missing, NaN, infinite, negative, fractional or far beyond the
 * integer range. The expected results pin down where a value is clamped, rounded, replaced by a
 * dash or left out.
 */
#include "ui/dialogs/player_detail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tidebell::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reduces the entries to their names, so that a comparison is about order and length alone.
std::vector<std::string> names(const std::vector<BuildEntry>& entries) {
    std::vector<std::string> out;
    for (const BuildEntry& entry : entries)
        out.push_back(entry.name);
    return out;
}

// A finished battle's values with the damage and its main-battery part.
BattleResultValues damage_values(double damage, double main) {
    BattleResultValues values;
    // Needed for a breakdown at all: without this flag damage_breakdown returns nothing, however
    // large the damage is.
    values.has_battle_result = true;
    values.damage = damage;
    values.dmg_main = main;
    return values;
}

TEST(PlayerDetailModel, TopEntriesSortStablyAndKeepTheFirstN) {
    // A and C tie at 40, so only a stable sort guarantees A before C. Asking for 9 of 4 entries
    // returns all four, including D with its 0.
    const std::vector<BuildEntry> skills = {{"A", 40}, {"B", 55.0}, {"C", 40}, {"D", 0}};
    EXPECT_EQ(names(top_entries(skills, 2)), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(names(top_entries(skills, 9)), (std::vector<std::string>{"B", "A", "C", "D"}));
    EXPECT_TRUE(top_entries({}, 4).empty());
}

TEST(PlayerDetailModel, DamageByTypeNeedsTwoTypesAboveZero) {
    // The main battery accounts for the whole 50,000, so "Other" is 0 and a single type remains,
    // which is not worth a card.
    BattleResultValues row = damage_values(50000, 50000);
    EXPECT_FALSE(damage_breakdown(report_row_of(row)));

    row.dmg_main = 30000;
    // "Other" is the rest of the total: 50,000 − 30,000 = 20,000. The scale is the largest entry,
    // not the total, so the longest bar fills its track.
    const auto breakdown = damage_breakdown(report_row_of(row));
    ASSERT_TRUE(breakdown);
    ASSERT_EQ(breakdown->entries.size(), 2u);
    EXPECT_EQ(breakdown->entries[0].label, "Main battery");
    EXPECT_EQ(breakdown->entries[0].value, 30000);
    EXPECT_EQ(breakdown->entries[1].label, "Other");
    EXPECT_EQ(breakdown->entries[1].value, 20000);
    EXPECT_EQ(breakdown->entries[1].colour, rgb(0x7e8c9a));
    EXPECT_EQ(breakdown->scale, 30000);

    // The four types above the total leave "Other" at 0, never below.
    row = damage_values(100, 80);
    row.dmg_fire = 60;
    // The main battery and fire alone make 140 against a total of 100, so there is no remainder
    // for "Other". The negative torpedo value gets no entry either, which leaves two.
    row.dmg_torpedo = -5;
    const auto over = damage_breakdown(report_row_of(row));
    ASSERT_TRUE(over);
    ASSERT_EQ(over->entries.size(), 2u);
    EXPECT_EQ(over->entries[1].label, "Fire");

    // Small values still scale against at least 1.
    const auto tiny = damage_breakdown(report_row_of(damage_values(0.6, 0.3)));
    ASSERT_TRUE(tiny);
    // Both entries are 0.3 here (0.6 − 0.3 is left for "Other"), so the scale comes from the lower
    // limit of 1 and not from the largest entry.
    EXPECT_EQ(tiny->scale, 1.0);

    // No battle result, or no damage above 0: no card.
    row = damage_values(9e5, 1);
    row.has_battle_result = false;
    EXPECT_FALSE(damage_breakdown(report_row_of(row)));
    row = damage_values(0, 10);
    // Two types above zero would be enough for a card, so it is the total of 0 that suppresses it.
    row.dmg_fire = 10;
    EXPECT_FALSE(damage_breakdown(report_row_of(row)));
}

// The unit is chosen before rounding: 9,999.5 is still below the K form and then rounds to
// "10,000". Halves round away from zero in both directions, and NaN reads as 0.
TEST(PlayerDetailModel, BarValueTexts) {
    const std::pair<double, std::string> cases[] = {
        {1'250'000, "1.25M"}, {-2'000'000, "-2M"}, {12'345, "12.3K"}, {9'999.5, "10,000"},
        {2.5, "3"},           {-2.5, "-3"},        {kNaN, "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(bar_value_text(value), text) << value;
}

// A chip needs a whole number above zero that fits a signed 64-bit integer. Values that fail are
// skipped, and the remaining chips keep their fixed order.
TEST(PlayerDetailModel, RibbonsCountOnlyWholeValuesInRange) {
    BattleResultValues row;
    row.citadels = 2;
    row.fires = 2.5;
    row.floods = 0;
    row.crits = 9223372036854775808.0;  // 2^63, just past the range
    row.torpedo_hits = -1;
    row.secondary_hits = kNaN;
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 − 1024. It must print exactly, while
    // the next double up, used for crits, must be dropped before any conversion to an integer.
    row.planes_killed = 9223372036854774784.0;  // the largest double in the range
    row.spotted = 1;
    const std::vector<ChipItem> chips = ribbon_chips(report_row_of(row));
    const std::vector<ChipItem> expected = {
        {"Citadels ×2", rgb(0xd6b05c)},
        {"Planes ×9223372036854774784", rgb(0xb4c0cc)},
        {"Spotted ×1", rgb(0xb4c0cc)},
    };
    EXPECT_EQ(chips, expected);
    EXPECT_TRUE(ribbon_chips(report_row_of(BattleResultValues{})).empty());
}

// The fill is the width times the share in percent, with the share held between 0 and 100: 200 ×
// 50 / 100 = 100. A sliver such as 0.4 px becomes 0 instead of being drawn, and so does a NaN
// share.
TEST(PlayerDetailModel, ShareBarsFillTheirClampedShare) {
    EXPECT_EQ(share_bar_fill(200, 120), 200);
    EXPECT_EQ(share_bar_fill(200, 150), 200);
    EXPECT_EQ(share_bar_fill(200, -5), 0);
    EXPECT_EQ(share_bar_fill(200, 0.2), 0);  // 0.4 px
    EXPECT_EQ(share_bar_fill(100, 0.3), 0);  // 0.3 px
    EXPECT_FLOAT_EQ(share_bar_fill(200, 50), 100);
    EXPECT_EQ(share_bar_fill(200, kNaN), 0);
    EXPECT_EQ(share_bar_fill(200, 1e300), 200);
}

TEST(PlayerDetailModel, StatCardColoursAndTexts) {
    struct Case {
        std::optional<double> wr;
        std::optional<double> pr;
        Colour wr_colour;
        Colour pr_colour;
    };
    // The limits are inclusive and compare the unrounded value: 54.0 and 1550 reach the next
    // colour, 53.99 and 1549.9 do not. NaN is coloured differently from a missing value, which
    // gets the neutral grey.
    const Case cases[] = {
        {54.0, 1550.0, rgb(0x15803d), rgb(0x047857)},
        {53.99, 1549.9, rgb(0x4ade80), rgb(0x4ade80)},
        {65.0, 2450.0, rgb(0x9333ea), rgb(0x9333ea)},
        {kNaN, kNaN, rgb(0xf87171), rgb(0xf87171)},
        {std::nullopt, std::nullopt, rgb(0x687684), rgb(0x687684)},
    };
    for (const Case& c : cases) {
        const StatCardModel model = stat_card_model("Ship", c.wr, c.pr, false, 10, 1);
        EXPECT_EQ(model.win_rate_colour, c.wr_colour) << c.wr.value_or(-1);
        EXPECT_EQ(model.rating_colour, c.pr_colour) << c.pr.value_or(-1);
    }
    // The rating is rounded and takes "~" when estimated. An average damage of 0.4 rounds to 0 and
    // therefore shows as a dash.
    const StatCardModel shown = stat_card_model("Ship", 54.0, 1550.4, true, 1234.0, 0.4);
    EXPECT_EQ(shown.win_rate, "54.0%");
    EXPECT_EQ(shown.rating, "~1550");
    EXPECT_EQ(shown.battles, "1,234");
    EXPECT_EQ(shown.avg_damage, "—");
    // The estimate flag is set here as well, yet a missing rating must stay a plain dash without
    // the "~".
    const StatCardModel missing =
        stat_card_model("Ship", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt);
    EXPECT_EQ(missing.win_rate, "—");
    EXPECT_EQ(missing.rating, "—");
    EXPECT_EQ(missing.battles, "—");
    EXPECT_EQ(missing.avg_damage, "—");
}

TEST(PlayerDetailModel, RecentForm) {
    struct Case {
        std::optional<double> w;
        std::optional<std::int64_t> b;
        std::optional<std::int64_t> d;
        std::optional<double> a;
        std::optional<std::string> span;  // none: no line
        // Empty when there is no finite career rate to compare with; the rest of the line still
        // shows.
        std::optional<std::string> vs;
    };
    // A line needs a win rate from 0 to 100 and at least one battle and one day. The comparison is
    // the difference in percentage points, as in 57.5 − 54.3 = +3.2, and the nouns turn singular
    // at 1.
    const Case cases[] = {
        {100.0, 1, 1, 54.0, "last 1 battle · 1 day", "+46.0pp vs career"},
        {57.5, 2, 3, 54.3, "last 2 battles · 3 days", "+3.2pp vs career"},
        {50.0, 12, 7, 55.0, "last 12 battles · 7 days", "-5.0pp vs career"},
        {0.0, 5, 1, std::nullopt, "last 5 battles · 1 day", std::nullopt},
        {60.0, 5, 1, kInf, "last 5 battles · 1 day", std::nullopt},
        {100.5, 5, 5, 50.0, std::nullopt, std::nullopt},
        {-1.0, 5, 5, 50.0, std::nullopt, std::nullopt},
        {kNaN, 5, 5, 50.0, std::nullopt, std::nullopt},
        {50.0, 5, 0, 50.0, std::nullopt, std::nullopt},
        {50.0, 0, 5, 50.0, std::nullopt, std::nullopt},
        {50.0, std::nullopt, 5, 50.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        PlayerStats stats;
        stats.form_winrate = c.w;
        stats.form_battles = c.b;
        stats.form_days = c.d;
        stats.account_wr = c.a;
        const auto form = recent_form(stats);
        // Stops at a mismatch, because the lines below dereference the expected span as soon as a
        // form exists.
        ASSERT_EQ(form.has_value(), c.span.has_value()) << c.w.value_or(-1);
        if (!form) continue;
        EXPECT_EQ(form->span, *c.span);
        ASSERT_EQ(form->vs_career.has_value(), c.vs.has_value()) << *c.span;
        if (c.vs) {
            EXPECT_EQ(form->vs_career->text, *c.vs);
        }
    }
    PlayerStats stats;
    stats.form_winrate = 52.0;
    stats.form_battles = 4;
    stats.form_days = 2;
    // An equal career rate counts as the good side: the zero gets a plus sign and the green
    // colour. With 60.0 further down the difference is −8 and the colour turns red.
    stats.account_wr = 52.0;
    const auto even = recent_form(stats);
    ASSERT_TRUE(even && even->vs_career);
    EXPECT_EQ(even->vs_career->text, "+0.0pp vs career");
    EXPECT_EQ(even->vs_career->style.colour, rgb(0x5cb892));
    EXPECT_EQ(even->win_rate, "52.0%");
    EXPECT_EQ(even->win_rate_colour, rgb(0x4ade80));
    stats.account_wr = 60.0;
    EXPECT_EQ(recent_form(stats)->vs_career->style.colour, rgb(0xe06b63));
}

TEST(PlayerDetailModel, ThisBattleTilesAndFooter) {
    // Seconds are cut, not rounded: 65.9 becomes 65, which is 1:05. Negative and NaN times fall
    // back to 0:00.
    EXPECT_EQ(alive_text(65.9), "Alive 1:05");
    EXPECT_EQ(alive_text(-3), "Alive 0:00");
    EXPECT_EQ(alive_text(kNaN), "Alive 0:00");
    EXPECT_EQ(alive_text(600), "Alive 10:00");

    // Experience is rounded first and only then tested for zero, so 0.4 gives a dash but −0.6
    // gives "-1". 1e300 is held at the largest signed 64-bit integer.
    const std::pair<std::optional<double>, std::string> xp[] = {
        {0.4, "—"},          {1234.5, "1,235"}, {-0.6, "-1"},
        {std::nullopt, "—"}, {kNaN, "—"},       {1e300, "9,223,372,036,854,775,807"},
    };
    for (const auto& [value, text] : xp)
        EXPECT_EQ(xp_text(value), text) << value.value_or(-1);

    // The footer joins whichever parts exist, with the survival time ahead of the distance, and is
    // absent when there are none.
    BattleResultValues row;
    row.distance = 12.34;
    BattleTiles tiles = battle_tiles(report_row_of(row));
    EXPECT_EQ(tiles.footer, "12.3 km sailed");
    row.battle_survival = 65.9;
    tiles = battle_tiles(report_row_of(row));
    EXPECT_EQ(tiles.footer, "Alive 1:05  ·  12.3 km sailed");
    tiles = battle_tiles(report_row_of(BattleResultValues{}));
    EXPECT_FALSE(tiles.footer);

    // Starts from an empty row again so the distance and survival time set above do not carry
    // over.
    row = BattleResultValues{};
    row.damage = 53210.0;
    row.potential_damage = 0.2;
    row.frags = 2.0;
    row.hits = 41;
    row.battle_pr = 1550;
    row.battle_pr_estimated = true;
    tiles = battle_tiles(report_row_of(row));
    ASSERT_EQ(tiles.first.size(), 4u);
    ASSERT_EQ(tiles.second.size(), 4u);
    EXPECT_EQ(tiles.first[0].value, "53.2K");
    EXPECT_EQ(tiles.first[1].value, "—");
    EXPECT_EQ(tiles.first[2].value, "—");
    EXPECT_EQ(tiles.second[0].value, "2");
    EXPECT_EQ(tiles.second[1].value, "41");
    EXPECT_EQ(tiles.second[2].value, "—");
    EXPECT_EQ(tiles.second[3].caption, "Battle PR");
    EXPECT_EQ(tiles.second[3].value, "~1550");
    EXPECT_EQ(tiles.second[3].colour, rgb(0x047857));
    // A row without a rating falls back to the neutral text colour.
    EXPECT_EQ(battle_tiles(ReportRow{}).second[3].colour, rgb(0xeef2f6));
}

TEST(PlayerDetailModel, HugeNumbersInEveryKeyStillGiveTexts) {
    BattleResultValues row;
    row.has_battle_result = true;
    // Going through pointers lets a single loop overwrite each of the listed fields with the same
    // extreme value.
    for (std::optional<double>* value :
         {&row.battle_pr, &row.damage, &row.potential_damage, &row.spotting_damage,
          &row.received_damage, &row.frags, &row.hits, &row.xp, &row.battle_survival, &row.distance,
          &row.dmg_main, &row.dmg_secondary, &row.dmg_torpedo, &row.dmg_fire})
        *value = 1e300;
    const ReportRow report = report_row_of(row);
    const BattleTiles tiles = battle_tiles(report);
    EXPECT_EQ(tiles.second[2].value, "9,223,372,036,854,775,807");
    ASSERT_TRUE(tiles.footer);
    // rfind with position 0 works as a starts-with test. The time is held at
    // 9,223,372,036,854,775,807 seconds, which is 153,722,867,280,912,930 minutes and 7 seconds.
    EXPECT_EQ(tiles.footer->rfind("Alive 153722867280912930:07", 0), 0u) << *tiles.footer;
    for (const StatCard& card : tiles.first)
        EXPECT_FALSE(card.value.empty());
    // The four types sum far above the total; only they show.
    const auto breakdown = damage_breakdown(report);
    ASSERT_TRUE(breakdown);
    EXPECT_EQ(breakdown->entries.size(), 4u);
    EXPECT_EQ(breakdown->scale, 1e300);

    PlayerStats stats;
    stats.ship_wr = 1e300;
    stats.pr = 1e300;
    stats.avg_damage = 1e300;
    // INT64_MAX has no exact double and becomes 2^63, one past the integer range, so formatting
    // the battle count must cope with a value that no longer fits.
    const StatCardModel card = stat_card_model("Ship", stats.ship_wr, stats.pr, false,
                                               static_cast<double>(INT64_MAX), stats.avg_damage);
    EXPECT_EQ(card.win_rate_colour, rgb(0x9333ea));
    EXPECT_EQ(card.avg_damage.back(), 'M');
}

// The row carries values over unchanged, even a damage of −7; limiting them is left to the
// functions that build texts and bars. The estimate flag is the exception and is dropped while
// there is no rating for it to describe.
TEST(PlayerDetailModel, TheReportKeepsTheValuesAndTheEstimateOnlyBesideARating) {
    BattleResultValues row;
    row.has_battle_result = true;
    row.battle_pr_estimated = true;
    row.damage = -7;
    ReportRow report = report_row_of(row);
    EXPECT_TRUE(report.has_battle_result);
    EXPECT_FALSE(report.battle_pr);
    EXPECT_FALSE(report.battle_pr_estimated);
    EXPECT_EQ(report.damage, -7.0);
    EXPECT_FALSE(report.xp);
    row.battle_pr = 1550;
    report = report_row_of(row);
    EXPECT_EQ(report.battle_pr, 1550.0);
    EXPECT_TRUE(report.battle_pr_estimated);
}

TEST(PlayerDetailModel, WindowWidthAndProfileButton) {
    // The width is the smaller of the wanted width and the screen minus 80: 900 − 80 = 820. A NaN
    // wish yields the screen limit, and a 40-wide screen gives 0 rather than −40.
    EXPECT_EQ(detail_content_width(1040, 1600), 1040);
    EXPECT_EQ(detail_content_width(1040, 900), 820);
    EXPECT_EQ(detail_content_width(kNaN, 900), 820);
    EXPECT_EQ(detail_content_width(560, 40), 0);

    EXPECT_EQ(profile_button_text("Kraken"), "View Kraken's profile on brinedex");
    EXPECT_EQ(profile_button_text(""), "View profile on brinedex");
    PlayerRow row;
    // Each tuple is account id, hidden profile and expected result. The button needs a positive id
    // and a profile that is not hidden.
    for (const auto& [id, hidden, shown] :
         {std::tuple{std::int64_t{0}, false, false}, std::tuple{std::int64_t{-5}, false, false},
          std::tuple{std::int64_t{7}, true, false}, std::tuple{std::int64_t{7}, false, true}}) {
        row.account_id = id;
        EXPECT_EQ(profile_button_shown(row, hidden), shown) << id << hidden;
    }
}

}  // namespace
}  // namespace tidebell::ui
