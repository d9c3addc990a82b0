#include "ui/clan/cb_live.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <sstream>

#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_live_parts.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr std::int64_t kNow = 1714590240;  // 2024-05-01T19:04:00Z

std::vector<json> list(const char* text) {
    const json parsed = json::parse(text);
    return std::vector<json>(parsed.begin(), parsed.end());
}

// --- Decisions --------------------------------------------------------------------------------

TEST(CbLiveDecisions, SearchFiltersUpperCased) {
    EXPECT_EQ(cb_query("  kraken "), "KRAKEN");
    const auto rows = list(R"([{"tag":"QX7"},{"tag":"A","name":"Quiet qx7 Harbour"},
                               {"tag":"B","name":"The Kraken Reach"},{"tag":5}])");
    EXPECT_EQ(filter_ladder_rows(rows, "QX7").size(), 2u);
    EXPECT_EQ(filter_ladder_rows(rows, "KRAKEN").front()["tag"], "B");
    EXPECT_EQ(filter_ladder_rows(rows, "").size(), 4u);
    const auto games = list(R"([{"clanA":"aqx7","clanB":"Z"},{"clanA":"Z","clanB":"QX7"},
                                {"clanA":"Z","clanB":"Y"}])");
    EXPECT_EQ(filter_matchups(games, "QX7").size(), 2u);
}

TEST(CbLiveDecisions, OwnClanTagAndNameSources) {
    const std::string_view dashboard = " DASH ";
    EXPECT_EQ(cb_own_clan_tag(json{{"self_clan_tag", " REEFS "}}, dashboard), "REEFS");
    EXPECT_EQ(
        cb_own_clan_tag(json{{"self_clan_tag", ""}, {"wg_auth", {{"clan_tag", "WG"}}}}, dashboard),
        "WG");
    EXPECT_EQ(cb_own_clan_tag(json{{"self_clan_tag", 5}}, dashboard), "DASH");
    EXPECT_EQ(cb_own_clan_tag(json::array(), ""), "");
    EXPECT_EQ(cb_own_name(json{{"wg_auth", {{"nickname", " Me "}}}}), "Me");
}

TEST(CbLiveDecisions, LoadingFlagsAndTabChoice) {
    EXPECT_TRUE(cb_answer_loading(std::nullopt, false));
    EXPECT_FALSE(cb_answer_loading(std::nullopt, true));
    EXPECT_TRUE(cb_answer_loading(json{{"loading", true}}, false));
    EXPECT_FALSE(cb_answer_loading(json{{"loading", false}}, false));
    EXPECT_FALSE(cb_answer_loading(json::array(), false));
    EXPECT_TRUE(cb_answer_list(json("text"), "matchups").empty());
    EXPECT_EQ(cb_effective_tab(std::nullopt, true), CbView::Matches);
    EXPECT_EQ(cb_effective_tab(std::nullopt, false), CbView::Ladder);
    EXPECT_EQ(cb_effective_tab(CbView::Ladder, true), CbView::Ladder);
}

TEST(CbLiveDecisions, StandingsOrderAndOwnProjection) {
    auto rows = list(R"([{"rank":3,"tag":"c"},{"tag":"missing"},{"rank":1,"tag":"a"},
                         {"rank":0,"tag":"zero"},{"rank":2,"tag":"b"},{"rank":2.0,"tag":"frac"}])");
    order_standings(rows);
    std::vector<std::string> tags;
    for (const json& r : rows)
        tags.push_back(r["tag"]);
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "c", "missing", "zero", "frac"}));

    const auto own = list(R"([{"tag":"REEFS ","league":2,"division":2,"divisionRating":10},
                              {"tag":"REEFS","league":2,"division":2.9,"divisionRating":70.5}])");
    const auto p = cb_own_projection(own, "ReEfS", json());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->direction, CbDirection::Up);  // 71 points: 29 to go at 20 a win
    EXPECT_EQ(p->battles, 2u);
    EXPECT_EQ(p->target_league, "storm");
    EXPECT_EQ(p->target_division, 1u);
    EXPECT_FALSE(
        cb_own_projection(list(R"([{"tag":"REEFS","league":2,"division":2}])"), "REEFS", json()));
    EXPECT_FALSE(cb_own_projection(own, "", json()));
}

