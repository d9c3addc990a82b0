/*
 * Tests the clan-battle view from its decisions outwards: filters, tabs, masking and rosters on
 * hand-made values, then demo data and row texts, and last the whole view in a headless ImGui
 * window. Server answers enter through store_answer and their decoder, so raw answer, decoded
 * record and failure reason come about as in the program. The view tests share a fixture whose
 * draw() reads its members anew in each frame: a test changes a member, draws, then inspects the
 * PaintRecorder or the state. A click needs an earlier recorded frame, since its position comes
 * from a drawn widget's rectangle.
 */
#include "ui/clan/cb_live.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <sstream>

#include "commands/cb_commands.hpp"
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

CbLadderEntry cb_entry(std::string tag, std::optional<std::int64_t> rank = std::nullopt,
                       std::string name = "") {
    // Rating, league, division and battles stay at their defaults, so a test sets just the fields
    // that its result depends on.
    CbLadderEntry row;
    row.tag = std::move(tag);
    row.rank = rank;
    row.name = std::move(name);
    return row;
}

CbGame cb_game_of(std::string a, std::string b) {
    // With neither a map nor survivors, such a game counts as reconstructed. A test that wants a
    // played game has to set one of them, as several below do with the map.
    CbGame game;
    game.a.tag = std::move(a);
    game.b.tag = std::move(b);
    return game;
}

std::vector<CbRosterPlayer> cb_players(std::initializer_list<const char*> names) {
    std::vector<CbRosterPlayer> team;
    // The values are positional, so a change to the order of CbRosterPlayer's fields must be
    // carried over here. Everything but the name is neutral, as these players serve the masking
    // and team-presence tests.
    for (const char* name : names)
        team.push_back(CbRosterPlayer{name, "", "", false, std::nullopt, 0, std::nullopt});
    return team;
}

// An answer stored as the window stores it.
template <class Answer>
AnswerSlot<Answer> cb_stored(const json& answer, JsonRead<Answer> (*decode)(const json&)) {
    AnswerSlot<Answer> slot;
    store_answer(slot, answer, decode);
    return slot;
}

// --- Decisions --------------------------------------------------------------------------------

TEST(CbLiveDecisions, SearchFiltersUpperCased) {
    // cb_query trims and upper-cases what was typed. The filters take that form and ignore case on
    // the row's side, which is how "QX7" finds "Quiet qx7 Harbour".
    EXPECT_EQ(cb_query("  kraken "), "KRAKEN");
    const std::vector<CbLadderEntry> rows = {cb_entry("QX7"),
                                             cb_entry("A", {}, "Quiet qx7 Harbour"),
                                             cb_entry("B", {}, "The Kraken Reach"), cb_entry("")};
    // One hit comes from the tag and the other from the name. An empty query keeps all four rows,
    // even the one whose tag and name are both empty.
    EXPECT_EQ(filter_ladder_rows(rows, "QX7").size(), 2u);
    EXPECT_EQ(filter_ladder_rows(rows, "KRAKEN").front().tag, "B");
    EXPECT_EQ(filter_ladder_rows(rows, "").size(), 4u);
    const std::vector<CbGame> games = {cb_game_of("aqx7", "Z"), cb_game_of("Z", "QX7"),
                                       cb_game_of("Z", "Y")};
    // A match on either side is enough, and part of a tag counts: "aqx7" on side a and "QX7" on
    // side b both pass.
    EXPECT_EQ(filter_matchups(games, "QX7").size(), 2u);
}

// The tag is looked for in the status's own field, then under "wg_auth", then in the dashboard's
// tag. Values are trimmed, and an empty one passes the search on to the next source.
TEST(CbLiveDecisions, OwnClanTagAndNameSources) {
    const std::string_view dashboard = " DASH ";
    EXPECT_EQ(cb_own_clan_tag(cb_self_from_status(json{{"self_clan_tag", " REEFS "}}), dashboard),
              "REEFS");
    EXPECT_EQ(cb_own_clan_tag(cb_self_from_status(
                                  json{{"self_clan_tag", ""}, {"wg_auth", {{"clan_tag", "WG"}}}}),
                              dashboard),
              "WG");
    // A number where a text belongs counts as missing instead of failing the whole status. A
    // status that is not even an object likewise yields no tag.
    EXPECT_EQ(cb_own_clan_tag(cb_self_from_status(json{{"self_clan_tag", 5}}), dashboard), "DASH");
    EXPECT_EQ(cb_own_clan_tag(cb_self_from_status(json::array()), ""), "");
    EXPECT_EQ(cb_own_name(cb_self_from_status(json{{"wg_auth", {{"nickname", " Me "}}}})), "Me");
}

