/*
 * Feeds hand-written server answers to the clan parsers and checks the records they build. The
 * parsers are tolerant: fields are accepted under several names and at several levels, numbers may
 * arrive as text, and unusable parts fall back to defaults or to the tag and region that were
 * asked for. The later tests cover the map of clans by tag and the entries looked up for a list of
 * tags.
 */
#include "clan/clan_answers.hpp"

#include <gtest/gtest.h>

#include "clan/clan_records.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// An answer that is no object is not reported as an error: the caller gets a usable record with
// the requested tag and region.
TEST(ParseClanDashboard, UselessAnswersGiveTheEmptyRecordForTheTag) {
    for (const char* text : {"[]", "\"x\"", "null"}) {
        const ClanStats stats = parse_clan_dashboard(json::parse(text), "IRON", "na");
        EXPECT_EQ(stats.tag, "IRON") << text;
        EXPECT_EQ(stats.region, "na") << text;
        EXPECT_EQ(stats.error, "") << text;
        EXPECT_EQ(stats.mode, "clan") << text;
        EXPECT_TRUE(stats.divisions.empty()) << text;
    }
}

TEST(ParseClanDashboard, AnswerShapes) {
    // A blank tag counts as missing just like null, so the requested one is used; a real tag in
    // the answer takes precedence over it.
    EXPECT_EQ(parse_clan_dashboard(json::parse(R"({"clanTag":"  ","tag":null})"), "REQ", "eu").tag,
              "REQ");
    EXPECT_EQ(parse_clan_dashboard(json::parse(R"({"clan_tag":"IRON"})"), "REQ", "eu").tag, "IRON");

    const ClanStats top =
        parse_clan_dashboard(json::parse(R"({"activity":null,"membersTotal":"41",)"
                                         R"("participationRate":"55.55%","region":"NA",)"
                                         R"("message":"stale","clanName":"Iron Tide"})"),
                             "IRON", "eu");
    // With activity null, its figures are taken from the top level of the answer. The text "41"
    // becomes a number, and "55.55%" loses its sign and is rounded to 55.6.
    EXPECT_EQ(top.activity.members_total, 41);
    EXPECT_EQ(top.activity.participation_pct, 55.6);
    EXPECT_EQ(top.region, "NA");
    EXPECT_EQ(top.error, "stale");
    EXPECT_EQ(top.name, "Iron Tide");

    const ClanStats teams = parse_clan_dashboard(
        json::parse(R"({"divisions":[{"division":"Team Alpha","winRate":"53.25%",)"
                    R"("battleCount":40},{"name":"team alpha","wr":10},null,0]})"),
        "IRON", "eu");
    // The result has exactly Alpha and Bravo, whatever the answer lists. "Team Alpha" and "team
    // alpha" name the same row and the first one wins, so the rate is 53.3 and not 10; Bravo is
    // filled in with zero battles.
    ASSERT_EQ(teams.divisions.size(), 2u);
    EXPECT_EQ(teams.divisions[0].name, "Alpha");
    EXPECT_EQ(teams.divisions[0].win_rate, 53.3);
    EXPECT_EQ(teams.divisions[0].battles, 40);
    EXPECT_EQ(teams.divisions[1].name, "Bravo");
    EXPECT_EQ(teams.divisions[1].battles, 0);

    EXPECT_EQ(parse_clan_dashboard(json::parse(R"({"divisions":null,"teams":[]})"), "", "eu")
                  .divisions.size(),
              2u);
    // An object is no list: the whole answer is read for team rows.
    const ClanStats object_divisions =
        parse_clan_dashboard(json::parse(R"({"divisions":{},"Bravo":{"battles":6}})"), "", "eu");
    EXPECT_EQ(object_divisions.divisions[1].battles, 6);

    EXPECT_FALSE(parse_clan_dashboard(json::parse(R"({"recruitment":"none"})"), "", "eu")
                     .recruitment.suggested_min_pr);
    const ClanStats recruit = parse_clan_dashboard(
        json::parse(R"({"recruitment":{"minPr":"1500","avgWr":55.46,)"
                    R"("candidates":[{"nickname":"A","pr":"1700.4","tag":"X","account_id":42,)"
                    R"("region":"na"},false]}})"),
        "", "eu");
    EXPECT_EQ(recruit.recruitment.suggested_min_pr, 1500);
    EXPECT_EQ(recruit.recruitment.avg_recruit_wr, 55.5);
    ASSERT_EQ(recruit.recruitment.top_candidates.size(), 1u);
    EXPECT_EQ(recruit.recruitment.top_candidates[0].account_pr, 1700.4);
    EXPECT_EQ(recruit.recruitment.top_candidates[0].clan_tag, "X");
    // The player's id and region are kept for the row's link, and written for the window.
    EXPECT_EQ(recruit.recruitment.top_candidates[0].account_id, 42);
    // Has to be a copy: the indexed element belongs to a temporary that is gone after this
    // statement, so a reference would dangle.
    const json written = clan_dashboard_json(recruit)["recruitment"]["top_candidates"][0];
    EXPECT_EQ(written["account_id"], 42);
    EXPECT_EQ(written["region"], "na");

    // The flag goes by truthiness, not by meaning: non-empty text counts as true even when it
    // reads "false", while 0 is false.
    EXPECT_TRUE(parse_clan_dashboard(json::parse(R"({"mock":"false"})"), "", "eu").mock);
    EXPECT_FALSE(parse_clan_dashboard(json::parse(R"({"mock":0})"), "", "eu").mock);

    const ClanStats trends = parse_clan_dashboard(
        json::parse(R"({"wrTrends":[null,0,{"week":"W1","wr":"50.04"},"text"]})"), "", "eu");
    ASSERT_EQ(trends.wr_trends.size(), 2u);
    EXPECT_EQ(trends.wr_trends[0].period, "W1");
    EXPECT_EQ(trends.wr_trends[0].win_rate, 50.0);
    EXPECT_EQ(trends.wr_trends[1].period, "");  // a truthy non-object gives an empty row
}