TEST(CbLiveDecisions, ReconstructedGamesAndRosters) {
    EXPECT_TRUE(cb_game_reconstructed(json::array()));
    EXPECT_TRUE(cb_game_reconstructed(json{{"source", "reconstructed"}, {"map", "Trap"}}));
    EXPECT_TRUE(cb_game_reconstructed(json{{"clanASurvivors", 0}, {"clanBSurvivors", 0}}));
    EXPECT_FALSE(cb_game_reconstructed(json{{"map", "Trap"}}));

    const json game = {{"clanA", "A"}, {"clanB", "B"}, {"clanASurvivors", 2}, {"map", "x"}};
    const json demo = cb_end_screen_roster(game, false, true, std::nullopt);
    EXPECT_EQ(demo["teamA"].size(), 7u);
    EXPECT_TRUE(cb_end_screen_roster(game, true, true, std::nullopt).is_null());
    EXPECT_EQ(cb_end_screen_roster(game, false, false, json{{"roster", R"({"teamA":[]})"}}),
              (json{{"teamA", json::array()}}));
    EXPECT_TRUE(cb_end_screen_roster(game, false, false, json{{"roster", "{bad"}}).is_null());
}

TEST(CbLiveDecisions, EndScreenBodyWithoutUsableRoster) {
    const json with_id = {{"id", 42}};
    const json detail_loading = {{"loading", true}};
    const json detail_final = {{"ready", true}};
    const json detail_error = {{"ready", true}, {"error", "Server error (HTTP 503)"}};
    using enum CbEndScreenBody;
    struct Case {
        const char* label;
        json game;
        std::optional<json> detail;
        CbEndScreenBody body;
    };
    const std::vector<Case> cases = {
        {"no detail yet", with_id, std::nullopt, Loading},
        {"detail loading", with_id, detail_loading, Loading},
        {"final without roster", with_id, detail_final, Unavailable},
        {"failed", with_id, detail_error, Unavailable},
        {"no id", json::object(), std::nullopt, Unavailable},
        {"negative id", json{{"id", -1}}, std::nullopt, Unavailable},
        {"id as text", json{{"id", "42"}}, std::nullopt, Unavailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cb_end_screen_body(c.game, false, nullptr, false, c.detail), c.body) << c.label;
    const json only_b = {{"teamA", json::array()}, {"teamB", {{{"name", "x"}}}}};
    EXPECT_EQ(cb_end_screen_body(with_id, false, only_b, false, detail_loading), Loading);
    EXPECT_EQ(cb_end_screen_body(with_id, false, only_b, true, detail_loading), Teams);
    EXPECT_EQ(cb_end_screen_body(with_id, true, only_b, true, detail_loading), Reconstructed);
    EXPECT_EQ(cb_end_screen_unavailable_text(detail_error),
              "Couldn't load the end-screen: Server error (HTTP 503)");
    EXPECT_EQ(cb_end_screen_unavailable_text(detail_final),
              "End-screen not available for this game.");
}

TEST(CbLiveDecisions, StreamerMasking) {
    const json game = {{"clanA", "KRAK"}, {"clanB", " reefs "}};
    json roster = json::parse(R"({
        "teamA": [{"name":"zed"},{"name":"Alice"},{"name":"alice"},{"name":"  "}],
        "teamB": [{"name":"Me"},{"name":"bob"},{"name":"Carl"},{"name":"bob"},{"ship":"x"}]})");
    const json stored = roster;
    cb_mask_roster(roster, game, "REEFS", "me");
    EXPECT_EQ(roster["teamA"][0]["name"], "Enemy 3");
    EXPECT_EQ(roster["teamA"][1]["name"], "Enemy 1");
    EXPECT_EQ(roster["teamA"][2]["name"], "Enemy 2");
    EXPECT_EQ(roster["teamA"][3]["name"], "  ");
    EXPECT_EQ(roster["teamB"][0]["name"], "Me");
    EXPECT_EQ(roster["teamB"][1]["name"], "Ally 1");
    EXPECT_EQ(roster["teamB"][2]["name"], "Ally 2");
    EXPECT_EQ(roster["teamB"][3]["name"], "Ally 1");  // the same name, the same number
    EXPECT_FALSE(roster["teamB"][4].contains("name"));

    json anonymous = stored;
    cb_mask_roster(anonymous, game, "", "");
    EXPECT_EQ(anonymous["teamB"][0]["name"], "Player 3");
    EXPECT_EQ(anonymous["teamA"][1]["name"], "Player 1");

    EXPECT_TRUE(str_less_ci("alice", "Bob"));
    EXPECT_FALSE(str_less_ci("Bob", "alice"));
    EXPECT_TRUE(str_less_ci("ab", "abc"));
    EXPECT_EQ(other_player_names(stored["teamB"], "me"),
              (std::vector<std::string>{"bob", "Carl", "bob"}));
}