TEST(CbLiveDecisions, LoadingFlagsAndTabChoice) {
    const AnswerSlot<CbMatchupsAnswer> none;
    EXPECT_TRUE(cb_answer_loading(none, false));
    // With the second argument set, an empty slot is not waited for. Otherwise both an empty slot
    // and an answer that says "loading" keep the view waiting.
    EXPECT_FALSE(cb_answer_loading(none, true));
    EXPECT_TRUE(cb_answer_loading(cb_stored(json{{"loading", true}}, decode_cb_matchups), false));
    EXPECT_FALSE(cb_answer_loading(
        cb_stored(json{{"ready", true}, {"matchups", json::array()}}, decode_cb_matchups), false));
    // An answer that does not decode is no longer loading; its error shows where failures do.
    const auto broken = cb_stored(json::array(), decode_cb_matchups);
    EXPECT_FALSE(cb_answer_loading(broken, false));
    EXPECT_TRUE(cb_matchup_rows(broken).empty());
    EXPECT_FALSE(cb_answer_error(broken).empty());
    // A tab the user chose wins over the flag, as the third check shows. Without a choice the flag
    // selects between matches and ladder.
    EXPECT_EQ(cb_effective_tab(std::nullopt, true), CbView::Matches);
    EXPECT_EQ(cb_effective_tab(std::nullopt, false), CbView::Ladder);
    EXPECT_EQ(cb_effective_tab(CbView::Ladder, true), CbView::Ladder);
}

TEST(CbLiveDecisions, StandingsOrderAndOwnProjection) {
    std::vector<CbLadderEntry> rows = {cb_entry("c", 3), cb_entry("missing"),
                                       cb_entry("a", 1), cb_entry("zero", 0),
                                       cb_entry("b", 2), cb_entry("minus", -2)};
    // Ranks from 1 upwards sort ascending. A missing, zero or negative rank goes to the end, and
    // those rows keep the order they came in, so the sort has to be stable for them.
    order_standings(rows);
    std::vector<std::string> tags;
    for (const CbLadderEntry& r : rows)
        tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "c", "missing", "zero", "minus"}));

    // The padded row comes first and has 10 points, which would project a drop. The climb expected
    // below therefore proves that a row's tag is compared untrimmed, though without regard to
    // case.
    CbLadderEntry padded = cb_entry("REEFS ");
    padded.league = 2;
    padded.division = 2;
    padded.division_rating = 10;
    CbLadderEntry reefs = cb_entry("REEFS");
    reefs.league = 2;
    reefs.division = 2;
    // The half point makes the rounding visible: 70.5 counts as 71. League 2 is the index of storm
    // in the league order, not a division.
    reefs.division_rating = 70.5;
    const std::vector<CbLadderEntry> own = {padded, reefs};
    const auto p = cb_own_projection(own, "ReEfS", {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->direction, CbDirection::Up);  // 71 points: 29 to go at 20 a win
    EXPECT_EQ(p->battles, 2u);
    EXPECT_EQ(p->target_league, "storm");
    EXPECT_EQ(p->target_division, 1u);
    CbLadderEntry unrated = reefs;
    // Without a division rating there is no distance to measure, so the result is empty instead of
    // a projection from zero points. An empty own tag gives none either.
    unrated.division_rating.reset();
    EXPECT_FALSE(cb_own_projection(std::vector{unrated}, "REEFS", {}));
    EXPECT_FALSE(cb_own_projection(own, "", {}));

    // The stored games' swings: two wins of 30 lift the average to 30 a win.
    CbGame won = cb_game_of("REEFS", "X");
    // The 29 missing points fit into one win of 30, where the assumed 20 a win needed two. This
    // shows that the projection reads the swings of the games passed to it.
    won.a.delta = 30;
    const std::vector<CbGame> swings = {won, won};
    EXPECT_EQ(cb_own_projection(own, "REEFS", swings)->battles, 1u);
}

TEST(CbLiveDecisions, ReconstructedGamesAndRosters) {
    CbGame reconstructed = cb_game_of("A", "B");
    // The source alone decides here: the map set below would otherwise make this a played game.
    reconstructed.source = "reconstructed";
    reconstructed.map = "Trap";
    EXPECT_TRUE(cb_game_reconstructed(reconstructed));
    EXPECT_TRUE(cb_game_reconstructed(cb_game_of("A", "B")));  // no survivors, no map
    CbGame played = cb_game_of("A", "B");
    played.map = "Trap";
    EXPECT_FALSE(cb_game_reconstructed(played));

    CbGame game = cb_game_of("A", "B");
    game.a.survivors = 2;
    game.map = "x";
    const AnswerSlot<CbDetailAnswer> none;
    // The demo flag supplies teams while the detail slot is still empty. The second argument
    // overrules it, so the same call with that argument true gives no roster.
    const auto demo = cb_end_screen_roster(game, false, true, none);
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->team_a.size(), 7u);
    EXPECT_FALSE(cb_end_screen_roster(game, true, true, none));
    // The roster arrives as JSON text inside the JSON answer and is parsed a second time. Two
    // empty lists still make a roster, which is different from having none.
    const auto teams = cb_end_screen_roster(
        game, false, false,
        cb_stored(json{{"ready", true}, {"roster", R"({"teamA":[],"teamB":[]})"}},
                  decode_cb_detail));
    ASSERT_TRUE(teams);
    EXPECT_TRUE(teams->team_a.empty());
    // A roster text that does not parse: no teams, and the reason on the end screen.
    const auto bad = cb_stored(json{{"ready", true}, {"roster", "{bad"}}, decode_cb_detail);
    EXPECT_FALSE(cb_end_screen_roster(game, false, false, bad));
    // rfind with position 0 tests for a prefix, so the JSON parser's own wording after "roster: "
    // may vary without failing the test.
    EXPECT_EQ(
        cb_end_screen_unavailable_text(bad).rfind("Couldn't load the end-screen: roster: ", 0), 0u);
}

