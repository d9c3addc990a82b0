// Finished battles read from the replays folder: the two real replays as reports, synthetic ones
// for the layouts, draws, missing results, bots and schema drift, damaged files that write
// nothing, the plain-name rule, and the header index behind the History list.
#include "monitor/replay_reports.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "monitor/battle_monitor.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/replay_files.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::SyntheticPlayer;

const fs::path kReplays = fs::path(TIDEBELL_TEST_FIXTURES) / "replays";
const std::string kName1310 = "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";
const std::string kName0910 = "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay";

// Each test gets its own settings folder and its own replays folder, so a check on crash.log or on
// a written file sees only what that test caused. The reader points at the temporary folder from
// the constructor on, and its folder is changed under its lock.
struct ReplayReports : ::testing::Test {
    testing::TempSettings settings;
    testing::TempDir folder;
    std::shared_ptr<BattleReader> reader = std::make_shared<BattleReader>();
    ShipDb ships = testing::fixture_ship_db();

    ReplayReports() {
        std::lock_guard guard(reader->lock);
        reader->replays_dir = folder.path();
    }
    void copy_real(const std::string& name) {
        // The copy throws if the target already exists, so a test can copy a given replay into the
        // folder only once.
        fs::copy_file(kReplays / name, folder.path() / name);
    }
    json read(const std::string& name) { return read_replay_battle(*reader, name, ships); }
    // The patch the player runs, as the monitor last saw it.
    void set_current_version(const GameVersion& version) {
        // The settings folder must exist before the version is noted. Tests that call this choose
        // whether a replay's patch equals the current one, which decides between a mere hint and a
        // schema drift.
        fs::create_directories(settings.dir());
        note_game_version(version);
    }
    bool written(const std::string& name) const { return fs::exists(settings.file(name)); }
};

// The pointer leads into the report passed in, so it is valid only while that report lives
// unchanged. Both sides must be present, because the const index operator has no defined result
// for a missing key. An unknown name gives null.
const json* row_named(const json& report, const std::string& name) {
    for (const char* side : {"allies", "enemies"}) {
        for (const json& row : report[side]) {
            if (row["name"] == name) return &row;
        }
    }
    return nullptr;
}

TEST_F(ReplayReports, TheNewerRealReplayGivesEveryPlayersResultsAndTheVictory) {
    copy_real(kName1310);
    const json report = read(kName1310);
    ASSERT_FALSE(report.contains("error")) << report["error"];
    EXPECT_EQ(report["has_results"], true);
    EXPECT_EQ(report["stats_pending"], false);
    EXPECT_EQ(report["patch_hint"], false);
    EXPECT_EQ(report["self_name"], "Cypky");
    EXPECT_EQ(report["outcome"], "Victory");
    // The key is absent when the winner was recorded in the replay; it is set only for an outcome
    // worked out from other facts.
    EXPECT_FALSE(report.contains("outcome_inferred"));
    EXPECT_EQ(report["allies"].size() + report["enemies"].size(), 24u);
    EXPECT_TRUE(report["duration"].is_number_integer());

    const json* own = row_named(report, "Cypky");
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["damage"], 12617);
    EXPECT_EQ((*own)["frags"], 0);
    EXPECT_EQ((*own)["xp"], 1397);
    EXPECT_GT((*own)["account_id"].get<std::int64_t>(), 500'000'000);  // from the results

    // Side sums, received damage against the other side, and the MVP.
    double sums[2] = {0, 0}, received[2] = {0, 0}, best = -1;
    // The MVP is computed again here, independently of the report, as the row with the highest
    // damage over both sides.
    std::int64_t mvp = 0;
    int side = 0;
    for (const char* key : {"allies", "enemies"}) {
        for (const json& row : report[key]) {
            // An assertion rather than an expectation, so that the test stops here before the
            // damage fields of a row without results are read.
            ASSERT_EQ(row["has_battle_result"], true) << row["name"];
            sums[side] += row["damage"].get<double>();
            received[side] += row["received_damage"].get<double>();
            // The three weapon shares may add up to less than the total, since other damage can
            // make up the rest, but they must not exceed it.
            EXPECT_EQ(row["dmg_main"].get<double>() + row["dmg_secondary"].get<double>() +
                              row["dmg_torpedo"].get<double>() <=
                          row["damage"].get<double>(),
                      true);
            // With >= a later row takes over on equal damage, and enemies come after allies.
            // Starting from -1 lets even a row with zero damage be chosen.
            if (row["damage"].get<double>() >= best) {
                best = row["damage"].get<double>();
                mvp = row["account_id"].get<std::int64_t>();
            }
        }
        ++side;
    }
    EXPECT_EQ(report["ally_damage"], sums[0]);
    EXPECT_EQ(report["enemy_damage"], sums[1]);
    // What one side received must equal what the other dealt. The exact comparison of doubles
    // works because the sums are of whole numbers.
    EXPECT_EQ(received[0], sums[1]);
    EXPECT_EQ(received[1], sums[0]);
    EXPECT_EQ(report["mvp_account_id"], mvp);
    EXPECT_EQ(report_player_result(report), "victory");
    // The look-up by file name must agree with the result taken from a report already in hand;
    // both use the lower-case word.
    EXPECT_EQ(read_replay_player_results(*reader, kName1310, ships), "victory");
}