TEST(CbLiveDecisions, Season) {
    EXPECT_EQ(cb_season(json{{"season", 34}, {"matchups", {{{"season", 33}}}}}), 34);
    EXPECT_EQ(cb_season(json{{"matchups", {{{"season", 33}}}}}), 33);
    EXPECT_EQ(cb_season(json{{"season", 34.0}}), std::nullopt);
    EXPECT_EQ(cb_season(json::array()), std::nullopt);
}

TEST(CbLiveDemo, BuildersFollowTheTables) {
    const json rows = demo_standings(kNow);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0]["league"], 0);
    EXPECT_EQ(rows[0]["divisionRating"], rows[0]["publicRating"]);
    EXPECT_EQ(rows[4]["tag"], "REEFS");
    EXPECT_EQ(rows[12]["lastBattleAt"], "2024-04-30T09:44:00Z");  // 2000 minutes back

    const json games = demo_matchups(kNow);
    ASSERT_EQ(games.size(), 6u);
    EXPECT_EQ(games[2]["clanARankChange"], "up");
    EXPECT_EQ(games[2]["clanBRankChange"], "down");
    EXPECT_EQ(games[0]["clanARankChange"], "");
    EXPECT_EQ(games[5]["source"], "reconstructed");
    EXPECT_EQ(games[5]["map"], "");
    EXPECT_EQ(games[5]["clanASurvivors"], 0);
    EXPECT_FALSE(games[0].contains("id"));
    EXPECT_EQ(games[1]["clanBLeague"], "typhoon");

    const json roster = demo_roster_for(games[0]);
    for (const json& p : roster["teamA"])
        EXPECT_TRUE(p["survived"].get<bool>());
    EXPECT_EQ(roster["teamB"][0]["name"], "Helm_Hero");
    EXPECT_EQ(roster["teamB"][0]["frags"], 3);
    EXPECT_EQ(roster["teamB"][1]["frags"], 0);
    EXPECT_EQ(roster["teamB"][0]["dmg"], 129000.0);
    EXPECT_EQ(roster["teamA"][3]["dmg"], 57000.0);
    const json two = demo_roster_for(games[1]);
    EXPECT_TRUE(two["teamA"][1]["survived"].get<bool>());
    EXPECT_FALSE(two["teamA"][2]["survived"].get<bool>());
}

// --- Drawn sections ---------------------------------------------------------------------------

TEST(CbLiveParts, LadderRowsAndEmptyTexts) {
    const UtcClock now = [] { return kNow; };
    const CbLadderRow a = cb_ladder_row(json{{"rank", 7},
                                             {"battles", 10.6},
                                             {"wins", 12},
                                             {"divisionRating", 57.5},
                                             {"league", 0},
                                             {"division", 1},
                                             {"lastBattleAt", "2024-05-01T16:04:00Z"}},
                                        now);
    EXPECT_EQ(a.rank, 7);
    EXPECT_EQ(a.wins, 11);
    EXPECT_EQ(a.losses, 0);
    EXPECT_EQ(a.rating, 58);
    EXPECT_EQ(a.league, "hurricane");
    EXPECT_EQ(a.last_battle, "3 h ago");
    for (const json& bad : {json(5), json(-1), json(2.0)})
        EXPECT_EQ(cb_ladder_row(json{{"league", bad}}, now).league, "") << bad;
    for (const json& bad : {json(0), json(-3), json(1.5), json("1")})
        EXPECT_EQ(cb_ladder_row(json{{"rank", bad}}, now).rank, std::nullopt) << bad;
    const CbLadderRow low = cb_ladder_row(json{{"battles", 0.4}, {"wins", 3}}, now);
    EXPECT_EQ(low.wins + low.losses, 0);
    EXPECT_EQ(cb_ladder_row(json::array(), now).rating, 0);

    const json failed = {{"error", "Bad response"}};
    EXPECT_EQ(cb_ladder_empty_text("QX7", true, failed),
              "No ladder clans matching “QX7” — check the tag, or switch region above.");
    EXPECT_EQ(cb_ladder_empty_text("", true, failed), "Demo: no sample ladder.");
    EXPECT_EQ(cb_ladder_empty_text("", false, failed), "Couldn't load the ladder: Bad response");
    EXPECT_EQ(cb_matchups_empty_text("QX7", true), "No clan-battle games found for “QX7” yet.");
}

