/*
 * Checks the table of battle results: sort values, search, title texts, column choice, clicks, and
 * the text and colour of cells. Most rows are decoded from JSON by the report's own decoder, so
 * missing, null and non-finite fields take the same path as a real answer before plain functions
 * turn them into values. Search and sorting meet in shown_result_rows, whose row pointers also
 * decide whether the PR column appears. The name-fitting test is the one that runs an ImGui frame,
 * because it measures text.
 */
#include "ui/report/results_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui::results_table_test {
namespace {

using nlohmann::json;

// JSON text cannot spell these two values, but a json object in memory can hold them, so the tests
// can feed them to the decoder.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A report row from its object form, as the report's decoder reads it.
ResultRow table_row_of(const json& object) {
    // A row that does not decode marks the test as failed, and the test goes on with an empty row.
    JsonRead<ResultRow> read = decode_report_row(object);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.value.value_or(ResultRow{});
}

// Keeps the order of the list, which the check for a stable sort relies on.
std::vector<ResultRow> table_rows_of(const json& list) {
    std::vector<ResultRow> rows;
    for (const json& object : list)
        rows.push_back(table_row_of(object));
    return rows;
}

// ---- Sort values ----

TEST(ResultsSortValues, EachKeyReadsItsFieldAndPrFallsBack) {
    // The fields hold different values, so a key that read the wrong one would be noticed.
    const ResultRow row = table_row_of({{"battle_pr", 1500},
                                        {"xp", 1800.5},
                                        {"damage", 90000},
                                        {"spotting_damage", 3},
                                        {"potential_damage", 4},
                                        {"received_damage", 5},
                                        {"frags", 2},
                                        {"hits", 70},
                                        {"distance", 12.5},
                                        {"battle_survival", 400}});
    // None has no field behind it and reads 0.
    const struct {
        ResultsSortKey key;
        double value;
    } cases[] = {
        {ResultsSortKey::Pr, 1500},  {ResultsSortKey::Xp, 1800.5}, {ResultsSortKey::Dmg, 90000},
        {ResultsSortKey::Spot, 3},   {ResultsSortKey::Pot, 4},     {ResultsSortKey::Recv, 5},
        {ResultsSortKey::K, 2},      {ResultsSortKey::Hits, 70},   {ResultsSortKey::Dist, 12.5},
        {ResultsSortKey::Time, 400}, {ResultsSortKey::None, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stat_by_key(row, c.key), c.value) << static_cast<int>(c.key);
    // The numbers of K and HITS do not follow the columns on screen.
    EXPECT_EQ(static_cast<int>(ResultsSortKey::K), 6);
    EXPECT_EQ(static_cast<int>(ResultsSortKey::Hits), 7);

    // PR: battle PR, else the career PR, else the account PR, else 0.
    const ResultRow stats_only = table_row_of({{"stats", {{"pr", 1200}, {"account_pr", 1800}}}});
    // The order of the sources decides, not their size: the career PR of 1200 wins over the higher
    // account PR of 1800.
    EXPECT_EQ(stat_by_key(stats_only, ResultsSortKey::Pr), 1200);
    const ResultRow account_only =
        table_row_of({{"stats", {{"pr", nullptr}, {"account_pr", 1800}}}});
    // A null rating counts as missing and lets the next source step in.
    EXPECT_EQ(stat_by_key(account_only, ResultsSortKey::Pr), 1800);
    EXPECT_EQ(stat_by_key(table_row_of({{"stats", nullptr}}), ResultsSortKey::Pr), 0);
    EXPECT_EQ(stat_by_key(ResultRow{}, ResultsSortKey::Dmg), 0);
    // Values that are not finite never reach the comparator.
    EXPECT_EQ(stat_by_key(table_row_of({{"damage", kNaN}}), ResultsSortKey::Dmg), 0);
    EXPECT_EQ(stat_by_key(table_row_of({{"damage", kInf}}), ResultsSortKey::Dmg), 0);
}

// A NaN compares false with everything, which would break the ordering a sort relies on. Read as
// 0, it ties with the rows that have no damage.
TEST(ResultsSortValues, DescendingStableAndMissingLast) {
    const std::vector<ResultRow> rows = table_rows_of(json::array({
        {{"name", "a"}, {"damage", 80000}},
        {{"name", "b"}},
        {{"name", "c"}, {"damage", 120000}},
        {{"name", "d"}, {"damage", 80000}},
        {{"name", "e"}, {"damage", kNaN}},
        {{"name", "f"}, {"damage", nullptr}},
    }));
    // An empty search keeps the rows together. The result holds pointers, so `rows` must stay
    // alive and unmoved while they are used.
    const auto shown = shown_result_rows(rows, "", ResultsSortKey::Dmg);
    std::vector<std::string> names;
    for (const ResultRow* row : shown)
        names.push_back(row->player.name);
    // c leads with 120000. a and d tie at 80000 and stay in list order, and b, e and f read 0 and
    // do the same.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "d", "b", "e", "f"}));
}

// ---- Search ----

TEST(ResultsSearch, FormedTextOfFivePiecesAndTheAccountId) {
    // The search looks for a substring in one joined text, where a blank follows each of the five
    // texts and the account id comes last. This row contains "bb usa " and "sea 5012345", so a
    // search may run across neighbouring fields.
    const ResultRow usa_bb = table_row_of({{"name", "Łukasz"},
                                           {"ship_name", "Iowa"},
                                           {"ship_class", "BB"},
                                           {"nation", "usa"},
                                           {"clan_tag", "SEA"},
                                           {"account_id", 5012345}});
    // Has neither a clan tag nor an id, so its joined text ends in "japan", two blanks and 0. That
    // is why both "japan " and " 0" find it.
    const ResultRow no_id =
        table_row_of({{"name", "Other"}, {"ship_class", "DD"}, {"nation", "japan"}});
    const struct {
        std::string search;
        bool usa_bb;
        bool no_id;
    } cases[] = {
        {"", true, true},
        {"bb usa", true, false},  // the class and the nation stand side by side
        {" ", true, true},        // a lone blank matches every row
        {"japan ", false, true},  // a trailing blank needs a blank after it
        {"sea ", true, false},    // the clan tag is followed by the account id's blank
        {"iowa ", true, false},
        {"1234", true, false},  // digits of the account id
        {" 0", false, true},    // a row without an id is searched with 0
        {"łuk", true, false},   // full Unicode lower-casing of the row's texts
        {"bb", true, false},
        {"BB", false, false},  // the caller lower-cases; the search is taken as given
        {"nobody", false, false},
    };
    // Both rows are tried with each search, so a match that is too wide fails as surely as one
    // that is missing.
    for (const auto& c : cases) {
        EXPECT_EQ(result_row_matches(usa_bb, c.search), c.usa_bb) << '"' << c.search << '"';
        EXPECT_EQ(result_row_matches(no_id, c.search), c.no_id) << '"' << c.search << '"';
    }
    // A row of nothing is five empty texts and the id 0.
    EXPECT_TRUE(result_row_matches(ResultRow{}, "     0"));
}

// ---- Title line, PR column, clicks ----

TEST(ResultsTitle, CountsDamageTextsAndPrColumn) {
    // Twelve ships, p0 to p11, of which the last two are bots.
    std::vector<ResultRow> list;
    for (int i = 0; i < 12; ++i)
        list.push_back(table_row_of({{"name", "p" + std::to_string(i)}, {"is_bot", i >= 10}}));
    // Bots count as ships but not as players, hence 10 and 12 in the title.
    EXPECT_EQ(results_player_count(list), 10u);
    EXPECT_EQ(results_count_text(10, 12), "10 players · 12 ships");
    // The wording does not change for a single player or ship.
    EXPECT_EQ(results_count_text(1, 1), "1 players · 1 ships");

    // Small sums are written out with a thousands separator, larger ones shortened: 123456 becomes
    // 123.5K and 1234567 becomes 1.23M, while 45000 drops its zero decimal.
    EXPECT_EQ(team_damage_text(9876), "9,876 team dmg");
    EXPECT_EQ(team_damage_text(45000), "45K team dmg");
    EXPECT_EQ(team_damage_text(123456), "123.5K team dmg");
    EXPECT_EQ(team_damage_text(1234567), "1.23M team dmg");
    EXPECT_EQ(team_damage_text(0), "0 team dmg");

    // The PR column follows the rows the search leaves.
    list[3].player.stats = PlayerStats{};
    // p3 is now the one rated row. The search "p1" leaves p1, p10 and p11, none of them rated, so
    // the column goes; "cv" leaves p3 alone and brings it back.
    list[3].player.stats->pr = 1400;
    list[3].player.ship_class = "cv";
    EXPECT_TRUE(results_pr_column(shown_result_rows(list, "", ResultsSortKey::Dmg)));
    EXPECT_FALSE(results_pr_column(shown_result_rows(list, "p1", ResultsSortKey::Dmg)));
    EXPECT_TRUE(results_pr_column(shown_result_rows(list, "cv", ResultsSortKey::Dmg)));
    // The PR column is the one that comes and goes; the other eleven stay.
    EXPECT_EQ(results_columns(true).size(), 12u);
    EXPECT_EQ(results_columns(false).size(), 11u);
    float fixed = 0;
    for (const ResultsColumn& c : results_columns(true))
        fixed += c.width;
    // Pins the sum of the widths, so a change to a single column must be carried over to this
    // number.
    EXPECT_EQ(fixed, 706.0f);  // "BATTLE PR" takes 66
}

TEST(ResultsTitle, TheAlliesClickComesFirst) {
    const ResultRow ally = table_row_of({{"name", "ally"}});
    const ResultRow enemy = table_row_of({{"name", "enemy"}});
    // Both tables report a click here, with different keys and rows. The answer must be the ally's
    // pair as a whole, not a key from one table and a row from the other.
    const ResultsTableClicks both =
        first_click({ResultsSortKey::Pot, &ally}, {ResultsSortKey::Hits, &enemy});
    EXPECT_EQ(both.key, ResultsSortKey::Pot);
    EXPECT_EQ(both.row, &ally);
    const ResultsTableClicks enemy_only = first_click({}, {ResultsSortKey::K, &enemy});
    EXPECT_EQ(enemy_only.key, ResultsSortKey::K);
    EXPECT_EQ(enemy_only.row, &enemy);
    // No click in either table gives None, which callers can tell from a real key.
    EXPECT_EQ(first_click({}, {}).key, ResultsSortKey::None);
}

// ---- Cells ----

TEST(ResultsCells, ValueCellsTable) {
    // Bright is for a value that is shown, muted for the dash that stands for no value.
    const Colour bright = rgb(0xeef2f6);
    const Colour muted = rgb(0x7e8c9a);
    // Whether a dash appears depends on the rounded number: XP of 0.4 rounds to 0 and gives a
    // dash, while 12344.5 rounds up to 12,345. Infinity and NaN give a dash as well in the
    // distance and time columns.
    const struct {
        ResultsSortKey column;
        // Kills differ from the other columns: a missing value or NaN reads "0" in the bright
        // colour, 2.5 is cut to 2, and 1e300 is held to the largest 64-bit integer.
        json row;
        // Times drop the fraction before they are split, so 59.99 stays 0:59 and 425.9 gives 425 =
        // 7 * 60 + 5. The largest 64-bit count leaves 7 seconds after whole minutes, hence the
        // ending :07.
        std::string text;
        Colour colour;
    } cases[] = {
        {ResultsSortKey::Xp, {{"xp", 1843}}, "1,843", bright},
        {ResultsSortKey::Xp, {{"xp", 12344.5}}, "12,345", bright},
        {ResultsSortKey::Xp, {{"xp", 0}}, "—", muted},
        {ResultsSortKey::Xp, {{"xp", 0.4}}, "—", muted},
        {ResultsSortKey::Xp, json::object(), "—", muted},
        {ResultsSortKey::Spot, {{"spotting_damage", 45000}}, "45K", bright},
        {ResultsSortKey::Pot, {{"potential_damage", 1234567}}, "1.23M", bright},
        {ResultsSortKey::Recv, {{"received_damage", 9876}}, "9,876", bright},
        {ResultsSortKey::Recv, {{"received_damage", 0.2}}, "—", muted},
        {ResultsSortKey::Hits, {{"hits", 12345}}, "12.3K", bright},
        {ResultsSortKey::Hits, {{"hits", 0}}, "—", muted},
        {ResultsSortKey::K, json::object(), "0", bright},
        {ResultsSortKey::K, {{"frags", 2.5}}, "2", bright},
        {ResultsSortKey::K, {{"frags", 1e300}}, "9223372036854775807", bright},
        {ResultsSortKey::K, {{"frags", kNaN}}, "0", bright},
        {ResultsSortKey::Dist, {{"distance", 12.34}}, "12.3", bright},
        {ResultsSortKey::Dist, {{"distance", 0}}, "—", muted},
        {ResultsSortKey::Dist, {{"distance", kInf}}, "—", muted},
        {ResultsSortKey::Time, {{"battle_survival", 425.9}}, "7:05", bright},
        {ResultsSortKey::Time, {{"battle_survival", 60}}, "1:00", bright},
        {ResultsSortKey::Time, {{"battle_survival", 59.99}}, "0:59", bright},
        {ResultsSortKey::Time, {{"battle_survival", 760}}, "12:40", bright},
        {ResultsSortKey::Time, {{"battle_survival", 0}}, "—", muted},
        {ResultsSortKey::Time, {{"battle_survival", kNaN}}, "—", muted},
        // Seconds are held to the 64-bit range before they are split.
        {ResultsSortKey::Time, {{"battle_survival", 1e300}}, "153722867280912930:07", bright},
    };
    // The row is printed on failure; dump() writes NaN and infinity as null, so those cases look
    // alike in the message.
    for (const auto& c : cases)
        EXPECT_EQ(results_value_cell(c.column, table_row_of(c.row)), (CellText{c.text, c.colour}))
            << c.row.dump();
}

// The colour follows the exact damage and not the text: 35000 and 34999 both read "35K" but have
// different colours.
TEST(ResultsCells, DamageTextColourAndBar) {
    const struct {
        json row;
        std::string text;
        std::uint32_t colour;
        // The share of the scale is held between 0 and 1: 500000 would be over four times the
        // scale and fills the bar, and -5 leaves it empty.
        double bar;  // with a damage scale of 120,000
    } cases[] = {
        {{{"damage", 120000}}, "120K", 0xc084fc, 1.0},
        {{{"damage", 110000}}, "110K", 0xc084fc, 110000.0 / 120000.0},
        {{{"damage", 80000}}, "80K", 0x22d3ee, 80000.0 / 120000.0},
        {{{"damage", 60000}}, "60K", 0x4ade80, 0.5},
        {{{"damage", 35000}}, "35K", 0xeef2f6, 35000.0 / 120000.0},
        {{{"damage", 34999}}, "35K", 0xb4c0cc, 34999.0 / 120000.0},
        {json::object(), "—", 0xb4c0cc, 0.0},
        {{{"damage", 500000}}, "500K", 0xc084fc, 1.0},
        {{{"damage", -5}}, "-5", 0xb4c0cc, 0.0},
    };
    for (const auto& c : cases) {
        const ResultRow row = table_row_of(c.row);
        EXPECT_EQ(results_damage_cell(row), (CellText{c.text, rgb(c.colour)})) << c.row.dump();
        EXPECT_DOUBLE_EQ(damage_bar_fraction(row, 120000.0), c.bar) << c.row.dump();
    }
    // NaN has to give an empty bar, as it would pass through an ordinary comparison with the
    // limits unchanged.
    EXPECT_EQ(damage_bar_fraction(table_row_of({{"damage", kNaN}}), 1.0), 0.0);
}

TEST(ResultsCells, PrCellScaleFallbackAndTestShips) {
    // The colour of the dash shown when there is no rating to give.
    const Colour faint = rgb(0x687684);
    const struct {
        json row;
        // Passed beside the row rather than read from it: a battle PR of 2000 still turns into a
        // dash when this is set.
        bool test;
        // The tilde marks an estimate and belongs to the rating that is shown, so the battle,
        // career and account PR each bring their own flag. 1549.6 reads "1550" yet keeps the
        // colour below the step at 1550.
        std::string text;
        Colour colour;
    } cases[] = {
        // The colour follows the value, not the rounded text.
        {{{"battle_pr", 1549.6}}, false, "1550", rgb(0x4ade80)},
        {{{"battle_pr", 1550}}, false, "1550", rgb(0x047857)},
        {{{"battle_pr", 2450}}, false, "2450", rgb(0x9333ea)},
        {{{"battle_pr", 2449}}, false, "2449", rgb(0xc084fc)},
        {{{"battle_pr", 750}}, false, "750", rgb(0xfb923c)},
        {{{"battle_pr", 749}}, false, "749", rgb(0xf87171)},
        {{{"battle_pr", 1524}, {"battle_pr_estimated", true}}, false, "~1524", rgb(0x4ade80)},
        {{{"battle_pr", nullptr}, {"stats", {{"pr", 1200}, {"pr_estimated", true}}}},
         false,
         "~1200",
         rgb(0xfacc15)},
        {{{"stats", {{"account_pr", 1800}, {"account_pr_estimated", false}}}},
         false,
         "1800",
         rgb(0x22d3ee)},
        {{{"stats", json::object()}}, false, "—", faint},
        {json::object(), false, "—", faint},
        {{{"battle_pr", 2000}}, true, "—", faint},
        // A bot has no rating, whatever a report still carries for it.
        {{{"battle_pr", 660}, {"battle_pr_estimated", true}, {"is_bot", true}}, false, "—", faint},
    };
    for (const auto& c : cases)
        EXPECT_EQ(results_pr_cell(table_row_of(c.row), c.test), (CellText{c.text, c.colour}))
            << c.row.dump();
}

TEST(ResultsCells, BadgesAndClassStrip) {
    // Reduces the badges to their texts, so that the checks below cover which ones appear and in
    // what order.
    auto texts = [](const std::vector<Badge>& badges) {
        std::vector<std::string> out;
        for (const Badge& b : badges)
            out.push_back(b.text);
        return out;
    };
    using Texts = std::vector<std::string>;
    // MVP only with a non-zero id, even for a row without an id.
    EXPECT_EQ(texts(result_badges(ResultRow{}, 0)), Texts{});
    // The row's id equals the MVP id here, but both are 0, which stands for no id and earns no
    // badge.
    EXPECT_EQ(texts(result_badges(table_row_of({{"account_id", 0}}), 0)), Texts{});
    EXPECT_EQ(texts(result_badges(table_row_of({{"account_id", 7}, {"is_self", true}}), 7)),
              (Texts{"MVP", "YOU"}));
    EXPECT_EQ(texts(result_badges(table_row_of({{"account_id", 8}, {"ship_is_test", true}}), 7)),
              Texts{"NDA"});
    EXPECT_EQ(texts(result_badges(table_row_of({{"is_bot", true}, {"ship_is_test", true}}), 0)),
              (Texts{"BOT", "NDA"}));
    // YOU is the one badge expected here, so it is also the first, and its colour can be read from
    // front().
    EXPECT_EQ(result_badges(table_row_of({{"is_self", true}}), 0).front().colour, rgb(0xe23d4d));

    // Sunk or unknown: the class colour at 40 %.
    EXPECT_EQ(result_strip_colour(table_row_of({{"ship_class", "DD"}, {"survived", true}})),
              rgb(0x6fbfa2));
    // The row does not say whether the ship survived, and is dimmed just like one that was sunk.
    EXPECT_EQ(result_strip_colour(table_row_of({{"ship_class", "DD"}})), rgb(0x6fbfa2) * 0.4f);
    // Without a ship class the strip falls back to a neutral grey, dimmed in the same way.
    EXPECT_EQ(result_strip_colour(ResultRow{}), rgb(0x7e8c9a) * 0.4f);
}

}  // namespace
}  // namespace tidebell::ui::results_table_test