TEST_F(ReplayReports, TheOlderRealReplayGivesTheHeaderRosterAndTheDraw) {
    copy_real(kName0910);
    const json report = read(kName0910);
    ASSERT_FALSE(report.contains("error")) << report["error"];
    EXPECT_EQ(report["allies"].size() + report["enemies"].size(), 24u);
    EXPECT_EQ(report["outcome"], "Draw");
    // This replay has no results for the players and is not waiting for them either: stats_pending
    // stays false, unlike for the synthetic replay without results further down. The outcome and
    // the duration are known all the same.
    EXPECT_EQ(report["has_results"], false);
    EXPECT_EQ(report["stats_pending"], false);
    EXPECT_EQ(report["patch_hint"], false);
    EXPECT_EQ(report["self_name"], "silentsyco");
    EXPECT_EQ(report["duration"], 1200);
    EXPECT_EQ(read_replay_player_results(*reader, kName0910, ships), "draw");
}

// A relation of 0 is the player, 1 an ally and 2 an enemy. The allies deal 50000 + 20000 + 70000 =
// 140000 damage and the enemy 30000. Only "Me" survives, which gives one survivor against none.
// The bot has the most damage on purpose, so that it becomes the MVP, and its account id is the
// negative of its vehicle id.
std::vector<SyntheticPlayer> two_teams() {
    return {
        {.name = "Me",
         .vehicle_id = 11,
         .account_id = 501000001,
         .ship_id = 1,
         .relation = 0,
         .clan_tag = "AAA",
         .damage = 50000,
         .frags = 2,
         .xp = 1800},
        {.name = "Friend",
         .vehicle_id = 12,
         .account_id = 501000002,
         .ship_id = 2,
         .relation = 1,
         .damage = 20000,
         .frags = 0,
         .xp = 900,
         .survived = false},
        {.name = ":Bot:",
         .vehicle_id = 268553601,
         .account_id = -268553601,
         .ship_id = 3,
         .relation = 1,
         .damage = 70000,
         .frags = 1,
         .xp = 100,
         .survived = false},
        {.name = "Foe",
         .vehicle_id = 13,
         .account_id = 501000003,
         .ship_id = 4,
         .relation = 2,
         .clan_tag = "BBB",
         .damage = 30000,
         .frags = 1,
         .xp = 700,
         .survived = false},
    };
}

