/*
 * Reads team rows out of answers of several shapes and brings them to one form with the names
 * Alpha and Bravo. A reader looks for named objects, lists, a season or claninfo ratings; other
 * helpers clean up labels, merge two sets of rows or reduce them to the pair. The input is JSON
 * text or rows written in the tests, so no service is involved. Rates come out with one decimal,
 * and a league label joins league and number with the dot in kDot.
 */
#include "clan/clan_team_rows.hpp"

#include <gtest/gtest.h>

namespace tidebell::clan_team_rows_test {
namespace {

using nlohmann::json;

const std::string kDot = " \u00B7 ";

std::vector<std::string> names(const std::vector<DivisionRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.name);
    return out;
}

TEST(TeamLabels, AlphaBravoKeptOthersDropped) {
    // Alpha or bravo as a word within a label is enough, in either case. Another label is trimmed
    // but otherwise kept.
    EXPECT_EQ(normalize_team_label("  BRAVO "), "Bravo");
    EXPECT_EQ(normalize_team_label("Division alpha"), "Alpha");
    EXPECT_EQ(normalize_team_label(" Gamma "), "Gamma");

    // The pair has both rows in a fixed order even for empty input, so a reader can index it
    // without a search. A team that was not given has 0 battles.
    EXPECT_EQ(names(alpha_bravo_pair({})), (std::vector<std::string>{"Alpha", "Bravo"}));
    const auto bravo_only = alpha_bravo_pair({DivisionRow{"team bravo", 50.0, 3}});
    EXPECT_EQ(names(bravo_only), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(bravo_only[1].battles, 3);
    EXPECT_EQ(bravo_only[0].battles, 0);
    // Gamma is dropped; its 9 battles must not end up in the empty Bravo row.
    const auto other =
        alpha_bravo_pair({DivisionRow{"Gamma", 1.0, 9}, DivisionRow{"Alpha", {}, 2}});
    EXPECT_EQ(other[0].battles, 2);
    EXPECT_EQ(other[1].battles, 0);
}

TEST(TeamLabels, MergeKeepsFirstPlacesAndDropsUnnamedRows) {
    // For a name in both lists the second list's row wins but keeps the first list's place: Bravo
    // goes from 10 to 12 battles at index 1. Names are compared whole, so Alpha2 is a new row at
    // the end.
    const auto merged = merge_division_rows(
        {DivisionRow{"Alpha", {}, 40}, DivisionRow{"Bravo", {}, 10}, DivisionRow{"", {}, 7}},
        {DivisionRow{"Bravo", {}, 12}, DivisionRow{"Alpha2", {}, 1}});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"Alpha", "Bravo", "Alpha2"}));
    EXPECT_EQ(merged[0].battles, 40);
    EXPECT_EQ(merged[1].battles, 12);
}

TEST(LeagueFields, LabelsAndRanks) {
    // Fields inside seasonRecord come first, and each missing one falls back to the outer object
    // by itself: the last case takes -2 from inside and Storm from outside. Only a rank above 0
    // joins the label. A seasonRecord that is text is ignored, and a rank given as text is read as
    // a number.
    struct Case {
        const char* value;
        std::string label;
        std::int64_t rank;
    } cases[] = {
        {R"({"seasonRecord":{"league":"Typhoon","rank":3}})", "Typhoon" + kDot + "3", 3},
        {R"({"league":"Storm","season_rank":"7"})", "Storm" + kDot + "7", 7},
        {R"({"rank":0,"lastSeasonLeague":"Gale"})", "Gale", 0},
        {R"({"seasonRecord":"x","tier":"Squall"})", "Squall", 0},
        {R"({"seasonRecord":{"rank":-2},"rank":5,"league":"Storm"})", "Storm", -2},
    };
    for (const auto& c : cases) {
        const auto [label, rank] = league_fields_from_json(json::parse(c.value));
        EXPECT_EQ(label, c.label) << c.value;
        EXPECT_EQ(rank, c.rank) << c.value;
    }
}

TEST(TeamRowsFromAnswer, ObjectsBeforeListsAndTheBareLeagueRow) {
    // The alpha object wins, so the Alpha entry with 9 battles in the list is passed over. Bravo
    // is found only in the list and is added from there.
    const auto rows = team_rows_from_answer(
        json::parse(R"({"alpha":{"battles":5},"teams":[{"name":"Alpha","battles":9},)"
                    R"({"name":"team bravo","wr":"51.25","battleCount":4}]})"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].battles, 5);
    EXPECT_EQ(rows[1].name, "Bravo");
    // 51.25 is exact in binary, so this pins that a half rounds up.
    EXPECT_EQ(rows[1].win_rate, 51.3);

    // A win rate without a team becomes an Alpha row. The percent sign is dropped, and 51.26
    // rounds to 51.3.
    const auto bare = team_rows_from_answer(json::parse(R"({"ratingsWinRate":"51.26%"})"));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].name, "Alpha");
    EXPECT_EQ(bare[0].win_rate, 51.3);
    EXPECT_EQ(bare[0].league, "");
    EXPECT_TRUE(team_rows_from_answer(json::object()).empty());
    EXPECT_TRUE(team_rows_from_answer(json::array()).empty());

    // In a season's ratings the category names the team. A season that is not an object gives no
    // rows.
    const auto season = read_clan_wars_season_teams(
        json::parse(R"({"clanWarsSeason":{"ratings":[{"category":"bravo","battles":3}]}})"));
    EXPECT_EQ(names(season), std::vector<std::string>{"Bravo"});
    EXPECT_TRUE(read_clan_wars_season_teams(json::parse(R"({"clanWarsSeason":1})")).empty());
}