TEST(CbLiveParts, TextsOfGamesAndEndScreens) {
    EXPECT_EQ(end_screen_score(7, 4), "7  :  4");
    EXPECT_EQ(end_screen_score(0, 0), "VS");
    EXPECT_EQ(end_screen_score(3, -3), "VS");
    struct Damage {
        std::optional<double> x;
        const char* text;
    };
    const Damage damages[] = {{9999.6, "10,000"}, {10000, "10K"},     {45600, "45.6K"},
                              {999999, "1000K"},  {1234567, "1.23M"}, {std::nullopt, "—"}};
    for (const Damage& d : damages)
        EXPECT_EQ(end_screen_damage(d.x), d.text);
    EXPECT_EQ(matchup_facts(json{{"ago", "5 min ago"}}), "5 min ago");
    EXPECT_EQ(matchup_facts(json::object()), "");
    EXPECT_EQ(matchup_facts(json{{"map", "Trap"}, {"playedAt", "2024-05-01T19:04:00"}}),
              "TRAP   ·   19:04");
    EXPECT_EQ(end_screen_facts(json{{"playedAt", "2024-05-01T19:04:00"}, {"ago", "2 h ago"}},
                               [] { return kNow; }),
              "19:04   ·   2 h ago");
    EXPECT_TRUE(side_is_own_clan(json{{"clanB", "reefs"}}, 'B', "REEFS"));
    EXPECT_FALSE(side_is_own_clan(json{{"clanB", ""}}, 'B', ""));
}

TEST(CbLiveParts, LiveDot) {
    const LiveDot still = live_dot(3.0, false);
    EXPECT_FLOAT_EQ(still.halo_radius, 6.0f);
    EXPECT_FLOAT_EQ(still.halo_opacity, 0.28f);
    EXPECT_FLOAT_EQ(still.core_opacity, 1.0f);
    EXPECT_FLOAT_EQ(live_dot(0.0, true).halo_radius, 4.5f);
}

// --- The view in the harness ------------------------------------------------------------------

struct CbLiveView : testing::SettingsFolderTest {
    HeadlessImGui gui{1400, 900};
    RecordingWindow window;
    AppState state;
    json status = {{"self_clan_tag", "REEFS"}, {"self_name", "Me"}};
    bool demo = true;

    std::function<void()> draw() {
        return [this] {
            testing::in_window([&] {
                show_cb_live(state, status,
                             CbLiveInputs{demo, &window, [] { return kNow; }, false});
            });
        };
    }
    std::string config_text() const {
        std::ifstream in(config());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Rect widget(PaintRecorder& recorder, std::string_view id) {
        const auto rect = recorder.widget_rect(id);
        EXPECT_TRUE(rect) << id;
        return rect.value_or(Rect{});
    }
    void click(PaintRecorder& recorder, std::string_view id) {
        const ImVec2 c = widget(recorder, id).centre();
        gui.click(c.x, c.y, draw());
    }
};

TEST_F(CbLiveView, DemoShowsMatchesFirstThenLadderWithProjection) {
    PaintRecorder recorder;
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("MARL"), nullptr);       // a demo game's side
    EXPECT_EQ(recorder.find_text("SEASON 34"), nullptr);  // no chip without an answer
    recorder.clear();
    state.nav.cb_view = CbView::Ladder;
    gui.frames(2, draw());
    // REEFS: Typhoon II at 62 points, no stored swings: 38 / 20 → 2 wins to Typhoon I.
    EXPECT_NE(recorder.find_text("▲ ~2 WINS TO Typhoon I"), nullptr);
    EXPECT_NE(recorder.find_text("YOUR CLAN"), nullptr);
    EXPECT_NE(recorder.find_text("#5"), nullptr);
}