TEST(ClansByTagMap, TheThreeShapes) {
    // In a list, tags become upper-case keys and a later duplicate replaces the earlier one, so n
    // is 2. Entries without a tag or that are no objects are dropped.
    const json array = clans_by_tag_map(
        json::parse(R"({"clans":[{"tag":"iron","n":1},{"tag":"IRON","n":2},{"x":1},3]})"));
    EXPECT_EQ(array, json::parse(R"({"IRON":{"tag":"IRON","n":2}})"));
    EXPECT_EQ(clans_by_tag_map(json::parse(R"({"clans":{"Iron":{}}})")),
              json::parse(R"({"Iron":{}})"));
    // Without "clans" the answer itself is the map. Its keys are upper-cased, unlike those of a
    // "clans" object above, and "error" is left out even though its value is an object.
    EXPECT_EQ(clans_by_tag_map(json::parse(R"({"iron":{"a":1},"error":{"b":1},"n":2})")),
              json::parse(R"({"IRON":{"a":1}})"));
    EXPECT_EQ(clans_by_tag_map(json::array()), json::object());
}

TEST(ClanEntries, LeaguesRatesAndTheTagLookUp) {
    const ClanEntry entry = clan_entry_from_json(
        json::parse(R"({"cwLeague":"Hurricane","lastSeasonLeague":" ","ratingsWr":"57.25%"})"),
        "IRON");
    EXPECT_EQ(entry.tag, "IRON");
    // A blank last-season league counts as missing and is replaced by the current one.
    EXPECT_EQ(entry.last_season_league, "Hurricane");
    EXPECT_EQ(entry.ratings_winrate, 57.3);
    EXPECT_EQ(clan_entry_from_json(json(3), "X").tag, "X");

    // Results are keyed by the requested tag, trimmed but in its own case, while matching ignores
    // case: " iron " is stored under "iron" and finds the clan IRON. The empty tag is dropped, and
    // REEF, absent from the answer, still gets an entry holding just its tag.
    const auto entries = clan_entries_from_json(
        json::parse(R"({"clans":[{"tag":"IRON","league":"Storm"}]})"), {" iron ", "", "REEF"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("iron").last_season_league, "Storm");
    EXPECT_EQ(entries.at("iron").tag, "IRON");
    EXPECT_EQ(entries.at("REEF").tag, "REEF");
    EXPECT_EQ(entries.at("REEF").last_season_league, "");
}

}  // namespace
}  // namespace tidebell