TEST(CbLiveDecisions, EndScreenBodyWithoutUsableRoster) {
    CbGame with_id;
    with_id.id = 42;
    const AnswerSlot<CbDetailAnswer> none;
    const auto detail_loading = cb_stored(json{{"loading", true}}, decode_cb_detail);
    const auto detail_final = cb_stored(json{{"ready", true}}, decode_cb_detail);
    const auto detail_error =
        cb_stored(json{{"ready", true}, {"error", "Server error (HTTP 503)"}}, decode_cb_detail);
    const CbGame no_id;
    CbGame negative;
    negative.id = -1;
    using enum CbEndScreenBody;
    // The cases hold references, so the games and slots they name must be locals that outlive the
    // list, never temporaries built inside it.
    struct Case {
        const char* label;
        const CbGame& game;
        const AnswerSlot<CbDetailAnswer>& detail;
        CbEndScreenBody body;
    };
    // An empty slot means waiting only when the game has a usable id. With a missing or negative
    // id the same slot gives Unavailable at once, or the end screen would show its loading text
    // without end. An answer that is ready but has no roster is final too.
    const std::vector<Case> cases = {
        {"no detail yet", with_id, none, Loading},
        {"detail loading", with_id, detail_loading, Loading},
        {"final without roster", with_id, detail_final, Unavailable},
        {"failed", with_id, detail_error, Unavailable},
        {"no id", no_id, none, Unavailable},
        {"negative id", negative, none, Unavailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cb_end_screen_body(c.game, false, std::nullopt, false, c.detail), c.body)
            << c.label;
    // One filled team is enough for the roster to be usable. The fourth argument then decides
    // between Loading and Teams even though the detail still says it is loading, and the second
    // argument overrules both with Reconstructed.
    CbRoster only_b;
    only_b.team_b = cb_players({"x"});
    EXPECT_EQ(cb_end_screen_body(with_id, false, only_b, false, detail_loading), Loading);
    EXPECT_EQ(cb_end_screen_body(with_id, false, only_b, true, detail_loading), Teams);
    EXPECT_EQ(cb_end_screen_body(with_id, true, only_b, true, detail_loading), Reconstructed);
    EXPECT_EQ(cb_end_screen_unavailable_text(detail_error),
              "Couldn't load the end-screen: Server error (HTTP 503)");
    EXPECT_EQ(cb_end_screen_unavailable_text(detail_final),
              "End-screen not available for this game.");
}

TEST(CbLiveDecisions, StreamerMasking) {
    // The padded lower-case " reefs " must still be recognised as the own clan, or the own team
    // would be labelled as enemies.
    const CbGame game = cb_game_of("KRAK", " reefs ");
    CbRoster roster;
    roster.team_a = cb_players({"zed", "Alice", "alice", "  "});
    roster.team_b = cb_players({"Me", "bob", "Carl", "bob", ""});
    // Masking changes the roster in place, so the copy keeps the real names for the second run and
    // for the name list below.
    const CbRoster kept = roster;
    // Numbers follow the names' order without case, not their seats: Alice, alice and zed become
    // 1, 2 and 3 although zed sits first. Spellings that differ in case are separate players.
    // Blank names stay as they are, and the own name stays and uses up no number, so bob is Ally
    // 1.
    cb_mask_roster(roster, game, "REEFS", "me");
    EXPECT_EQ(roster.team_a[0].name, "Enemy 3");
    EXPECT_EQ(roster.team_a[1].name, "Enemy 1");
    EXPECT_EQ(roster.team_a[2].name, "Enemy 2");
    EXPECT_EQ(roster.team_a[3].name, "  ");
    EXPECT_EQ(roster.team_b[0].name, "Me");
    EXPECT_EQ(roster.team_b[1].name, "Ally 1");
    EXPECT_EQ(roster.team_b[2].name, "Ally 2");
    EXPECT_EQ(roster.team_b[3].name, "Ally 1");  // the same name, the same number
    EXPECT_EQ(roster.team_b[4].name, "");

    CbRoster anonymous = kept;
    // With no own clan neither team can be called ally or enemy, so both use "Player". Numbering
    // starts again for each team: bob, Carl and Me give Me the 3, while Alice is 1 in the other
    // team.
    cb_mask_roster(anonymous, game, "", "");
    EXPECT_EQ(anonymous.team_b[0].name, "Player 3");
    EXPECT_EQ(anonymous.team_a[1].name, "Player 1");

    EXPECT_TRUE(str_less_ci("alice", "Bob"));
    EXPECT_FALSE(str_less_ci("Bob", "alice"));
    EXPECT_TRUE(str_less_ci("ab", "abc"));
    // The own name, matched without case, and blank names are left out. Seat order and duplicates
    // remain, so sorting and giving equal names one number are left to the caller.
    EXPECT_EQ(other_player_names(kept.team_b, "me"),
              (std::vector<std::string>{"bob", "Carl", "bob"}));
}

TEST(CbLiveDecisions, Season) {
    // The game's own season differs from the answer's 34, so each result shows which of the two
    // was used. Braces around this single object, as in {game}, build a JSON list with one
    // element.
    const json game = {{"clanA", "A"}, {"clanB", "B"}, {"clanAWon", true}, {"season", 33}};
    EXPECT_EQ(cb_season(cb_stored(json{{"season", 34}, {"matchups", {game}}}, decode_cb_matchups)),
              34);
    EXPECT_EQ(cb_season(cb_stored(json{{"matchups", {game}}}, decode_cb_matchups)), 33);
    EXPECT_EQ(cb_season(cb_stored(json{{"season", 34.0}, {"matchups", json::array()}},
                                  decode_cb_matchups)),
              34);  // any number, truncated
    EXPECT_EQ(
        cb_season(cb_stored(json{{"season", "34"}, {"matchups", {game}}}, decode_cb_matchups)),
        33);  // a text is no season: the games' season shows
    EXPECT_EQ(cb_season(AnswerSlot<CbMatchupsAnswer>{}), std::nullopt);
}

TEST(CbLiveDemo, BuildersFollowTheTables) {
    // The builders take the time as an argument and derive their timestamps from it, so a fixed
    // clock gives fixed texts: 2000 minutes are 33 h 20 min, which leads from 19:04 to 09:44 on
    // the day before.
    const std::vector<CbLadderEntry> rows = demo_standings(kNow);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].league, 0);
    EXPECT_EQ(rows[0].division_rating, rows[0].public_rating);
    EXPECT_EQ(rows[4].tag, "REEFS");
    EXPECT_EQ(rows[12].last_battle_at, "2024-04-30T09:44:00Z");  // 2000 minutes back

    const std::vector<CbGame> games = demo_matchups(kNow);
    ASSERT_EQ(games.size(), 6u);
    EXPECT_EQ(games[2].a.rank_change, "up");
    EXPECT_EQ(games[2].b.rank_change, "down");
    EXPECT_EQ(games[0].a.rank_change, "");
    // This demo game carries the source as well as an empty map and no survivors, so it satisfies
    // cb_game_reconstructed by either route.
    EXPECT_EQ(games[5].source, "reconstructed");
    EXPECT_EQ(games[5].map, "");
    EXPECT_EQ(games[5].a.survivors, 0);
    // Demo games have no id, so their end screen cannot depend on a fetched detail and gets its
    // teams from demo_roster_for.
    EXPECT_FALSE(games[0].id.has_value());
    EXPECT_EQ(games[1].b.league, "typhoon");

    const CbRoster roster = demo_roster_for(games[0]);
    for (const CbRosterPlayer& p : roster.team_a)
        EXPECT_TRUE(p.survived);
    EXPECT_EQ(roster.team_b[0].name, "Helm_Hero");
    EXPECT_EQ(roster.team_b[0].frags, 3);
    EXPECT_EQ(roster.team_b[1].frags, 0);
    EXPECT_EQ(roster.team_b[0].damage, 129000.0);
    EXPECT_EQ(roster.team_a[3].damage, 57000.0);
    const CbRoster two = demo_roster_for(games[1]);
    // These two players mark the boundary in team a: the second is still afloat and the third is
    // not.
    EXPECT_TRUE(two.team_a[1].survived);
    EXPECT_FALSE(two.team_a[2].survived);
}