TEST(ClaninfoRating, EntriesToTeamRows) {
    // 23 wins in 40 battles are 57.5 percent. The division 2 and its rating 35 form the label,
    // while cw_league comes from the separate league number, where 1 is Typhoon.
    const auto bravo = read_claninfo_rating(
        json::parse(R"({"team_number":2,"battles_count":40,"wins_count":23,"division":2,)"
                    R"("division_rating":35,"league":1})"));
    ASSERT_TRUE(bravo);
    EXPECT_EQ(bravo->name, "Bravo");
    EXPECT_EQ(bravo->win_rate, 57.5);
    EXPECT_EQ(bravo->league, "II" + kDot + "35");
    EXPECT_EQ(bravo->cw_league, "Typhoon");
    EXPECT_EQ(bravo->season_rank, 35);
    EXPECT_EQ(bravo->battles, 40);

    // A row needs team 1 or 2, and either battles or a division. A missing league or one in words
    // gives Hurricane, 7 is out of range and gives no name, and " 2.9 " is cut to 2, Storm. In the
    // last case max_position supplies league 4, its null division falls back to the outer 3, and
    // the maximum rating 12 is taken before the current 5.
    struct Case {
        const char* entry;
        bool row;
        std::string cw_league;
        std::string label;
    } cases[] = {
        {R"({"team_number":1,"battles_count":3})", true, "Hurricane", ""},
        {R"({"team_number":1,"battles_count":3,"league":7})", true, "", ""},
        {R"({"team_number":1,"battles_count":3,"league":"Typhoon"})", true, "Hurricane", ""},
        {R"({"team_number":1,"battles_count":3,"league":" 2.9 "})", true, "Storm", ""},
        {R"({"team_number":3,"battles_count":3})", false, "", ""},
        {R"({"team_number":1,"battles_count":0})", false, "", ""},
        {R"({"team_number":1,"battles_count":0,"division":1})", true, "Hurricane", "I"},
        {R"({"team_number":1,"battles_count":1,"max_position":{"division":null,)"
         R"("league":4},"division":3,"division_rating_max":12,"division_rating":5})",
         true, "Squall", "III" + kDot + "12"},
    };
    for (const auto& c : cases) {
        const auto row = read_claninfo_rating(json::parse(c.entry));
        ASSERT_EQ(row.has_value(), c.row) << c.entry;
        // A case without a row has nothing more to compare, and reading through an empty optional
        // would be undefined.
        if (!row) continue;
        EXPECT_EQ(row->cw_league, c.cw_league) << c.entry;
        EXPECT_EQ(row->league, c.label) << c.entry;
    }
    // This row exists for its division alone. With 0 battles there is nothing to divide by, so the
    // win rate stays empty.
    EXPECT_FALSE(read_claninfo_rating(json::parse(R"({"team_number":1,"battles_count":0,)"
                                                  R"("division":1})"))
                     ->win_rate);
}

TEST(ClaninfoTeams, OnlyTheCurrentSeasonElseTheLadderItself) {
    // The ladder is in season 12, so the rating from season 11 is skipped and the one with 4
    // battles is kept. While such a rating exists, the ladder's own Alpha figures are not used.
    const json answer = json::parse(R"({"clanview":{"wows_ladder":{"season_number":12,
        "team_number":1,"battles_count":2,"ratings":[
          {"season_number":11,"team_number":2,"battles_count":9},
          {"season_number":12,"team_number":2,"battles_count":4}]}}})");
    const auto rows = read_claninfo_teams(answer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Bravo");
    EXPECT_EQ(rows[0].battles, 4);

    json stale = answer;
    // Now no rating belongs to season 12, so the ladder object is read as if it were a rating and
    // gives Alpha with 2 battles.
    stale["clanview"]["wows_ladder"]["ratings"][1]["season_number"] = 10;
    const auto ladder = read_claninfo_teams(stale);
    ASSERT_EQ(ladder.size(), 1u);
    EXPECT_EQ(ladder[0].name, "Alpha");
    EXPECT_EQ(ladder[0].battles, 2);
    // A clanview that is a list instead of an object gives no rows.
    EXPECT_TRUE(read_claninfo_teams(json::parse(R"({"clanview":[]})")).empty());
}

}  // namespace
}  // namespace tidebell::clan_team_rows_test
