#include "ui/report/team_strength.hpp"

#include <gtest/gtest.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

json summary(json pr, double rated, json wr = nullptr) {
    return {{"avg_ship_pr", std::move(pr)}, {"avg_account_pr", nullptr},
            {"avg_ship_wr", std::move(wr)}, {"avg_account_wr", nullptr},
            {"avg_damage", nullptr},        {"players_with_stats", rated}};
}

TEST(TeamStrength, ShipAverageFirstThenAccountAverage) {
    const SideStrength side = side_strength(json{{"avg_ship_pr", nullptr},
                                                 {"avg_account_pr", 1432.6},
                                                 {"avg_ship_wr", 54.0},
                                                 {"avg_account_wr", 40.0},
                                                 {"avg_damage", 61234.0},
                                                 {"players_with_stats", 5}});
    EXPECT_EQ(side.pr, 1432.6);
    EXPECT_EQ(side.wr, 54.0);
    const auto cards = side_average_cards(side);
    EXPECT_EQ(cards[0].title, "Avg PR");
    EXPECT_EQ(cards[0].value, "1433");
    EXPECT_EQ(cards[0].colour, rgb(0x4ade80));
    EXPECT_EQ(cards[1].value, "54.0%");
    EXPECT_EQ(cards[1].colour, rgb(0x15803d));
    EXPECT_EQ(cards[2].value, "61.2K");
    EXPECT_EQ(side_coverage_text(side), "· 5 rated");

    const auto at_step = side_average_cards(side_strength(summary(1550, 3, 52.25)));
    EXPECT_EQ(at_step[0].colour, rgb(0x047857));
    EXPECT_EQ(at_step[1].value, "52.2%") << "52.25 rounds to even";
}

TEST(TeamStrength, AbsentValuesShowDashesAndCountAsZero) {
    for (const json& bad : {json(), json("text"), json::array({1}),
                            json{{"avg_ship_pr", "1500"}, {"players_with_stats", "4"}}}) {
        const SideStrength side = side_strength(bad);
        const auto cards = side_average_cards(side);
        for (const auto& card : cards) {
            EXPECT_EQ(card.value, "—") << bad.dump();
            EXPECT_EQ(card.colour, rgb(0xeef2f6));
        }
        EXPECT_EQ(side_coverage_text(side), "· 0 rated");
        EXPECT_EQ(strength_split(side, side_strength(summary(1500, 5))), 0.0);
    }
}

TEST(TeamStrength, SplitAndVerdict) {
    const struct {
        json allies, enemies;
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
        {summary(nullptr, 3), summary(nullptr, 4), 0.0, "Even matchup on paper", 0xb4c0cc},
        {summary(nullptr, 0), summary(nullptr, 4), 0.0,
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
            testing::in_window([&] { team_strength_panel(title, json(), summary(1500, 4)); });
        };
        gui.frames(1, draw);
        recorder.clear();
        gui.frames(1, draw);
        EXPECT_EQ(recorder.find_text("Team strength") != nullptr, *title != '\0');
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