// --- Drawn sections ---------------------------------------------------------------------------

TEST(CbLiveParts, LadderRowsAndEmptyTexts) {
    const UtcClock now = [] { return kNow; };
    CbLadderEntry row = cb_entry("", 7);
    // More wins than battles is contradictory input. Wins are capped at the 11 battles, which also
    // keeps losses at 0 instead of -1.
    row.battles = 11;
    row.wins = 12;
    // The row shows whole points, and the half rounds up to 58.
    row.division_rating = 57.5;
    row.league = 0;
    row.division = 1;
    row.last_battle_at = "2024-05-01T16:04:00Z";
    const CbLadderRow a = cb_ladder_row(row, now);
    EXPECT_EQ(a.rank, 7);
    EXPECT_EQ(a.wins, 11);
    EXPECT_EQ(a.losses, 0);
    EXPECT_EQ(a.rating, 58);
    EXPECT_EQ(a.league, "hurricane");
    EXPECT_EQ(a.last_battle, "3 h ago");
    // The league order has indexes 0 to 4, so both values lie outside it. The row then carries an
    // empty league instead of reading past the table.
    for (const std::int64_t bad : {5, -1}) {
        CbLadderEntry league = cb_entry("");
        league.league = bad;
        EXPECT_EQ(cb_ladder_row(league, now).league, "") << bad;
    }
    for (const std::int64_t bad : {0, -3})
        EXPECT_EQ(cb_ladder_row(cb_entry("", bad), now).rank, std::nullopt) << bad;
    CbLadderEntry low = cb_entry("");
    // Battles are left unset, so the cap brings the three wins down to 0 and no negative loss
    // appears.
    low.wins = 3;
    const CbLadderRow none = cb_ladder_row(low, now);
    EXPECT_EQ(none.wins + none.losses, 0);
    EXPECT_EQ(none.rating, 0);

    // The query is considered first, then demo mode, then the error. A search without hits must
    // not be reported as a failed load, even when an error is present.
    EXPECT_EQ(cb_ladder_empty_text("QX7", true, "Bad response"),
              "No ladder clans matching “QX7” — check the tag, or switch region above.");
    EXPECT_EQ(cb_ladder_empty_text("", true, "Bad response"), "Demo: no sample ladder.");
    EXPECT_EQ(cb_ladder_empty_text("", false, "Bad response"),
              "Couldn't load the ladder: Bad response");
    EXPECT_EQ(cb_matchups_empty_text("QX7", true), "No clan-battle games found for “QX7” yet.");
}

