/*
 * Checks the clan-battle block: the figures taken from each side, the colours, the texts in
 * drawing order, and the projected wins to the next division. Most sides are built by side_of,
 * which sends a small JSON object through the real status decoder, so decoding rules are covered
 * together with the display. Drawn holds the recorder and draw() runs one frame in a new ImGui
 * context. The Drawn object must be created before draw() is called, because the recorder is not
 * passed along and has to exist while the body paints.
 */
#include "ui/battle/battle_clan.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string_view>

#include "monitor/battle_reader.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"
#include "ui/status/battle_status.hpp"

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
    // A new context per call means that no widget state or layout carries over from one case to
    // the next.
    testing::HeadlessImGui imgui;
    imgui.frames(1, [&] { testing::in_window(body); });
}

// A side as the decoder reads it from the status's clan-battle object.
ClanBattleSide side_of(const json& object, std::string_view side) {
    // An empty battle supplies the rest of the status, so a case lists just the clan-battle keys
    // it needs. If decoding fails or yields no standing, an empty side comes back; any side other
    // than "ally" selects the enemy.
    json status = build_status_json(BattleData{});
    status["clan_battle"] = object;
    JsonRead<BattleStatus> read = decode_battle_status(status);
    EXPECT_TRUE(read.ok()) << read.error;
    if (!read.value || !read.value->clan_battle) return {};
    return side == "ally" ? read.value->clan_battle->ally : read.value->clan_battle->enemy;
}

TEST(ClanBattlePanel, FiguresOfEachSide) {
    ClanBattleSide reef;
    reef.tag = "REEF";
    reef.division = 2;
    reef.last_season_league = "Storm";
    const CbSideFigures ally = cb_side_figures(reef);
    EXPECT_EQ(ally.tag, "REEF");
    // Absent figures stay empty optionals and are not turned into 0, so the panel can leave them
    // out.
    EXPECT_EQ(ally.rating, std::nullopt);
    EXPECT_EQ(ally.division, 2);
    EXPECT_EQ(ally.division_rating, std::nullopt);
    EXPECT_EQ(ally.last_season_league, "Storm");
    EXPECT_EQ(cb_side_figures(side_of({{"enemy_rating", 2140}}, "enemy")).rating, 2140);
    EXPECT_EQ(cb_side_figures(ClanBattleSide{}).tag, "");

    // Ratings are whole numbers: a fraction or a text counts as absent, the tag stays.
    for (const json& rating : {json(1523.5), json(1523.0), json("45")}) {
        const ClanBattleSide side =
            side_of({{"ally_tag", "REEF"}, {"ally_rating", rating}}, "ally");
        EXPECT_EQ(side.rating, std::nullopt) << rating.dump();
        EXPECT_EQ(side.tag, "REEF");
    }

    // Without a league the colour depends on the side; with one the league's colour wins, for the
    // enemy too.
    EXPECT_EQ(cb_side_colour(CbSideFigures{}, "ally"), rgb(0x52bf9f));
    EXPECT_EQ(cb_side_colour(CbSideFigures{}, "enemy"), rgb(0xe06b63));
    CbSideFigures gale;
    gale.league = "gale";
    EXPECT_EQ(cb_side_colour(gale, "enemy"), rgb(0x84a2c8));
}

TEST(ClanBattlePanel, BlockCases) {
    struct Case {
        const char* label;
        json cb;  // the status's clan-battle object
        const char* side;
        std::vector<std::string> texts;
    };
    // The texts are compared in drawing order, which is also how mirroring shows: the enemy's
    // badge comes before its tag, the ally's after it. In the typhoon case 55 of 100 points are
    // missing, and at 20 a win that is 2.75, shown as 3.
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
        {"no rating: last season's league",
         {{"ally_tag", "REEF"}, {"ally_last_season_league", "Storm"}},
         "ally",
         {"[REEF]", "Storm"}},
        {"rating only", {{"ally_tag", "REEF"}, {"ally_rating", 1523}}, "ally", {"[REEF]", "1,523"}},
    };
    for (const Case& c : cases) {
        Drawn drawn;
        const bool mirrored = std::string_view(c.side) == "enemy";
        const ClanBattleSide side = side_of(c.cb, c.side);
        // No matchups are passed, so a projection here uses the default gain of 20 points a win.
        draw([&] { cb_team_rating_panel(side, c.side, mirrored, {}); });
        EXPECT_EQ(drawn.texts(), c.texts) << c.label;
    }
}

TEST(ClanBattlePanel, EmptyLeagueColoursTheEnemyTagRed) {
    Drawn drawn;
    ClanBattleSide krak;
    krak.tag = "KRAK";
    ClanBattleSide reef;
    reef.tag = "REEF";
    reef.league = "storm";
    draw([&] {
        // The first side has no league and falls back to the enemy red; the second has one, and
        // its tag takes the league colour instead of the ally green.
        cb_team_rating_panel(krak, "enemy", true, {});
        cb_team_rating_panel(reef, "ally", false, {});
    });
    EXPECT_EQ(drawn.recorder.find_text("[KRAK]")->colour, rgb(0xe06b63));
    EXPECT_EQ(drawn.recorder.find_text("[REEF]")->colour, rgb(0x4fc7c7));
}

TEST(ClanBattlePanel, CardUsesTheStoredMatchupSwingsAndMirrorsTheEnemy) {
    BattleStatus status;
    status.is_clan_battle = true;
    status.clan_battle = ClanBattleStanding{side_of({{"ally_tag", "REEF"},
                                                     {"ally_league", "gale"},
                                                     {"ally_division", 2},
                                                     {"ally_division_rating", 40}},
                                                    "ally"),
                                            side_of({{"enemy_tag", "KRAK"},
                                                     {"enemy_league", "storm"},
                                                     {"enemy_division", 1},
                                                     {"enemy_division_rating", 88}},
                                                    "enemy")};
    // The clan is listed once on side a in lower case and once on side b, so its swings must be
    // found on either side and without regard to case. The unrelated tag "x" carries no swing for
    // it.
    std::vector<CbGame> matchups(2);
    matchups[0].a.tag = "reef";
    matchups[0].a.delta = 30;
    matchups[1].a.tag = "x";
    matchups[1].b.tag = "REEF";
    matchups[1].b.delta = 30;
    Drawn drawn;
    float width = 0.0f;
    draw([&] {
        // Measured inside the window, because the content width exists only there; the position
        // checks below are fractions of it.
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
    BattleStatus not_a_clan_battle = status;
    // The standing is still filled in, so an empty drawing shows that the flag alone can suppress
    // the panel.
    not_a_clan_battle.is_clan_battle = false;
    draw([&] { clan_battle_panel(not_a_clan_battle, {}); });
    EXPECT_TRUE(not_clan.texts().empty());
}

}  // namespace
}  // namespace tidebell::ui
