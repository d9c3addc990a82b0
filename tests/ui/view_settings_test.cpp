/*
 * Checks the parsers that turn text into views, columns, metrics and regions, and the integer
 * codes behind the enums. Each parser trims, lower-cases ASCII letters and then looks for an exact
 * spelling. Text it does not know gives an empty optional and no default, so the choice of a
 * fallback is left to the caller.
 */
#include "ui/view_settings.hpp"

#include <gtest/gtest.h>

namespace tidebell::ui {
namespace {

using nlohmann::json;

// A code is the enumerator's integer value. Adding or moving an enumerator ahead of one of these
// shifts its code, and a stored number would then be read as another choice.
TEST(ViewSettings, StoredCodesFollowTheDeclaredOrder) {
    EXPECT_EQ(static_cast<int>(AppView::Armory), 6);
    EXPECT_EQ(static_cast<int>(BattleViewMode::Table), 1);
    EXPECT_EQ(static_cast<int>(RatingMetric::AccDmg), 5);
    EXPECT_EQ(static_cast<int>(RosterSort::Btl), 5);
    EXPECT_EQ(static_cast<int>(BattleColumn::Wins), 7);
    EXPECT_EQ(static_cast<int>(CbView::Matches), 0);
    EXPECT_EQ(static_cast<int>(CbView::Ladder), 1);
}

TEST(ViewSettings, ParsersTrimAndLowerCaseBeforeLookingUp) {
    // Several spellings lead to one metric, with or without the underscore, but a space inside the
    // text is not taken for one.
    EXPECT_EQ(parse_rating_metric("  ACC_PR \t"), RatingMetric::AccPr);
    EXPECT_EQ(parse_rating_metric("acc pr"), std::nullopt);
    EXPECT_EQ(parse_rating_metric("Account_Damage"), RatingMetric::AccDmg);
    EXPECT_EQ(parse_rating_metric("damage"), RatingMetric::Dmg);
    EXPECT_EQ(parse_rating_metric("accwr"), RatingMetric::AccWr);

    EXPECT_EQ(parse_battle_view("Table"), BattleViewMode::Table);
    EXPECT_EQ(parse_battle_view("fleets"), std::nullopt);

    EXPECT_EQ(parse_cb_view("Matches"), CbView::Matches);
    EXPECT_EQ(parse_cb_view(" ladder\n"), CbView::Ladder);

    EXPECT_EQ(parse_battle_column("Frags"), BattleColumn::Frags);
    // The spelling has to match in full; a shortened column name is refused.
    EXPECT_EQ(parse_battle_column("frag"), std::nullopt);
    EXPECT_EQ(parse_battle_column("SHIP_BTL"), BattleColumn::ShipBtl);
}

TEST(ViewSettings, RegionAliasesAndRefusals) {
    struct Case {
        const char* text;
        std::optional<std::string> region;
    };
    // Short codes and a few aliases are known, such as "com" and "us" for "na", but no full names
    // like "europe". Blank text is refused in the same way as an unknown region.
    const Case cases[] = {
        {"eu", "eu"},
        {"Com", "na"},
        {"US", "na"},
        {"SEA", "asia"},
        {"sg", "asia"},
        {" asia ", "asia"},
        {"europe", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ru", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_region(c.text), c.region) << '"' << c.text << '"';
    }
}

TEST(ViewSettings, OnlyAsciiLettersAreLowerCased) {
    // "Ü" stays as it is: only ASCII letters are lower-cased.
    EXPECT_EQ(parse_region("EÜ"), std::nullopt);
    // Unicode white space (a no-break space) is trimmed like the ASCII kind.
    EXPECT_EQ(parse_region("\u00a0na\u00a0"), "na");
}

}  // namespace
}  // namespace tidebell::ui