TEST(CbLiveParts, TextsOfGamesAndEndScreens) {
    EXPECT_EQ(end_screen_score(7, 4), "7  :  4");
    // Two zeros tell nothing about who won, so "VS" stands in for a score; a pair with a negative
    // count is treated the same way.
    EXPECT_EQ(end_screen_score(0, 0), "VS");
    EXPECT_EQ(end_screen_score(3, -3), "VS");
    struct Damage {
        std::optional<double> x;
        const char* text;
    };
    // The form is chosen before rounding. 9999.6 is below 10,000 and is written out, although it
    // rounds to that number, and 999999 stays in thousands as "1000K". A whole number of thousands
    // drops its decimal, and a missing value becomes a dash.
    const Damage damages[] = {{9999.6, "10,000"}, {10000, "10K"},     {45600, "45.6K"},
                              {999999, "1000K"},  {1234567, "1.23M"}, {std::nullopt, "—"}};
    for (const Damage& d : damages)
        EXPECT_EQ(end_screen_damage(d.x), d.text);
    CbGame game;
    // Facts that are missing leave no separator behind: a game with just an age shows the age
    // alone, and an empty game gives an empty text.
    game.ago = "5 min ago";
    EXPECT_EQ(matchup_facts(game), "5 min ago");
    EXPECT_EQ(matchup_facts(CbGame{}), "");
    CbGame trap;
    trap.map = "Trap";
    trap.played_at = "2024-05-01T19:04:00";
    EXPECT_EQ(matchup_facts(trap), "TRAP   ·   19:04");
    CbGame later;
    later.played_at = "2024-05-01T19:04:00";
    later.ago = "2 h ago";
    EXPECT_EQ(end_screen_facts(later, [] { return kNow; }), "19:04   ·   2 h ago");
    // The side's tag matches without case. Two empty tags must not match, or every unnamed side
    // would be marked as the own clan when that clan is unknown.
    EXPECT_TRUE(side_is_own_clan(cb_game_of("", "reefs"), 'B', "REEFS"));
    EXPECT_FALSE(side_is_own_clan(cb_game_of("", ""), 'B', ""));
}

TEST(CbLiveParts, LiveDot) {
    // With animation off the time has no effect, so the dot keeps one fixed look. With it on, the
    // halo starts from 4.5 at time 0.
    const LiveDot still = live_dot(3.0, false);
    EXPECT_FLOAT_EQ(still.halo_radius, 6.0f);
    EXPECT_FLOAT_EQ(still.halo_opacity, 0.28f);
    EXPECT_FLOAT_EQ(still.core_opacity, 1.0f);
    EXPECT_FLOAT_EQ(live_dot(0.0, true).halo_radius, 4.5f);
}

// --- The view in the harness ------------------------------------------------------------------

struct CbLiveView : testing::SettingsFolderTest {
    // The harness, window and state live as long as one test, so focus, selection and stored
    // answers carry over from one frame call to the next.
    HeadlessImGui gui{1400, 900};
    RecordingWindow window;
    AppState state;
    json status = {{"self_clan_tag", "REEFS"}, {"self_name", "Me"}};
    // Tests flip this between frames to move from demo data to stored answers; draw() picks up the
    // new value in the next frame.
    bool demo = true;
    // The real settings commands, as the program's command set fills them.
    ClanCommands commands = [] {
        ClanCommands c;
        c.set_cb_region = [](const std::string& region) { save_cb_region(region); };
        c.set_cb_view = [](const std::string& view) { save_cb_view(view); };
        return c;
    }();

