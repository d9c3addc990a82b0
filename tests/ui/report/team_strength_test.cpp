/*
 * Checks how a side's summary turns into its strength, and what follows from that: the average
 * cards, the coverage text, the split of the bar and the verdict. The first tests pass a
 * SideSummary through side_strength and compare texts and colours exactly, with no window
 * involved. The last test draws the whole panel headlessly and reads the painted shapes back from
 * a recorder.
 */
#include "ui/report/team_strength.hpp"

#include <gtest/gtest.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

SideSummary summary(std::optional<double> pr, std::int64_t rated,
                    std::optional<double> wr = std::nullopt) {
    SideSummary side;
    side.avg_ship_pr = pr;
    side.avg_ship_wr = wr;
    side.players_with_stats = rated;
    return side;
}

TEST(TeamStrength, ShipAverageFirstThenAccountAverage) {
    // The ship PR is absent, so the account's 1432.6 stands in. Both win rates are present, and
    // the ship's 54.0 wins over the account's 40.0.
    const SideStrength side =
        side_strength(SideSummary{std::nullopt, 1432.6, 54.0, 40.0, 61234.0, 5});
    EXPECT_EQ(side.pr, 1432.6);
    EXPECT_EQ(side.wr, 54.0);
    const auto cards = side_average_cards(side);
    EXPECT_EQ(cards[0].title, "Avg PR");
    // Rounding belongs to the card's text alone: the strength itself still holds 1432.6.
    EXPECT_EQ(cards[0].value, "1433");
    EXPECT_EQ(cards[0].colour, rgb(0x4ade80));
    EXPECT_EQ(cards[1].value, "54.0%");
    EXPECT_EQ(cards[1].colour, rgb(0x15803d));
    EXPECT_EQ(cards[2].value, "61.2K");
    EXPECT_EQ(side_coverage_text(side), "· 5 rated");

    // 52.25 is exact in binary, so this is a true tie and not a rounding accident.
    const auto at_step = side_average_cards(side_strength(summary(1550, 3, 52.25)));
    EXPECT_EQ(at_step[0].colour, rgb(0x047857));
    EXPECT_EQ(at_step[1].value, "52.2%") << "52.25 rounds to even";
}

TEST(TeamStrength, AbsentValuesShowDashesAndCountAsZero) {
    {
        const SideStrength side = side_strength(SideSummary{});
        const auto cards = side_average_cards(side);
        for (const auto& card : cards) {
            EXPECT_EQ(card.value, "—");
            EXPECT_EQ(card.colour, rgb(0xeef2f6));
        }
        EXPECT_EQ(side_coverage_text(side), "· 0 rated");
        // An absent PR counts as 0, so the allies' share is 0 / (0 + 1500) = 0.
        EXPECT_EQ(strength_split(side, side_strength(summary(1500, 5))), 0.0);
    }
}

TEST(TeamStrength, SplitAndVerdict) {
    // The split is the allies' PR over the sum of both. A lead of 39 (1500 against 1461) is still
    // even, while 40 names a favourite. A gap of 120.5 prints as +120. Too few rated players, as
    // in 5 against 2, overrides even a lead of 1500. Two absent PRs must give 0.0 and not the NaN
    // of 0 / 0.
    const struct {
        SideSummary allies, enemies;
        double split;
        const char* verdict;
        std::uint32_t colour;
    } cases[] = {
        {summary(1500, 5), summary(1461, 5), 1500.0 / 2961.0, "Even matchup on paper", 0xb4c0cc},
        {summary(1500, 5), summary(1460, 5), 1500.0 / 2960.0, "Your team favoured · +40 avg PR",
         0x52bf9f},
        {summary(1400, 5), summary(1520.5, 5), 1400.0 / 2920.5, "Enemy team favoured · +120 avg PR",
         0xe06b63},
        {summary(2500, 5), summary(1000, 2), 2500.0 / 3500.0,
         "Limited stat coverage — comparison is indicative only", 0x7e8c9a},
        {summary(std::nullopt, 3), summary(std::nullopt, 4), 0.0, "Even matchup on paper",
         0xb4c0cc},
        {summary(std::nullopt, 0), summary(std::nullopt, 4), 0.0,
         "Limited stat coverage — comparison is indicative only", 0x7e8c9a},
    };
    for (const auto& c : cases) {
        const SideStrength a = side_strength(c.allies);
        const SideStrength e = side_strength(c.enemies);
        EXPECT_DOUBLE_EQ(strength_split(a, e), c.split) << c.verdict;
        const Verdict verdict = strength_verdict(a, e);
        EXPECT_EQ(verdict.text, c.verdict);
        EXPECT_EQ(verdict.colour, rgb(c.colour)) << c.verdict;
    }
}

TEST(TeamStrength, PanelDrawsBothBarPartsAndLeavesOutAnEmptyTitle) {
    testing::HeadlessImGui gui;
    PaintRecorder recorder;
    for (const char* title : {"Team strength", ""}) {
        const auto draw = [&] {
            testing::in_window(
                [&] { team_strength_panel(title, SideSummary{}, summary(1500, 4)); });
        };
        gui.frames(1, draw);
        // Drops the first frame's records; otherwise the bar parts would be counted twice.
        recorder.clear();
        gui.frames(1, draw);
        EXPECT_EQ(recorder.find_text("Team strength") != nullptr, *title != '\0');
        // The bar is recognised by its height of 8 and its two team colours, so a change to either
        // in the panel must be repeated here.
        int bar_parts = 0;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::FilledRect))
            if (r.rect.height() == 8.0f && (r.colour == rgb(0x52bf9f) || r.colour == rgb(0xe06b63)))
                ++bar_parts;
        EXPECT_EQ(bar_parts, 2) << "both parts are drawn, the allies' with no width";
        EXPECT_TRUE(recorder.find_text("Avg DMG"));
    }
}

}  // namespace
}  // namespace tidebell::ui