TEST_F(ReplayReports, SyntheticReplaysCoverLayoutsDrawsMissingResultsAndBots) {
    set_current_version({13, 10, 0, 9129736});
    const std::string version = "13,8,0,8000000";
    // One row of the table: the results block put into the replay, null for none, and the outcome
    // and three flags the report must then show.
    struct Case {
        std::string name;
        json results;
        std::string outcome;
        bool has_results, stats_pending, patch_hint;
    };
    // The last argument of synthetic_results is the winning side: 0 is the player's own, 1 the
    // other and -1 nobody. The final row has a player array of 470 entries, a length the reader
    // does not know: the outcome is still read, but the players' numbers are not, so has_results
    // is false and patch_hint is true.
    const std::vector<Case> cases = {
        {"layout_468.wowsreplay", testing::synthetic_results(468, two_teams(), 0), "Victory", true,
         false, false},
        {"defeat.wowsreplay", testing::synthetic_results(468, two_teams(), 1), "Defeat", true,
         false, false},
        {"draw.wowsreplay", testing::synthetic_results(468, two_teams(), -1), "Draw", true, false,
         false},
        {"no_results.wowsreplay", nullptr, "", false, true, false},
        {"unknown_layout.wowsreplay", testing::synthetic_results(470, two_teams(), 0), "Victory",
         false, false, true},
    };
    for (const Case& c : cases) {
        testing::write_replay(folder.path(), c.name,
                              testing::newer_replay(version, two_teams(), c.results));
        const json report = read(c.name);
        ASSERT_FALSE(report.contains("error")) << c.name << ": " << report["error"];
        EXPECT_EQ(report["outcome"], c.outcome) << c.name;
        EXPECT_EQ(report["has_results"], c.has_results) << c.name;
        EXPECT_EQ(report["stats_pending"], c.stats_pending) << c.name;
        EXPECT_EQ(report["patch_hint"], c.patch_hint) << c.name;
        // Without usable results the damage key is missing from the row. It is not zero, which
        // would look like a battle without damage.
        EXPECT_EQ(row_named(report, "Me")->contains("damage"), c.has_results) << c.name;
    }
    // Game 13.8 is not the patch the player runs: no drift.
    EXPECT_EQ(testing::read_file(settings.file("crash.log")).find("unknown layout"),
              std::string::npos);

    const json report = read("layout_468.wowsreplay");
    // The bot's 70000 counts towards its side, which is why the sum is 140000 and not 70000.
    EXPECT_EQ(report["ally_damage"], 140000);
    EXPECT_EQ(report["enemy_damage"], 30000);
    EXPECT_EQ(report["mvp_account_id"], 268553601);  // the bot's header id: bots keep theirs
    EXPECT_EQ(report["outcome_reason"], "1 ships survived vs 0");
    EXPECT_EQ((*row_named(report, "Me"))["account_id"], 501000001);
    EXPECT_EQ((*row_named(report, "Me"))["clan_tag"], "AAA");
    EXPECT_EQ((*row_named(report, ":Bot:"))["is_bot"], true);
    EXPECT_EQ((*row_named(report, "Me"))["battle_pr"].is_number(), true);
    // A bot's results are kept, but it gets no rating.
    EXPECT_TRUE((*row_named(report, ":Bot:")).contains("damage"));
    EXPECT_FALSE((*row_named(report, ":Bot:")).contains("battle_pr"));
}

TEST_F(ReplayReports, AnUnknownLayoutOfTheCurrentPatchRaisesSchemaDrift) {
    set_current_version({13, 10, 0, 9129736});
    // The replay has exactly the version noted as current, and its 490 entries are an unknown
    // length. The same kind of mismatch under version 13.8 in the test above stays out of the log.
    testing::write_replay(folder.path(), "drift.wowsreplay",
                          testing::newer_replay("13,10,0,9129736", two_teams(),
                                                testing::synthetic_results(490, two_teams(), 0)));
    const json report = read("drift.wowsreplay");
    EXPECT_EQ(report["patch_hint"], true);
    EXPECT_TRUE(replay_schema_drift());
    EXPECT_NE(testing::read_file(settings.file("crash.log"))
                  .find("battle_reader | post-battle data of game 13.10 has an unknown layout "
                        "(player array length 490)"),
              std::string::npos);
}

