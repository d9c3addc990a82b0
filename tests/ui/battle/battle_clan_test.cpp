#include "ui/battle/battle_clan.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// The texts one block draws, in drawing order, with the recorder's records.
struct Drawn {
    PaintRecorder recorder;
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            out.push_back(r.text);
        return out;
    }
};

void draw(const std::function<void()>& body) {
    testing::HeadlessImGui imgui;
    imgui.frames(1, [&] { testing::in_window(body); });
}

TEST(ClanBattlePanel, FiguresCountOnlyAsIntegers) {
    const json cb = json::parse(R"({"ally_tag": "REEF", "ally_rating": 1523.0,
        "ally_division": 2, "ally_division_rating": "45", "enemy_rating": 2140})");
    const CbSideFigures ally = cb_side_figures(cb, "ally");
    EXPECT_EQ(ally.tag, "REEF");
    EXPECT_EQ(ally.rating, std::nullopt);
    EXPECT_EQ(ally.division, 2);
    EXPECT_EQ(ally.division_rating, std::nullopt);
    EXPECT_EQ(cb_side_figures(cb, "enemy").rating, 2140);
    EXPECT_EQ(cb_side_figures(json::array(), "ally").tag, "");

    EXPECT_EQ(cb_side_colour(CbSideFigures{}, "ally"), rgb(0x52bf9f));
    EXPECT_EQ(cb_side_colour(CbSideFigures{}, "enemy"), rgb(0xe06b63));
    CbSideFigures gale;
    gale.league = "gale";
    EXPECT_EQ(cb_side_colour(gale, "enemy"), rgb(0x84a2c8));
}

TEST(ClanBattlePanel, BlockCases) {
    struct Case {
        const char* label;
        json cb;
        const char* side;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"no tag draws nothing", {{"ally_league", "gale"}, {"ally_rating", 5}}, "ally", {}},
        {"hurricane rating, no projection",
         {{"ally_tag", "ORCA"}, {"ally_league", "hurricane"}, {"ally_rating", 1523}},
         "ally",
         {"[ORCA]", "Hurricane", "1,523"}},
        {"hurricane without figures",
         {{"ally_tag", "ORCA"}, {"ally_league", "hurricane"}},
         "ally",
         {"[ORCA]", "Hurricane"}},
        {"enemy typhoon: badge first, line, projection",
         {{"enemy_tag", "KRAK"},
          {"enemy_league", "typhoon"},
          {"enemy_division", 2},
          {"enemy_division_rating", 45},
          {"enemy_rating", 2140}},
         "enemy",
         {"Typhoon II", "[KRAK]", "45", "/ 100", "· 2,140", "▲ ~3 WINS TO Typhoon I"}},
        {"float rating counts as absent",
         {{"ally_tag", "REEF"}, {"ally_rating", 1523.0}, {"ally_last_season_league", "Storm"}},
         "ally",
         {"[REEF]", "Storm"}},
        {"rating only", {{"ally_tag", "REEF"}, {"ally_rating", 1523}}, "ally", {"[REEF]", "1,523"}},
    };
    for (const Case& c : cases) {
        Drawn drawn;
        const bool mirrored = std::string_view(c.side) == "enemy";
        draw([&] { cb_team_rating_panel(c.cb, c.side, mirrored, {}); });
        EXPECT_EQ(drawn.texts(), c.texts) << c.label;
    }
}

TEST(ClanBattlePanel, EmptyLeagueColoursTheEnemyTagRed) {
    Drawn drawn;
    draw([&] {
        cb_team_rating_panel(json{{"enemy_tag", "KRAK"}}, "enemy", true, {});
        cb_team_rating_panel(json{{"ally_tag", "REEF"}, {"ally_league", "storm"}}, "ally", false,
                             {});
    });
    EXPECT_EQ(drawn.recorder.find_text("[KRAK]")->colour, rgb(0xe06b63));
    EXPECT_EQ(drawn.recorder.find_text("[REEF]")->colour, rgb(0x4fc7c7));
}

TEST(ClanBattlePanel, CardUsesTheStoredMatchupSwingsAndMirrorsTheEnemy) {
    const json status = json::parse(R"({"is_clan_battle": true, "clan_battle": {
        "ally_tag": "REEF", "ally_league": "gale", "ally_division": 2,
        "ally_division_rating": 40, "enemy_tag": "KRAK", "enemy_league": "storm",
        "enemy_division": 1, "enemy_division_rating": 88}})");
    const json matchups = {{"matchups",
                            {{{"clanA", "reef"}, {"clanADelta", 30}},
                             {{"clanA", "x"}, {"clanB", "REEF"}, {"clanBDelta", 30}}}}};
    Drawn drawn;
    float width = 0.0f;
    draw([&] {
        width = ImGui::GetContentRegionAvail().x;
        clan_battle_panel(status, matchups);
    });
    // 60 points at 30 a win: 2 wins; the enemy has no swings: 12 points at 20.
    ASSERT_NE(drawn.recorder.find_text("▲ ~2 WINS TO Gale I"), nullptr);
    const PaintRecord* enemy = drawn.recorder.find_text("▲ ~1 WIN TO Typhoon III");
    ASSERT_NE(enemy, nullptr);
    const PaintRecord* ally_tag = drawn.recorder.find_text("[REEF]");
    const PaintRecord* enemy_tag = drawn.recorder.find_text("[KRAK]");
    EXPECT_LT(ally_tag->rect.left(), width * 0.25f);
    EXPECT_GT(enemy_tag->rect.right(), width * 0.9f);  // packed against the right edge
    EXPECT_GT(enemy->rect.right(), width * 0.9f);
    EXPECT_NE(drawn.recorder.find_text("Clan Battle"), nullptr);

    Drawn not_clan;
    draw([&] { clan_battle_panel(json{{"clan_battle", status["clan_battle"]}}, json()); });
    EXPECT_TRUE(not_clan.texts().empty());
}

}  // namespace
}  // namespace tidebell::ui
