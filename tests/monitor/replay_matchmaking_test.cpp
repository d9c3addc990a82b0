// Matchmaking from the player's replays: only replays whose header names the account and that
// have an outcome count, their outcomes reach the match log, and the buckets follow the hours
// and the classes of the counted battles.
#include "monitor/replay_matchmaking.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "battlelog/match_log.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/replay_files.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ReplayMatchmaking, BucketsFollowHoursAndClasses) {
    std::vector<ReplayMatch> matches(4);
    // Both ship arrays count by class, with index 0 for CV and index 1 for SS. Read down the four
    // battles, the enemy CV column is 1, 0, 0, 0 and the enemy SS column is 0, 1, 1, 0, and the
    // class checks below follow from these two columns.
    matches[0] = {.hour = 2, .won = true, .ships = {1, 0, 4, 6, 5}, .enemy_ships = {1, 0, 2, 3, 2}};
    matches[1] = {
        .hour = 20, .won = false, .ships = {0, 2, 4, 6, 6}, .enemy_ships = {0, 1, 2, 3, 3}};
    matches[2] = {
        .hour = 21, .won = true, .ships = {0, 2, 4, 6, 6}, .enemy_ships = {0, 1, 2, 3, 3}};
    matches[3] = {
        .hour = 23, .won = false, .ships = {0, 0, 4, 6, 6}, .enemy_ships = {0, 0, 2, 3, 3}};
    const auto analysis = matchmaking_from_matches(matches, 501000001, "eu", json::array());
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->totalBattles, 4);
    EXPECT_EQ(analysis->sampleBattles, 4);
    EXPECT_FALSE(analysis->baseWinRate);
    EXPECT_TRUE(analysis->serverPopulation.empty());

    ASSERT_EQ(analysis->timeOfDay.size(), 4u);
    // Hour 2 falls in the first bucket, and hours 20, 21 and 23 all fall in the last. The second
    // bucket stays empty, which lets the test tell an absent win rate from a rate of zero.
    EXPECT_EQ(analysis->timeOfDay[0].label, "Night");
    EXPECT_EQ(analysis->timeOfDay[0].battles, 1);
    EXPECT_EQ(analysis->timeOfDay[0].winRate, 100.0);
    EXPECT_EQ(analysis->timeOfDay[1].battles, 0);
    EXPECT_FALSE(analysis->timeOfDay[1].winRate);  // absent without battles
    EXPECT_EQ(analysis->timeOfDay[3].battles, 3);
    // One win in three battles is 33.333 percent. The exact comparison with 33.3 holds only
    // because rates are rounded to one decimal.
    EXPECT_EQ(analysis->timeOfDay[3].winRate, 33.3);

    // DD, CA, BB, CV, SS: battles with an enemy of the class.
    std::vector<std::string> classes;
    for (const auto& bucket : analysis->opponentShipClasses)
        classes.push_back(bucket.shipClass);
    EXPECT_EQ(classes, (std::vector<std::string>{"DD", "CA", "BB", "CV", "SS"}));
    EXPECT_EQ(analysis->opponentShipClasses[3].battles, 1);
    // An enemy CV appears in one battle of four, hence 25.0. Enemy submarines appear in the second
    // and third battles, one lost and one won, hence 2 battles at 50.0.
    EXPECT_EQ(analysis->opponentShipClasses[3].frequencyPct, 25.0);
    EXPECT_EQ(analysis->opponentShipClasses[4].battles, 2);
    EXPECT_EQ(analysis->opponentShipClasses[4].winRate, 50.0);

    // The distribution uses the ships array, not the enemy one: the SS counts 0, 2, 2, 0 average
    // 1.0. The battles with none are the first (won) and the last (lost), those with two are the
    // second (lost) and the third (won), so both buckets show 50.0.
    const json& ss = analysis->classDistribution[1];
    EXPECT_EQ(ss["class"], "SS");
    EXPECT_EQ(ss["avg"], 1.0);
    EXPECT_EQ(ss["buckets"], json::parse(R"([{"battles":2,"n":0,"pct":50.0,"winRate":50.0},
                                             {"battles":2,"n":2,"pct":50.0,"winRate":50.0}])"));

    // Without a single match there is no analysis at all, rather than one filled with zeros.
    EXPECT_FALSE(matchmaking_from_matches({}, 1, "eu", json::array()));
}

TEST(ReplayMatchmaking, CountsThePlayersReplaysWithAnOutcomeAndFillsTheMatchLog) {
    testing::TempSettings settings;
    testing::TempDir folder;
    auto reader = std::make_shared<BattleReader>();
    reader->replays_dir = folder.path();
    const std::vector<testing::SyntheticPlayer> players = {{.name = "Me",
                                                            .vehicle_id = 1,
                                                            .account_id = 501000001,
                                                            .ship_id = 4082054960,
                                                            .relation = 0},
                                                           {.name = "Foe",
                                                            .vehicle_id = 2,
                                                            .account_id = 501000002,
                                                            .ship_id = 4082055120,
                                                            .relation = 2}};
    testing::SyntheticReplay won =
        testing::newer_replay("13,10,0,1", players, testing::synthetic_results(485, players, 0));
    testing::write_replay(folder.path(), "won.wowsreplay", won);
    // Null results leave this replay without an outcome, so it must not be counted although its
    // header names the right account.
    testing::write_replay(folder.path(), "pending.wowsreplay",
                          testing::newer_replay("13,10,0,1", players, nullptr));
    std::vector<testing::SyntheticPlayer> other = players;
    // The first player is the replay's own player. With another id there, the file has an outcome
    // but belongs to a different account.
    other[0].account_id = 777;
    testing::write_replay(
        folder.path(), "other.wowsreplay",
        testing::newer_replay("13,10,0,1", other, testing::synthetic_results(485, other, 0)));
    fs::create_directories(settings.dir());
    {
        // The log starts with an entry for the same battle time whose outcome is still null. The
        // inner block closes the stream, so the line is on disk before the analysis reads it.
        std::ofstream log(match_log_path());
        log << json{{"key", "07.11.2024 15:26:02"}, {"outcome", nullptr}}.dump() << "\n";
    }

    const auto analysis =
        matchmaking_from_replays(*reader, 501000001, "eu", testing::fixture_ship_db());
    ASSERT_TRUE(analysis);
    // Three replays lie in the folder and one counts: counting the pending one or the other
    // account's would raise this to 2.
    EXPECT_EQ(analysis->totalBattles, 1);
    EXPECT_EQ(analysis->timeOfDay[2].battles, 1);            // 15:26
    EXPECT_EQ(analysis->opponentShipClasses[1].battles, 1);  // the foe's CA
    const std::vector<json> log = read_match_log();
    // Still one entry, now with an outcome: the replay completed the waiting line instead of
    // adding a second one for the same battle.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["outcome"], true);

    // The same folder gives nothing for an account that no header names.
    EXPECT_FALSE(matchmaking_from_replays(*reader, 42, "eu", testing::fixture_ship_db()));
}

}  // namespace
}  // namespace tidebell