namespace tidebell::ui::results_table_test {
namespace {

TEST(ResultsNames, LongNamesEndAtAWholeLetterWithAnEllipsis) {
    // Text can only be measured once ImGui and its fonts are set up, so the checks run inside a
    // frame.
    testing::HeadlessImGui gui;
    gui.frames(1, [] {
        const TextStyle style{FontFamily::Semibold, 15.0f, rgb(0xeef2f6)};
        EXPECT_EQ(fitted_text("Driftwood_9", style, 1000.0f), "Driftwood_9");
        // The limit is the measured width of the expected result, so a text that fits exactly must
        // be kept.
        const float cut = text_size("Drift\u2026", style).x;
        EXPECT_EQ(fitted_text("Driftwood_9", style, cut), "Drift\u2026");
        // The ellipsis stays even when there is no room for it, so the result can be wider than
        // the limit.
        EXPECT_EQ(fitted_text("Driftwood_9", style, 0.0f), "\u2026");
        // Two-byte letters are never split.
        const float cyrillic = text_size("Ледо\u2026", style).x;
        EXPECT_EQ(fitted_text("Ледокол_77", style, cyrillic), "Ледо\u2026");
        // Half a pixel less costs the whole last letter, both of its bytes.
        EXPECT_EQ(fitted_text("Ледокол_77", style, cyrillic - 0.5f), "Лед\u2026");
        // A one-byte letter after a two-byte one costs only itself (History titles with
        // non-ASCII ship and map names are cut by the same rule).
        for (const auto& [text, kept] :
             {std::pair{"abédefgh", "abé"}, std::pair{"Ледокол_77", "Ледокол"},
              std::pair{"Mont-Blanc é1xyz", "Mont-Blanc é"}}) {
            // Measuring the expected text and using that as the limit puts each cut right behind
            // the last kept letter; one letter too few or too many would show.
            const std::string expected = std::string(kept) + "\u2026";
            EXPECT_EQ(fitted_text(text, style, text_size(expected, style).x), expected) << text;
        }
    });
}

}  // namespace
}  // namespace tidebell::ui::results_table_test