TEST_F(ReplayReports, AnOutcomeIsNeverGuessedWhereNothingIsKnown) {
    // No recorded winner: the survivors decide, marked as inferred and not counted.
    json results = testing::synthetic_results(468, two_teams(), 0);
    // This entry of the common list holds the winner. With it set to null, the sides can only be
    // compared by their players: one ally survives against no enemy, so a victory is inferred.
    results["commonList"][3] = nullptr;
    testing::write_replay(folder.path(), "inferred.wowsreplay",
                          testing::newer_replay("13,8,0,1", two_teams(), results));
    const json inferred = read("inferred.wowsreplay");
    EXPECT_EQ(inferred["outcome"], "Victory");
    EXPECT_EQ(inferred["outcome_inferred"], true);
    // The report shows the inferred victory, but the look-up returns nothing, so a guess cannot
    // enter a count of wins and losses.
    EXPECT_EQ(read_replay_player_results(*reader, "inferred.wowsreplay", ships), std::nullopt);

    // No winner and nothing to tell the sides apart (0 against 0 survivors, equal damage).
    std::vector<SyntheticPlayer> even = {{.name = "Me",
                                          .vehicle_id = 1,
                                          .account_id = 501000001,
                                          .ship_id = 1,
                                          .relation = 0,
                                          .damage = 100,
                                          .survived = false},
                                         {.name = "Foe",
                                          .vehicle_id = 2,
                                          .account_id = 501000002,
                                          .ship_id = 1,
                                          .relation = 2,
                                          .damage = 100,
                                          .survived = false}};
    json unknown = testing::synthetic_results(468, even, 0);
    // Again no winner, and this time survivors and damage are equal on both sides, so each way of
    // telling them apart fails.
    unknown["commonList"][3] = nullptr;
    testing::write_replay(folder.path(), "unknown.wowsreplay",
                          testing::newer_replay("13,8,0,1", even, unknown));
    const json nothing = read("unknown.wowsreplay");
    // Both texts are empty rather than absent, and no draw is claimed: a draw is an outcome that
    // was recorded, not a lack of knowledge.
    EXPECT_EQ(nothing["outcome"], "");
    EXPECT_EQ(nothing["outcome_reason"], "");
}

TEST_F(ReplayReports, DamagedReplaysGiveAClearErrorAndWriteNothing) {
    const std::string real = testing::read_file(kReplays / kName1310);
    const std::string corrupt = "Replay data is truncated or corrupt (";
    // Three depths of damage: 100 bytes end inside the header, half the file keeps the header but
    // cuts the data stream, and the last file is well formed but names no players. Each has its
    // own message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {real.substr(0, 100), "Could not read replay header"},
        {real.substr(0, real.size() / 2), corrupt + "stream ends early)"},
        {testing::replay_bytes(testing::newer_replay("13,10,0,1", {}, nullptr)),
         "Empty roster in replay"},
    };
    int i = 0;
    for (const auto& [bytes, error] : cases) {
        const std::string name = "broken" + std::to_string(i++) + ".wowsreplay";
        // The temporary stream is closed at the end of the statement, so the bytes are complete on
        // disk before the file is read.
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        const json report = read(name);
        EXPECT_EQ(report["error"], error) << name;
    }
    // A failed read must leave no trace in the records or logs that are fed from finished battles.
    EXPECT_FALSE(written("records.json"));
    EXPECT_FALSE(written("cb_matchups.jsonl"));
    EXPECT_FALSE(written("match_log.jsonl"));
}

