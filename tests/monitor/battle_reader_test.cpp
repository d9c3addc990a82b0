// The reader's status: the three forms, the snapshots that pick between them, the listener told
// after every change, reset, and the replay-file helpers.
#include "monitor/battle_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "monitor/arena_info.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Checks which JSON form of a reader's status reaches a caller and its listener. A Heard keeps
// what the three callbacks receive; tests change the battle through update_battle or
// battle_state_reset, then compare fresh snapshots with the entries kept. Creating a reader
// already publishes once, so the expected counts start at one. The file hashing and demo tests
// work without a Heard.
struct Heard {
    std::vector<json> full, lite, idle;
    // The callbacks hold a pointer to this object, so it must outlive the reader and must not be
    // moved or copied after the call.
    StatusListener listener() {
        return {[this](const json& v) { full.push_back(v); },
                [this](const json& v) { lite.push_back(v); },
                [this](const json& v) { idle.push_back(v); }};
    }
};

std::shared_ptr<BattleReader> reader_for(Heard& heard) {
    return new_battle_reader(heard.listener(), std::make_shared<StatsProvider>());
}

TEST(BattleReader, StartsLookingForTheGameWithItsStatusPublished) {
    Heard heard;
    auto reader = reader_for(heard);
    // One entry per form before any update: construction itself publishes.
    ASSERT_EQ(heard.full.size(), 1u);
    ASSERT_EQ(heard.lite.size(), 1u);
    ASSERT_EQ(heard.idle.size(), 1u);
    const json status = status_snapshot(*reader);
    EXPECT_EQ(status, heard.full.front());
    EXPECT_EQ(status["message"], "Looking for World of Warships...");
    EXPECT_EQ(status["active"], false);
    EXPECT_EQ(status["wg_auth"], json::object());
    // Idle: the idle form, with every key the standby page reads.
    const json idle = select_status_snapshot(*reader, true);
    for (const char* key : {"message", "loading", "source_connected", "replays_path_missing",
                            "replays_path_configured", "watch_warning", "wg_auth"})
        EXPECT_TRUE(idle.contains(key)) << key;
    EXPECT_EQ(idle, heard.idle.front());
}

TEST(BattleReader, ActiveBattlePicksFullOrLiteAndEveryChangeIsHeard) {
    Heard heard;
    auto reader = reader_for(heard);
    // The whole battle is assigned first; season set before that assignment would be overwritten
    // by the parsed one.
    update_battle(*reader, [](BattleData& battle) {
        battle = parse_arena_info(testing::arena_fixture(), testing::fixture_ship_db());
        refresh_battle_analyses(battle, false);
        battle.season = "s1";
    });
    // One publication from creation and one from the update. Changing several fields inside a
    // single update_battle call still counts as one change.
    ASSERT_EQ(heard.full.size(), 2u);
    const json full = select_status_snapshot(*reader, true);
    const json lite = select_status_snapshot(*reader, false);
    EXPECT_EQ(full["allies"].size(), 12u);
    EXPECT_EQ(full["season"], "s1");
    EXPECT_FALSE(lite.contains("season"));
    EXPECT_FALSE(lite.contains("stats_configured"));
    json trimmed = full;
    trimmed.erase("season");
    trimmed.erase("stats_configured");
    // Equality after erasing two keys pins the whole difference between the forms: a third key
    // missing from lite, or an extra one in it, fails here.
    EXPECT_EQ(lite, trimmed);
    EXPECT_EQ(heard.lite.back(), lite);
    // The idle callback is called during an active battle too, but its form carries an empty
    // roster.
    EXPECT_EQ(heard.idle.back()["allies"], json::array());
    EXPECT_TRUE(full["match_quality"].contains("overall_score"));
    // No enrichment has run, so the summary exists but counts no player with statistics.
    EXPECT_EQ(full["ally_summary"]["players_with_stats"], 0);

    // Ended keeps the roster in the snapshots.
    update_battle(*reader, [](BattleData& battle) {
        battle.active = false;
        battle.ended = true;
    });
    // With active false and ended true the choice still falls on the lite form, not the idle one,
    // whose roster is empty.
    EXPECT_EQ(select_status_snapshot(*reader, false)["enemies"].size(), 12u);
}

TEST(BattleReader, ResetForgetsTheBattleButKeepsTheFolderTexts) {
    Heard heard;
    auto reader = reader_for(heard);
    update_battle(*reader, [](BattleData& battle) {
        battle = parse_arena_info(testing::arena_fixture(), testing::fixture_ship_db());
        // Both texts go in after the assignment, which replaces the whole battle, so that the
        // reset has something to keep.
        battle.replays_path_configured = "/games/replays";
        battle.watch_warning = "warn";
    });
    battle_state_reset(*reader);
    const json status = status_snapshot(*reader);
    EXPECT_EQ(status["active"], false);
    EXPECT_EQ(status["allies"], json::array());
    EXPECT_EQ(status["mode"], "");
    EXPECT_EQ(status["message"], "Looking for World of Warships...");
    EXPECT_EQ(status["replays_path_configured"], "/games/replays");
    EXPECT_EQ(status["watch_warning"], "warn");
    // Creation, update and reset make three publications.
    EXPECT_EQ(heard.full.size(), 3u);
}

TEST(BattleReader, ReplaySourceKeyHashesTheWholeFile) {
    testing::TempDir dir;
    // FNV-1a 64 of "a" is af63dc4c8601ec8c.
    EXPECT_EQ(replay_source_key(dir.write("a.wowsreplay", "a")), "af63dc4c8601ec8c");
    // An empty file mixes no byte into the hash, so the key is FNV-1a's 64-bit starting value.
    // Empty is a readable file with a key, unlike the two failures below.
    EXPECT_EQ(replay_source_key(dir.write("e.wowsreplay", "")), "cbf29ce484222325");
    // A missing file and a directory both give no key instead of an exception.
    EXPECT_FALSE(replay_source_key(dir.path() / "missing").has_value());
    EXPECT_FALSE(replay_source_key(dir.path()).has_value());
}

TEST(BattleReader, DemoBattleOnAndOff) {
    // The listener's callbacks are left empty, so publishing has to cope with having nobody to
    // call.
    auto reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    // Set by hand so that the check after switching off can see it cleared along with demo.
    reader->first_run_demo = true;
    json status = set_demo_battle(*reader, true);
    EXPECT_TRUE(reader->demo);
    EXPECT_EQ(status["allies"].size(), 12u);
    EXPECT_EQ(status["stats_mock"], true);
    status = set_demo_battle(*reader, false);
    EXPECT_FALSE(reader->demo);
    EXPECT_FALSE(reader->first_run_demo);
    EXPECT_EQ(status["active"], false);
    EXPECT_EQ(status["allies"], json::array());
}

}  // namespace
}  // namespace tidebell