    std::function<void()> draw() {
        // The closure captures the fixture, not copies of its members. Status is decoded and the
        // streamer setting read in each frame, so a change needs no new closure.
        return [this] {
            testing::in_window([&] {
                // The inputs exist for one frame and hold pointers to the fixture's window and
                // commands, which outlive them. The fixed clock keeps ages such as "3 h ago"
                // stable.
                CbLiveInputs inputs{demo, &window, [] { return kNow; }, false};
                inputs.commands = &commands;
                inputs.self = cb_self_from_status(status);
                inputs.streamer_mode = state.prefs.streamer_mode;
                show_cb_live(state.clan, state.nav, inputs);
            });
        };
    }
    std::string config_text() const {
        // A file that does not exist reads as an empty text. That lets a test search for a key to
        // prove nothing was saved, but json::parse would throw on it, so parsing has to follow a
        // save.
        std::ifstream in(config());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Rect widget(PaintRecorder& recorder, std::string_view id) {
        // ASSERT macros need a void function, so the missing widget is reported with EXPECT and an
        // empty rectangle is returned. The test goes on and clicks in the wrong place.
        const auto rect = recorder.widget_rect(id);
        EXPECT_TRUE(rect) << id;
        return rect.value_or(Rect{});
    }
    void click(PaintRecorder& recorder, std::string_view id) {
        // The widget must already be in the recorder, so at least one frame has to be drawn while
        // the recorder is alive before this is called.
        const ImVec2 c = widget(recorder, id).centre();
        gui.click(c.x, c.y, draw());
    }
};

TEST_F(CbLiveView, DemoShowsMatchesFirstThenLadderWithProjection) {
    PaintRecorder recorder;
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("MARL"), nullptr);       // a demo game's side
    EXPECT_EQ(recorder.find_text("SEASON 34"), nullptr);  // no chip without an answer
    // The recorder collects across frames. Without clearing it, texts from the matches tab could
    // satisfy the checks meant for the ladder.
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
    // The ladder's heading must stay away too: until the first matchups answer arrives, it is not
    // settled which tab an unset choice leads to.
    EXPECT_EQ(recorder.find_text("RANK"), nullptr);
    recorder.clear();
    // The tab is never set in this test. An answer without games makes the default fall to the
    // ladder, and that is why the ladder's error is the text to look for.
    state.clan.cb_matchups =
        cb_stored(json{{"ready", true}, {"matchups", json::array()}}, decode_cb_matchups);
    state.clan.cb_ladder = cb_stored(
        json{{"ready", true}, {"standings", json::array()}, {"error", "boom"}}, decode_cb_ladder);
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("Couldn't load the ladder: boom"), nullptr);
}

TEST_F(CbLiveView, RegionAndTabClicksSaveTheSetting) {
    // Both slots are filled beforehand so that the region change has something to clear; with
    // empty slots the checks after the click would pass without it.
    state.clan.cb_matchups =
        cb_stored(json{{"ready", true}, {"matchups", json::array()}}, decode_cb_matchups);
    state.clan.cb_ladder =
        cb_stored(json{{"ready", true}, {"standings", json::array()}}, decode_cb_ladder);
    PaintRecorder recorder;
    gui.frames(2, draw());
    // Choosing the current region again must be a no-op: clearing here would throw away good
    // answers and save a setting that did not change.
    click(recorder, "cb_region_eu");  // already selected
    EXPECT_TRUE(state.clan.cb_matchups.answer.has_value());
    EXPECT_EQ(config_text().find("cb_region"), std::string::npos);

    click(recorder, "cb_region_na");
    EXPECT_EQ(state.clan.cb_region, "na");
    // The stored answers belong to the old region. Raw answer and decoded record have to go
    // together, or the view would show one region's rows under another's name.
    EXPECT_FALSE(state.clan.cb_matchups.answer.has_value());
    EXPECT_FALSE(state.clan.cb_matchups.record.has_value());
    EXPECT_FALSE(state.clan.cb_ladder.answer.has_value());
    EXPECT_EQ(json::parse(config_text())["cb_region"], "na");

    gui.frames(1, draw());
    click(recorder, "cb_tab_LADDER");
    EXPECT_EQ(state.nav.cb_view, CbView::Ladder);
    // The setting is saved in lower case although the widget's id spells the tab in capitals.
    EXPECT_EQ(json::parse(config_text())["cb_view"], "ladder");
}

TEST_F(CbLiveView, LadderClickOpensTheClansGamesWithoutSaving) {
    // Setting the state directly bypasses the save command, so a "cb_view" in the file could come
    // from nothing but the click under test.
    state.nav.cb_view = CbView::Ladder;
    PaintRecorder recorder;
    gui.frames(2, draw());
    const auto cards = recorder.of_kind(PaintKind::Widget);
    // The fifth card is REEFS.
    std::vector<Rect> card_rects;
    // Two frames were recorded, so the cards are listed twice. Records follow drawing order, and
    // index 4 is still within the first frame.
    for (const PaintRecord& r : cards)
        if (r.text == "cb_ladder_card") card_rects.push_back(r.rect);
    ASSERT_GE(card_rects.size(), 5u);
    gui.click(card_rects[4].centre().x, card_rects[4].centre().y, draw());
    EXPECT_EQ(state.clan.cb_clan, "REEFS");
    EXPECT_EQ(state.nav.cb_view, CbView::Matches);
    // Following a clan to its games is a jump, not a choice of tab, so the saved preference stays
    // untouched.
    EXPECT_EQ(config_text().find("cb_view"), std::string::npos);
}