TEST_F(ReplayReports, ACutReplayIsListedAsDamagedAndUnreadableFilesAreLoggedOnce) {
    // A copy cut at 1 MB keeps its header, so it is listed; its look-up says it is damaged.
    const std::string real = testing::read_file(kReplays / kName1310);
    std::ofstream(folder.path() / "cut.wowsreplay", std::ios::binary) << real.substr(0, 1 << 20);
    EXPECT_EQ(read_replay_player_results(*reader, "cut.wowsreplay", ships), "damaged");
    copy_real(kName1310);
    EXPECT_EQ(read_replay_player_results(*reader, kName1310, ships), "victory");

    // Files without a replay header are left out of the list, each logged once with its size.
    std::ofstream(folder.path() / "empty.wowsreplay", std::ios::binary);
    // The length of 8 is given explicitly for the binary signature; with the 64 zero bytes the
    // file has 72 bytes, the size expected in the log line below.
    std::ofstream(folder.path() / "picture.wowsreplay", std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(64, '\0');
    std::ofstream(folder.path() / "other.wowsreplay", std::ios::binary) << R"({"not":"a replay"})";
    // This is the reader's own index by reference. Refreshing it is what fills the list that
    // list_replay_battles returns later.
    ReplayHeaderIndex& index = replay_header_index(*reader);
    refresh_replay_header_index(index, folder.path(), ships);
    // A new file changes the folder, so the second refresh has something to look at. Only then
    // does it show that the unreadable files are not logged a second time.
    std::ofstream(folder.path() / "notes.txt") << "a change to the listing";
    refresh_replay_header_index(index, folder.path(), ships);
    std::vector<std::string> listed;
    const json list = list_replay_battles(*reader, 20);
    for (const json& battle : list["battles"])
        listed.push_back(battle["file"]);
    // The files were written moments apart and the list is ordered by age, so sorting makes the
    // comparison independent of their times.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{kName1310, "cut.wowsreplay"}));
    const std::string log = testing::read_file(settings.file("crash.log"));
    for (const std::string line :
         {"skipped empty.wowsreplay (0 bytes): Could not read replay header",
          "skipped picture.wowsreplay (72 bytes)", "skipped other.wowsreplay (18 bytes)"}) {
        // A second search starts one character after the first hit; finding nothing there proves
        // that the line occurs once.
        const std::size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line;  // once
    }
}

TEST_F(ReplayReports, OnlyPlainReplayNamesInsideTheFolderAreRead) {
    copy_real(kName1310);
    fs::create_directories(folder.path() / "sub");
    // A real replay lies in the subfolder, so "sub/..." is refused because of the rule for names
    // and not because the file is missing.
    fs::copy_file(kReplays / kName1310, folder.path() / "sub" / kName1310);
    // Paths with either kind of slash, dot names, an empty name and wrong extensions are all
    // refused, and so is a plain name with no file behind it. The caller gets the same answer in
    // each case and cannot tell whether something exists outside the folder.
    for (const std::string& name :
         {"sub/" + kName1310, "..\\" + kName1310, "../" + kName1310, std::string(".."),
          std::string(""), std::string("replay.json"), kName1310 + ".bak", std::string("sub"),
          std::string("missing.wowsreplay"), "sub\\" + kName1310}) {
        EXPECT_EQ(read(name)["error"], "Replay not found") << name;
        EXPECT_EQ(load_replay_report(*reader, name, ships)["error"], "replay file missing") << name;
    }
    EXPECT_TRUE(is_plain_replay_name(kName1310));
    // The extension is accepted in upper case too.
    EXPECT_TRUE(is_plain_replay_name("x.WOWSREPLAY"));

    std::lock_guard guard(reader->lock);
    reader->replays_dir.clear();
}

TEST_F(ReplayReports, WithoutAFolderNothingIsRead) {
    {
        std::lock_guard guard(reader->lock);
        reader->replays_dir.clear();
    }
    EXPECT_EQ(read(kName1310), json({{"available", false}, {"error", "Replays folder not found"}}));
    // The answer is ready although it carries an error: ready says that there is nothing more to
    // wait for, not that it succeeded. The two maps are present and empty. Comparing whole objects
    // also catches an unexpected extra key.
    EXPECT_EQ(load_replay_report(*reader, kName1310, ships),
              json({{"ready", true},
                    {"by_name", json::object()},
                    {"badges_by_name", json::object()},
                    {"error", "no replays folder configured"}}));
    EXPECT_EQ(list_replay_battles(*reader, 20), json({{"available", false}}));
}

TEST_F(ReplayReports, TheHeaderIndexListsTheNewestAndReadsEachHeaderOnce) {
    const auto now = fs::file_time_type::clock::now();
    // The number is the file's age in seconds. Two files share the age of 30 and are created with
    // b first, so the order in the list shows that names decide between equal times.
    const std::vector<std::pair<std::string, int>> files = {
        {"b.wowsreplay", 30}, {"a.wowsreplay", 30}, {"old.wowsreplay", 300}, {"new.wowsreplay", 5}};
    for (const auto& [name, age] : files) {
        const fs::path path = testing::write_replay(
            folder.path(), name, testing::newer_replay("13,10,0,1", two_teams(), nullptr));
        // The times are set explicitly, since files written in quick succession would not have a
        // dependable order.
        fs::last_write_time(path, now - std::chrono::seconds(age));
    }
    std::ofstream(folder.path() / "notes.txt") << "not a replay";
    std::ofstream(folder.path() / "broken.wowsreplay") << "xx";
    fs::last_write_time(folder.path() / "broken.wowsreplay", now - std::chrono::seconds(1000));

    ReplayHeaderIndex& index = replay_header_index(*reader);
    refresh_replay_header_index(index, folder.path(), ships);
    // Four replays and the broken one make five reads; notes.txt is not opened because of its
    // extension.
    EXPECT_EQ(index.header_reads, 5u);
    refresh_replay_header_index(index, folder.path(), ships);
    // The broken file is not tried again either, so the index also remembers failures.
    EXPECT_EQ(index.header_reads, 5u);  // nothing changed

    // The list opens no file: it answers after the files are gone.
    for (const auto& [name, age] : files)
        fs::remove(folder.path() / name);
    // The limit of 3 leaves out the oldest readable replay, which is 300 seconds old.
    const json list = list_replay_battles(*reader, 3);
    ASSERT_EQ(list["available"], true);
    std::vector<std::string> names;
    for (const json& battle : list["battles"])
        names.push_back(battle["file"]);
    EXPECT_EQ(names, (std::vector<std::string>{"new.wowsreplay", "a.wowsreplay", "b.wowsreplay"}));
    const json& first = list["battles"][0];
    // These files were written with null results, yet the list says true. The flag comes from the
    // index of headers and is not the has_results of a full read, which is false for such a
    // replay.
    EXPECT_EQ(first["has_results"], true);
    EXPECT_EQ(first["self_name"], "Me");
    EXPECT_EQ(first["date_time"], "07.11.2024 15:26:02");
    EXPECT_EQ(first["duration"], 1200);

    // A changed file is read again, alone.
    const fs::path changed = testing::write_replay(
        folder.path(), "new.wowsreplay", testing::newer_replay("13,10,0,1", two_teams(), nullptr));
    // One more read, from 5 to 6, although the folder's listing has changed a lot since the last
    // refresh: files that are gone cost nothing.
    refresh_replay_header_index(index, folder.path(), ships);
    EXPECT_EQ(index.header_reads, 6u);
}

}  // namespace
}  // namespace tidebell

