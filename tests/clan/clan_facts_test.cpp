/*
 * Merges clan facts into dashboards, makes sample clans and builds player-mode records, checking
 * each result exactly where it can. The merge tests give fetch_clan_activity a dashboard and a
 * facts object, then read the member count, flags and note that come back. The sample's numbers
 * follow from the letters of the tag, which is why the tests can state them outright. Everything
 * runs in memory without a fixture, and only the note text is shared between tests.
 */
#include "clan/clan_facts.hpp"

#include <gtest/gtest.h>

#include "clan/clan_player_overview.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Lead sentence of the notes whose facts say 63 members: the count is capped at 50 before it is
// written.
const std::string kLive50 = "Live from Wargaming: 50 members (clan cap 50).";

TEST(FetchClanActivity, TagsMustAgree) {
    // Tags are compared without case, so iron accepts IRON's facts and takes over the new name.
    const json dashboard = json::parse(R"({"tag":"iron","name":"old","dataNote":"n"})");
    const json merged = fetch_clan_activity(dashboard, json::parse(R"({"tag":"IRON","name":"New",)"
                                                                   R"("members_count":63})"));
    EXPECT_EQ(merged["name"], "New");
    EXPECT_EQ(merged["activity"], json::parse(R"({"members_total":50})"));
    EXPECT_EQ(merged["membersReal"], true);
    EXPECT_EQ(merged["dataNote"],
              kLive50 + " Click Load data for clan activity and Alpha/Bravo ratings.");
    // REEF's facts belong to another clan, so the dashboard comes back unchanged, as it does for
    // empty facts. A dashboard that is not an object becomes an empty object.
    EXPECT_EQ(fetch_clan_activity(dashboard, json::parse(R"({"tag":"REEF","members_count":5})")),
              dashboard);
    EXPECT_EQ(fetch_clan_activity(json::array(), json::object()), json::object());
    EXPECT_EQ(fetch_clan_activity(dashboard, json::object()), dashboard);
    // Without a tag on either side the facts merge.
    EXPECT_EQ(fetch_clan_activity(
                  json::object(),
                  json::parse(R"({"tag":"X","members_count":3})"))["activity"]["members_total"],
              3);
}

TEST(FetchClanActivity, MemberCounts) {
    // Counts are read leniently: the text "12" is 12 and true is 1. Zero, unreadable text and null
    // all mean that the count is unknown.
    struct Case {
        json count;
        std::optional<std::int64_t> members;
    } cases[] = {{"12", 12}, {0, std::nullopt}, {"n/a", std::nullopt}, {true, 1}, {nullptr, {}}};
    for (const auto& c : cases) {
        // The facts' name is only blanks and must not replace the name already there.
        const json merged = fetch_clan_activity(json::parse(R"({"name":"a"})"),
                                                json{{"name", "  "}, {"members_count", c.count}});
        EXPECT_EQ(merged["name"], "a");
        if (c.members) {
            EXPECT_EQ(merged["activity"]["members_total"], *c.members) << c.count;
        } else {
            // An unknown count leaves the activity object out altogether, so no zero is shown as
            // if it were a member count.
            EXPECT_FALSE(merged.contains("activity")) << c.count;
        }
    }
}

TEST(FetchClanActivity, TheFourNotes) {
    const json live = json::parse(R"({"members_count":63})");
    // The mock flag decides the wording first: even with battles present the note speaks of demo
    // activity, and no activityReal flag is added.
    const json sample = fetch_clan_activity(
        json::parse(R"({"mock":true,"activity":{"battles_last_7d":20}})"), live);
    EXPECT_EQ(sample["dataNote"], kLive50 +
                                      " Demo activity \u2014 member count is live from "
                                      "Wargaming.");
    EXPECT_FALSE(sample.contains("activityReal"));

    // A participation of 0 is still a known figure and counts as activity. A flag that is already
    // there stays, even when it is false.
    const json participation = fetch_clan_activity(
        json::parse(R"({"activity":{"participation_pct":0},"activityReal":false})"), live);
    EXPECT_EQ(participation["dataNote"], kLive50 + " Clan activity from brinedex.");
    EXPECT_EQ(participation["activityReal"], false);

    // The camel-case spelling is read as activity too, and with no flag present it is set to true.
    const json real =
        fetch_clan_activity(json::parse(R"({"activity":{"battlesLast30d":3}})"), live);
    EXPECT_EQ(real["activityReal"], true);

    // There are no activity figures here, only empty lists and one recruitment figure. That is
    // content enough for the shown-below wording instead of the hint to load data.
    const json other = fetch_clan_activity(
        json::parse(R"({"wrTrends":[],"divisions":[],"recruitment":{"avg_recruit_wr":51,)"
                    R"("suggested_min_pr":null}})"),
        live);
    EXPECT_EQ(other["dataNote"], kLive50 + " Clan activity and Alpha/Bravo ratings shown below.");
}