TEST_F(CbLiveView, GameClickOpensTheEndScreenAndEscapeOrBackdropCloses) {
    state.nav.cb_view = CbView::Matches;
    // Streamer mode is switched on so that the same click also shows whether masking reaches the
    // drawn end screen.
    state.prefs.streamer_mode = true;
    PaintRecorder recorder;
    gui.frames(2, draw());
    std::vector<Rect> cards;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Widget))
        if (r.text == "cb_game_card") cards.push_back(r.rect);
    ASSERT_EQ(cards.size(), 12u);  // six cards in each of the two frames
    // Index 6 is the first card of the second frame, hence the position from the latest drawing.
    gui.click(cards[6].centre().x, cards[6].centre().y, draw());
    // ASSERT stops the test here, because the next line reads through the optional.
    ASSERT_TRUE(state.clan.cb_selected);
    EXPECT_EQ(state.clan.cb_selected->a.tag, "ORCA");
    recorder.clear();
    gui.frames(2, draw());
    EXPECT_NE(recorder.find_text("Clan Battle · Final"), nullptr);
    EXPECT_NE(recorder.find_text("7  :  4"), nullptr);
    EXPECT_NE(recorder.find_text("Player 1"), nullptr);  // REEFS played neither side
    EXPECT_EQ(recorder.find_text("Bilge_Rat"), nullptr);

    gui.press_key(Key::Escape);
    gui.frames(1, draw());
    EXPECT_FALSE(state.clan.cb_selected);
    // Closing drops the detail as well, or the next game opened could show the previous game's
    // teams.
    EXPECT_FALSE(state.clan.cb_detail.answer);

    demo = false;  // a demo game always shows the demo teams
    CbGame game = cb_game_of("A", "B");
    // The map keeps the game from counting as reconstructed and the id makes its detail usable.
    // That leaves the ready answer without a roster as the reason for the text expected below.
    game.map = "Trap";
    game.id = 9;
    state.clan.cb_selected = game;
    state.clan.cb_detail = cb_stored(json{{"ready", true}}, decode_cb_detail);
    recorder.clear();
    gui.frames(3, draw());
    EXPECT_NE(recorder.find_text("End-screen not available for this game."), nullptr);
    // The backdrop's corner, outside the window, closes it.
    gui.click(5.0f, 5.0f, draw());
    EXPECT_FALSE(state.clan.cb_selected);
}