namespace tidebell {
namespace {

struct ReplayRatings : testing::FakeStatsTest {
    testing::EnvGuard env;
    testing::TempDir folder;
};

TEST_F(ReplayRatings, TheReportAsksForTheResultsAccountIdsAndAnswersRatingsByName) {
    // The address is set before the client is created, so the client cannot pick up any other one.
    env.set("BRINEDEX_API_URL", fake.base_url());
    auto reader = new_battle_reader({}, create_stats_client());
    {
        std::lock_guard guard(reader->lock);
        reader->replays_dir = folder.path();
    }
    const std::vector<SyntheticPlayer> players = two_teams();
    testing::write_replay(
        folder.path(), "battle.wowsreplay",
        testing::newer_replay("13,10,0,1", players, testing::synthetic_results(485, players, 0)));

    const json answer =
        load_replay_report(*reader, "battle.wowsreplay", testing::fixture_ship_db());
    EXPECT_EQ(answer["ready"], true);
    EXPECT_FALSE(answer.contains("error"));
    // All four badge keys are present with null values for a player without ranked data, so
    // whoever reads them need not check for missing keys.
    EXPECT_EQ(answer["badges_by_name"]["Me"], json({{"ranked_league", nullptr},
                                                    {"ranked_rank", nullptr},
                                                    {"ranked_stars", nullptr},
                                                    {"ship_leaderboard_rank", nullptr}}));
    EXPECT_TRUE(answer["by_name"].is_object());

    // The humans were asked for by the results' account ids, not the header's arena ids.
    std::set<std::int64_t> asked;
    // Only the statistics requests are looked at, and the ids go into a set, so it does not matter
    // how the players are split over requests or whether one is asked for twice.
    for (const auto& request : fake.http().requests()) {
        if (request.method != "POST" || request.path != "/api/players") continue;
        for (const json& player : json::parse(request.body).value("players", json::array()))
            asked.insert(player.at("account_id").get<std::int64_t>());
    }
    // The bot is missing from the set: its negative id is not sent to the service.
    EXPECT_EQ(asked, (std::set<std::int64_t>{501000001, 501000002, 501000003}));
}

}  // namespace
}  // namespace tidebell