TEST_F(CbLiveView, WaitsForTheFirstMatchupsAnswer) {
    demo = false;
    PaintRecorder recorder;
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("Loading matchups…"), nullptr);
    EXPECT_EQ(recorder.find_text("RANK"), nullptr);
    recorder.clear();
    state.clan.cb_matchups = json{{"ready", true}, {"matchups", json::array()}};
    state.clan.cb_ladder = json{{"ready", true}, {"standings", json::array()}, {"error", "boom"}};
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("Couldn't load the ladder: boom"), nullptr);
}

TEST_F(CbLiveView, RegionAndTabClicksSaveTheSetting) {
    state.clan.cb_matchups = json{{"ready", true}, {"matchups", json::array()}};
    state.clan.cb_ladder = json{{"ready", true}, {"standings", json::array()}};
    PaintRecorder recorder;
    gui.frames(2, draw());
    click(recorder, "cb_region_eu");  // already selected
    EXPECT_TRUE(state.clan.cb_matchups.has_value());
    EXPECT_EQ(config_text().find("cb_region"), std::string::npos);

    click(recorder, "cb_region_na");
    EXPECT_EQ(state.clan.cb_region, "na");
    EXPECT_FALSE(state.clan.cb_matchups.has_value());
    EXPECT_FALSE(state.clan.cb_ladder.has_value());
    EXPECT_EQ(json::parse(config_text())["cb_region"], "na");

    gui.frames(1, draw());
    click(recorder, "cb_tab_LADDER");
    EXPECT_EQ(state.nav.cb_view, CbView::Ladder);
    EXPECT_EQ(json::parse(config_text())["cb_view"], "ladder");
}

TEST_F(CbLiveView, LadderClickOpensTheClansGamesWithoutSaving) {
    state.nav.cb_view = CbView::Ladder;
    PaintRecorder recorder;
    gui.frames(2, draw());
    const auto cards = recorder.of_kind(PaintKind::Widget);
    // The fifth card is REEFS.
    std::vector<Rect> card_rects;
    for (const PaintRecord& r : cards)
        if (r.text == "cb_ladder_card") card_rects.push_back(r.rect);
    ASSERT_GE(card_rects.size(), 5u);
    gui.click(card_rects[4].centre().x, card_rects[4].centre().y, draw());
    EXPECT_EQ(state.clan.cb_clan, "REEFS");
    EXPECT_EQ(state.nav.cb_view, CbView::Matches);
    EXPECT_EQ(config_text().find("cb_view"), std::string::npos);
}

TEST_F(CbLiveView, GameClickOpensTheEndScreenAndEscapeOrBackdropCloses) {
    state.nav.cb_view = CbView::Matches;
    state.prefs.streamer_mode = true;
    PaintRecorder recorder;
    gui.frames(2, draw());
    std::vector<Rect> cards;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Widget))
        if (r.text == "cb_game_card") cards.push_back(r.rect);
    ASSERT_EQ(cards.size(), 12u);  // six cards in each of the two frames
    gui.click(cards[6].centre().x, cards[6].centre().y, draw());
    ASSERT_TRUE(state.clan.cb_selected);
    EXPECT_EQ((*state.clan.cb_selected)["clanA"], "ORCA");
    recorder.clear();
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("Clan Battle · Final"), nullptr);
    EXPECT_NE(recorder.find_text("7  :  4"), nullptr);
    EXPECT_NE(recorder.find_text("Player 1"), nullptr);  // REEFS played neither side
    EXPECT_EQ(recorder.find_text("Bilge_Rat"), nullptr);

    gui.press_key(Key::Escape);
    gui.frames(1, draw());
    EXPECT_FALSE(state.clan.cb_selected);
    EXPECT_FALSE(state.clan.cb_detail);

    demo = false;  // a demo game always shows the demo teams
    state.clan.cb_selected = json{{"clanA", "A"}, {"clanB", "B"}, {"map", "Trap"}, {"id", 9}};
    state.clan.cb_detail = json{{"ready", true}};
    recorder.clear();
    gui.frames(3, draw());
    EXPECT_NE(recorder.find_text("End-screen not available for this game."), nullptr);
    // The backdrop's corner, outside the window, closes it.
    gui.click(5.0f, 5.0f, draw());
    EXPECT_FALSE(state.clan.cb_selected);
}

}  // namespace
}  // namespace tidebell::ui