// Answers the Parts call valid, each through the real view: floats where counts are usual,
// missing keys, a text "shipId" beside a numeric "ship_id", a row that is not an object; and
// answers that cannot be read, which show the view's error state, never its empty one.
TEST_F(CbLiveView, EachAnswerShowsWhatItHoldsAndAFailureSaysWhy) {
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/cblive_odd_answers.json");
    const json odd = json::parse(in);
    // These are references into the parsed file, so it must outlive them. A const lookup of a
    // missing key is undefined in nlohmann::json, so the data file has to contain each key read
    // here.
    const json& season_game = odd["game"];
    const json& teams = odd["teams"];
    json games = json::array({season_game});
    for (const json& other : odd["other_games"])
        games.push_back(other);
    struct Case {
        const char* what;
        CbView tab;
        json matchups;
        json ladder;
        // When this is empty, no game is selected and the case tests the tab itself.
        std::optional<json> detail;  // opens the end screen of a game with an id
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        // Zero means the count is not checked, not that no card may appear.
        std::size_t cards = 0;  // game or ladder cards drawn in one frame
    };
    // The answer that is not under test is valid in each case, so an error shown can come from
    // just one source. Mind the braces: {{"rank", 1}} builds an object, which is why that case
    // expects "invalid type: map".
    const std::vector<Case> cases = {
        {"games with floats, with no winner or clans, and not an object",
         CbView::Matches,
         {{"season", 34.0}, {"matchups", games}},
         {{"standings", json::array()}},
         std::nullopt,
         {"REEFS", "ORCA", "1,235", "TRAP", "HOTSPOT", "VS", "SEASON 34"},
         {"No matchups"},
         3},
        {"matchups that are not a list",
         CbView::Matches,
         {{"matchups", "none"}},
         {{"standings", json::array()}},
         std::nullopt,
         {"Couldn't load the matchups: matchups: invalid type: string \"none\", expected a "
          "sequence"},
         {"No clan-battle matchups yet — they appear here as signed-in players finish CB games."}},
        {"matchups that are not an object",
         CbView::Matches,
         json::array(),
         {{"standings", json::array()}},
         std::nullopt,
         {"Couldn't load the matchups: invalid type: sequence, expected a map"},
         {}},
        {"ladder rows with floats, without a tag, with a fractional rank, not an object",
         CbView::Ladder,
         {{"matchups", json::array()}},
         {{"standings", odd["standings"]}},
         std::nullopt,
         {"#1", "REEFS", "Reef Runners", "12", "8", "58", "No Tag Clan", "11", "#3", "ORCA",
          "1,812", "—"},
         {"No ladder data"},
         4},
        {"standings that are not a list",
         CbView::Ladder,
         {{"matchups", json::array()}},
         {{"standings", {{"rank", 1}}}},
         std::nullopt,
         {"Couldn't load the ladder: standings: invalid type: map, expected a sequence"},
         {"No standings for this region yet"}},
        {"an end screen with a player without survival and one that is not an object",
         CbView::Matches,
         {{"matchups", {season_game}}},
         {{"standings", json::array()}},
         json{{"ready", true}, {"roster", teams.dump()}},
         {"Clan Battle · Final", "Anchor", "Kiev", "45.6K", "2", "Barnacle"},
         {"Loading end-screen…", "Couldn't load the end-screen"}},
        {"an end screen whose roster is not JSON",
         CbView::Matches,
         {{"matchups", {season_game}}},
         {{"standings", json::array()}},
         json{{"ready", true}, {"roster", "{\"teamA\": ["}},
         {"Couldn't load the end-screen: roster: "},
         {"Loading end-screen…"}},
    };
    demo = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A full reset removes the earlier case's answers, selection and open end screen, which
        // would otherwise cover this case's tab.
        state.clan = {};
        state.nav.cb_view = c.tab;
        store_answer(state.clan.cb_matchups, c.matchups, decode_cb_matchups, "cb matchups");
        store_answer(state.clan.cb_ladder, c.ladder, decode_cb_ladder, "cb ladder");
        if (c.detail) {
            // value() throws when the game does not decode, so a broken data file ends the test
            // here instead of opening an empty end screen.
            CbGame game = decode_cb_game(season_game).value.value();
            game.id = 9;
            state.clan.cb_selected = game;
            store_answer(state.clan.cb_detail, *c.detail, decode_cb_detail, "cb detail");
        }
        // A new recorder for each case keeps the texts of earlier cases out of the "hidden"
        // checks.
        PaintRecorder recorder;
        gui.frames(2, draw());
        // A short text is one record; a long one may be wrapped: its lines joined again by their
        // blank.
        std::string drawn;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            drawn += r.text + " ";
        const auto shows = [&](const std::string& text) {
            // Short texts must equal a whole record: "2" or "12" would be found inside some other
            // number in the joined text. Longer ones may also match across wrapped lines or as the
            // start of a message.
            return recorder.find_text(text) != nullptr ||
                   (text.size() > 12 && drawn.find(text) != std::string::npos);
        };
        for (const std::string& text : c.shown)
            EXPECT_TRUE(shows(text)) << text << "\nin: " << drawn;
        for (const std::string& text : c.hidden)
            EXPECT_FALSE(shows(text)) << text;
        if (c.cards > 0) {
            // The two frames above recorded each card twice. Clearing and drawing a single frame
            // makes the count comparable with the expected one.
            recorder.clear();
            gui.frames(1, draw());
            std::size_t cards = 0;
            for (const PaintRecord& r : recorder.of_kind(PaintKind::Widget))
                cards += r.text == "cb_game_card" || r.text == "cb_ladder_card";
            EXPECT_EQ(cards, c.cards);
        }
    }
    // The text "shipId" gives way to the numeric "ship_id".
    ASSERT_TRUE(
        store_answer(state.clan.cb_detail, json{{"roster", teams.dump()}}, decode_cb_detail));
    // The id is larger than a signed 32-bit integer can hold, so the check also guards the width
    // of the field.
    EXPECT_EQ(state.clan.cb_detail.record->roster->team_a.front().ship_id, 4181669712);
}

// A failed decode is logged with its full reason once per changed answer, not once per poll.
TEST_F(CbLiveView, AFailedDecodeIsLoggedOncePerChange) {
    AnswerSlot<CbLadderAnswer> slot;
    const json broken = {{"standings", "none"}};
    // store_answer returns whether the answer differs from the stored one. The second call gets an
    // equal answer, returns false and must not log again. The last argument becomes the prefix of
    // the log line.
    EXPECT_TRUE(store_answer(slot, broken, decode_cb_ladder, "cb ladder"));
    EXPECT_FALSE(store_answer(slot, broken, decode_cb_ladder, "cb ladder"));
    const std::string line =
        "cb ladder: standings: invalid type: string \"none\", expected a sequence";
    std::string log = crash_log();
    // This must come before the comparison of find and rfind: with no line at all both return npos
    // and would pass as equal. When the line exists, equal positions mean it occurs once.
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
    // A good answer in between makes the same broken one count as a change again, so its reason is
    // logged a second time and the first and last positions differ.
    EXPECT_TRUE(store_answer(slot, json{{"standings", json::array()}}, decode_cb_ladder, "x"));
    EXPECT_TRUE(store_answer(slot, broken, decode_cb_ladder, "cb ladder"));
    log = crash_log();
    EXPECT_NE(log.find(line), log.rfind(line));
}

}  // namespace
}  // namespace tidebell::ui