TEST(SampleClan, TheSeed92Sample) {
    // Blank tags stand for CLAN, so all three give the same clan. Its letters sum to 67+76+65+78 =
    // 286, 286 mod 97 = 92, 92 mod 18 = 2, and 42 + 2 gives the 44 members.
    for (const char* tag : {"", "  ", "CLAN"}) {
        const ClanStats s = clan_ratings_view(tag, " EU ");
        EXPECT_EQ(s.tag, "CLAN");
        // The region is passed through as given, unlike in the player record below, which trims
        // and lower-cases it.
        EXPECT_EQ(s.region, " EU ");
        EXPECT_TRUE(s.mock);
        EXPECT_EQ(s.activity.members_total, 44);
        EXPECT_EQ(s.activity.members_active, 36);
        // 36 of 44 is 81.818 percent, kept to one decimal.
        EXPECT_EQ(s.activity.participation_pct, 81.8);
        EXPECT_EQ(s.activity.battles_last_7d, 22);
        EXPECT_EQ(s.activity.battles_last_30d, 78);
        // Weeks run from oldest to newest, and the last week's 22 battles agree with
        // battles_last_7d.
        const std::vector<std::pair<double, std::int64_t>> trends = {
            {58.3, 16}, {60.4, 16}, {63.9, 18}, {63.1, 19}, {62.5, 22}};
        ASSERT_EQ(s.wr_trends.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(s.wr_trends[i].win_rate, trends[i].first) << i;
            EXPECT_EQ(s.wr_trends[i].battles, trends[i].second) << i;
        }
        EXPECT_EQ(s.wr_trends[4].period, "This Week");
        EXPECT_EQ(s.recruitment.suggested_min_pr, 1462);
        EXPECT_EQ(s.recruitment.avg_recruit_wr, 54.6);
        EXPECT_EQ(s.recruitment.suggested_min_wr, 53.0);
        // The candidates are not sorted: the fifth has a lower rating and win rate than the first.
        // The comparison is by position, so their order is pinned too.
        const double prs[] = {1940, 2160, 2380, 2600, 1610};
        const double wrs[] = {55.2, 56.8, 58.4, 60.0, 52.8};
        const std::int64_t battles[] = {6880, 7520, 8160, 8800, 9440};
        ASSERT_EQ(s.recruitment.top_candidates.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const auto& c = s.recruitment.top_candidates[i];
            EXPECT_EQ(c.account_pr, prs[i]) << i;
            EXPECT_EQ(c.win_rate, wrs[i]) << i;
            EXPECT_EQ(c.battles, battles[i]) << i;
            // Names are held to a length of 10 or 11 bytes, not to an exact text.
            EXPECT_GE(c.name.size(), 10u);
            EXPECT_LE(c.name.size(), 11u);
        }
        // Compared as JSON values, so the order of keys does not matter. The number in each league
        // label is the season rank again.
        const json divisions = clan_dashboard_json(s)["divisions"];
        EXPECT_EQ(divisions, json::parse(R"([
            {"name":"Alpha","win_rate":52.0,"league":"I \u00B7 28","cw_league":"Hurricane",
             "battles":102,"season_rank":28},
            {"name":"Bravo","win_rate":51.0,"league":"II \u00B7 7","cw_league":"Typhoon",
             "battles":108,"season_rank":7}])"));
    }
    // The seed ignores case although the tag is returned as typed. Summed as typed, the letters
    // would give 414, then 26, then 8, and so 50 members instead of 44.
    const ClanStats lower = clan_ratings_view("clan", "eu");
    EXPECT_EQ(lower.tag, "clan");
    EXPECT_EQ(lower.activity.members_total, 44);
}

TEST(SampleClan, MembersNeverPassTheCap) {
    // "IRON": 73+82+79+78 = 312, 312 mod 97 = 21, 21 mod 18 = 3 → 45 members; "ZZZZ": 360 mod
    // 97 = 69, 69 mod 18 = 15 → 57, capped at 50.
    EXPECT_EQ(clan_ratings_view("IRON", "eu").activity.members_total, 45);
    EXPECT_EQ(clan_ratings_view("ZZZZ", "eu").activity.members_total, 50);
}

TEST(PlayerOverview, PlayerModeRecordAndTheAddedOverview) {
    // A blank nickname becomes # and the id. Without statistics the battles are 0 but the rates
    // are null, so an unknown rate is not read as 0 percent.
    const ClanStats record = player_team_ratings(777, "  ", " NA ", std::nullopt);
    EXPECT_EQ(record.mode, "player");
    EXPECT_EQ(record.tag, "");
    EXPECT_EQ(record.region, "na");
    const json overview = clan_dashboard_json(record)["playerOverview"];
    EXPECT_EQ(overview, json::parse(R"({"account_id":777,"nickname":"#777","region":"na",
        "battles":0,"win_rate":null,"pr":null,"avg_damage":null,"clan_tag":""})"));

    PlayerStats stats;
    stats.battles = 900;
    stats.account_wr = 55.5;
    stats.clan_tag = " IRON ";
    // The clan tag from the statistics is trimmed, and an empty region becomes eu.
    const json added =
        player_overview_json(json::parse(R"({"tag":"IRON"})"), 5, "Skipper", "", stats);
    EXPECT_EQ(added["playerOverview"]["battles"], 900);
    EXPECT_EQ(added["playerOverview"]["clan_tag"], "IRON");
    EXPECT_EQ(added["playerOverview"]["region"], "eu");
    // A dashboard that is not an object and an account id of 0 both leave the input untouched.
    EXPECT_EQ(player_overview_json(json::array({1}), 5, "", "", std::nullopt), json::array({1}));
    EXPECT_EQ(player_overview_json(json::object(), 0, "", "", std::nullopt), json::object());
}

}  // namespace
}  // namespace tidebell
