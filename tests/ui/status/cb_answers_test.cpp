/*
 * Checks the decoders of the clan battle answers (ladder, games, one game's details and its teams)
 * by writing the decoded records back as JSON and comparing that with what was sent. The same
 * writers serve two sources: the demo's records, and the real commands run against a fake service.
 * With the commands the order matters: a request first queues work and answers "loading", the
 * queue is then run, and the repeated request returns the data. A separate test covers loading,
 * failed and misshapen answers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "commands/cb_commands.hpp"
#include "core/json.hpp"
#include "monitor/battle_reader.hpp"
#include "support/queued_commands_fixture.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/status/cb_live.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// A fixed time for the demo builders, so that what they derive from it does not depend on when the
// test runs.
constexpr std::int64_t kCbNow = 1'766'000'000;

// The decoded records written back in the service's form, for comparison with what was sent.
json ladder_entry_json(const CbLadderEntry& row) {
    // Rank, league, both ratings and the last battle are optional and dereferenced unchecked, so
    // pass only rows that have them all.
    return {{"rank", *row.rank},
            {"tag", row.tag},
            {"name", row.name},
            {"league", *row.league},
            {"division", row.division},
            {"publicRating", *row.public_rating},
            {"divisionRating", *row.division_rating},
            {"wins", row.wins},
            {"battles", row.battles},
            {"lastBattleAt", *row.last_battle_at}};
}

json game_json(const CbGame& game) {
    json out = json::object();
    // The key is left out when there is no id, so a game without one is not written with a null
    // the sender did not have.
    if (game.id) out["id"] = *game.id;
    // Both sides share one set of keys that differ in the letter: side A gives "clanA",
    // "clanALeague" and so on, side B "clanB", "clanBLeague".
    for (const auto& [letter, side] : {std::pair{"A", &game.a}, std::pair{"B", &game.b}}) {
        const std::string key = std::string("clan") + letter;
        out[key] = side->tag;
        out[key + "League"] = side->league;
        out[key + "Division"] = side->division;
        // The cast cuts off any fraction, so 1655.0 is written as 1655. Ratings and changes must
        // be whole for the comparison to be exact.
        out[key + "Rating"] = static_cast<std::int64_t>(side->rating);
        out[key + "Delta"] = static_cast<std::int64_t>(side->delta);
        out[key + "RankChange"] = side->rank_change;
        out[key + "Survivors"] = side->survivors;
    }
    out["clanAWon"] = game.a_won;
    out["map"] = game.map;
    out["playedAt"] = game.played_at;
    out["source"] = game.source;
    // The season is dereferenced unchecked, as is the damage in team_json, so both must be set.
    out["season"] = *game.season;
    return out;
}

json team_json(const std::vector<CbRosterPlayer>& team) {
    json out = json::array();
    for (const CbRosterPlayer& p : team)
        out.push_back({{"name", p.name},
                       {"clan", p.clan},
                       {"ship", p.ship},
                       {"survived", p.survived},
                       {"frags", p.frags},
                       {"dmg", *p.damage}});
    return out;
}

// The demo's records written in the service's form decode back to the same records.
TEST(CbLiveDecode, TheDemoLadderGamesAndTeamsRoundTrip) {
    json standings = json::array();
    for (const CbLadderEntry& row : demo_standings(kCbNow))
        standings.push_back(ladder_entry_json(row));
    const auto ladder = decode_cb_ladder(json{{"ready", true}, {"standings", standings}});
    ASSERT_TRUE(ladder.ok()) << ladder.error;
    // Equal sizes are asserted before the loop, which indexes both lists with one counter.
    ASSERT_EQ(ladder.value->standings.size(), standings.size());
    for (std::size_t i = 0; i < standings.size(); ++i)
        EXPECT_EQ(ladder_entry_json(ladder.value->standings[i]), standings[i]);

    const std::vector<CbGame> demo_games = demo_matchups(kCbNow);
    json games = json::array();
    for (const CbGame& game : demo_games)
        games.push_back(game_json(game));
    const auto matchups = decode_cb_matchups(json{{"ready", true}, {"matchups", games}});
    ASSERT_TRUE(matchups.ok()) << matchups.error;
    ASSERT_EQ(matchups.value->matchups.size(), games.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(game_json(matchups.value->matchups[i]), games[i]);
        // The teams are built from the demo's own game, not the decoded one, so a fault in
        // decoding games cannot leak into the roster check.
        const CbRoster demo_teams = demo_roster_for(demo_games[i]);
        const json teams = {{"teamA", team_json(demo_teams.team_a)},
                            {"teamB", team_json(demo_teams.team_b)}};
        const auto roster = decode_cb_roster(teams);
        ASSERT_TRUE(roster.ok()) << roster.error;
        EXPECT_EQ(team_json(roster.value->team_a), teams["teamA"]);
        EXPECT_EQ(team_json(roster.value->team_b), teams["teamB"]);
    }
}

TEST(CbLiveDecode, EnvelopesAndWrongShapes) {
    const auto loading = decode_cb_ladder(json{{"loading", true}, {"kind", "cb_ladder"}});
    ASSERT_TRUE(loading.ok());
    EXPECT_TRUE(loading.value->state.loading);

    // An error reported by the service is still a readable answer: the read succeeds, the text
    // lands in the state and the list is empty.
    const auto failed =
        decode_cb_ladder(json{{"ready", true}, {"error", "Server error (HTTP 503)"}});
    ASSERT_TRUE(failed.ok()) << failed.error;
    EXPECT_EQ(failed.value->state.error, "Server error (HTTP 503)");
    EXPECT_TRUE(failed.value->standings.empty());

    // Details without a roster key are valid too and simply leave the roster absent.
    const auto no_roster = decode_cb_detail(json{{"ready", true}});
    ASSERT_TRUE(no_roster.ok());
    EXPECT_FALSE(no_roster.value->roster);

    // A top level the views cannot use is the one failure; a list element that is not an
    // object is a row of defaults.
    EXPECT_EQ(decode_cb_ladder(json::array()).error, "invalid type: sequence, expected a map");
    EXPECT_EQ(decode_cb_matchups(json{{"matchups", "none"}}).error,
              "matchups: invalid type: string \"none\", expected a sequence");
    // The 7 keeps its place as a row of defaults, so the size stays 2 and "REEFS" remains at index
    // 1.
    const auto odd_rows = decode_cb_ladder(json{{"standings", {7, {{"tag", "REEFS"}}}}});
    ASSERT_TRUE(odd_rows.ok()) << odd_rows.error;
    ASSERT_EQ(odd_rows.value->standings.size(), 2u);
    EXPECT_EQ(odd_rows.value->standings[0].tag, "");
    // The roster is JSON text inside the answer, cut short here. The rest of the message comes
    // from the JSON parser, so only the 8 characters of the prefix are compared.
    EXPECT_EQ(decode_cb_detail(json{{"roster", "{\"teamA\": ["}}).error.substr(0, 8), "roster: ");
    // This text parses but holds a list, so it fails on its shape and not on its syntax.
    EXPECT_EQ(decode_cb_detail(json{{"roster", "[1]"}}).error,
              "roster: invalid type: sequence, expected a map");
    EXPECT_FALSE(decode_cb_detail(json{{"roster", nullptr}}).value->roster);
}

// The real commands against the fake statistics service: its ladder, its games and one game's
// end screen, whose teams come as JSON text.
struct CbAnswersProducer : tidebell::testing::QueuedCommandsTest {};

TEST_F(CbAnswersProducer, TheServicesAnswersDecode) {
    request_cb_ladder(state, "eu");
    request_cb_matchups(state, "eu", "");
    request_cb_detail(state, 9001);
    // The work is queued but not yet run, so asking again must still say loading.
    ASSERT_TRUE(decode_cb_detail(request_cb_detail(state, 9001)).value->state.loading);
    run_queued();

    const json ladder_answer = request_cb_ladder(state, "eu");
    const auto ladder = decode_cb_ladder(ladder_answer);
    ASSERT_TRUE(ladder.ok()) << ladder.error;
    // Without this an empty ladder would pass, because the loop below would compare nothing.
    ASSERT_FALSE(ladder.value->standings.empty());
    for (std::size_t i = 0; i < ladder.value->standings.size(); ++i)
        EXPECT_EQ(ladder_entry_json(ladder.value->standings[i]), ladder_answer["standings"][i]);

    const json games = request_cb_matchups(state, "eu", "");
    const auto matchups = decode_cb_matchups(games);
    ASSERT_TRUE(matchups.ok()) << matchups.error;
    ASSERT_EQ(matchups.value->matchups.size(), games["matchups"].size());
    for (std::size_t i = 0; i < games["matchups"].size(); ++i)
        EXPECT_EQ(game_json(matchups.value->matchups[i]), games["matchups"][i]);

    const json detail_answer = request_cb_detail(state, 9001);
    const auto detail = decode_cb_detail(detail_answer);
    ASSERT_TRUE(detail.ok()) << detail.error;
    ASSERT_TRUE(detail.value->roster.has_value());
    // The expected teams are parsed here directly from the text in the answer, apart from the
    // decoder.
    const json teams = json::parse(detail_answer["roster"].get<std::string>());
    EXPECT_EQ(team_json(detail.value->roster->team_a), teams["teamA"]);
    EXPECT_EQ(team_json(detail.value->roster->team_b), teams["teamB"]);
}

}  // namespace
}  // namespace tidebell::ui
