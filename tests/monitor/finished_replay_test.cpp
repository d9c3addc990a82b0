// The replay of an ended battle: the monitor reads it once it has settled and counts it in the
// personal records once; on a manual clock, a replay that grows, holds, gets its results late,
// or is still broken at the deadline.
#include "monitor/finished_replay.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "monitor/battle_monitor.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "players/records.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support/replay_files.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Reads the replays of ended battles on a manual clock, so that settling and deadlines need no
// real waiting. One test drives whole monitor ticks with a recorded replay; the Waiting tests go a
// level lower, pairing an index refresh with check_finished_replays on synthetic files. Both work
// in a temporary replays folder, and the personal records on disk show whether a battle was
// counted.
const fs::path kReplay1310 = fs::path(TIDEBELL_TEST_FIXTURES) / "replays" /
                             "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";

struct FinishedReplay : ::testing::Test {
    testing::TempSettings settings;
    testing::TempDir games;
    testing::ManualClock clock;
    // Built from games, so it must stay declared after it: members are initialized in declaration
    // order.
    fs::path replays = games.path() / "replays";

    FinishedReplay() { fs::create_directories(replays); }
    // Loads from disk at each call, so the checks see what was saved and not a copy in memory.
    PersonalRecords records() const { return load_personal_records(records_path()).records; }
};

TEST_F(FinishedReplay, TheMonitorCountsTheEndedBattlesReplayOnce) {
    settings.env().set("TIDEBELL_REPLAYS_PATH", replays.string());
    const ReplayHeaderRead header = read_replay_header_file(kReplay1310);
    ASSERT_TRUE(header.header);
    // The roster comes from the replay's own header, so the battle that ends and the replay that
    // appears later describe the same match. The temporary stream closes at the end of the
    // statement, before the first tick reads the file.
    std::ofstream(replays / "tempArenaInfo.json") << header.header->arena.dump();

    auto reader = new_battle_reader({});
    MonitorHooks hooks = default_monitor_hooks();
    hooks.now = clock.as_function();
    // The three folder searches find nothing, so a game installed on the machine cannot take part;
    // the folder comes from the variable set above.
    hooks.find_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.detect_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.running_game_dirs = [] { return std::vector<fs::path>(); };
    hooks.ships = testing::fixture_ship_db();
    // Jobs run inside the tick, so their effects are complete when monitor_tick returns and no
    // thread has to be joined.
    hooks.run_in_background = [](std::function<void()> job) { job(); };
    hooks.on_new_battle = nullptr;
    hooks.on_same_roster = nullptr;
    MonitorState state;
    state.ships_loaded = true;

    monitor_tick(*reader, state, hooks);
    ASSERT_EQ(status_snapshot(*reader)["active"], true);
    // The roster must first have been seen by a tick; its removal then ends the battle, and the
    // replay appears as the game's would.
    fs::remove(replays / "tempArenaInfo.json");
    fs::copy_file(kReplay1310, replays / kReplay1310.filename());
    // Six ticks of 3 seconds go past the moment the replay is read, so a second count would show
    // in the records below.
    for (int tick = 0; tick < 6; ++tick) {
        clock.advance(3s);
        monitor_tick(*reader, state, hooks);
    }
    EXPECT_TRUE(state.finished.pending.empty());
    const PersonalRecords counted = records();
    // Exactly one file name, despite the further ticks.
    EXPECT_EQ(counted.seen_files, std::vector<std::string>{kReplay1310.filename().string()});
    ASSERT_TRUE(counted.damage);
    EXPECT_EQ(counted.damage->value, 12617);

    // The History list answers from the index the ticks kept.
    const json list = list_replay_battles(*reader, 20);
    ASSERT_EQ(list["battles"].size(), 1u);
    EXPECT_EQ(list["battles"][0]["self_name"], "Cypky");
}

std::vector<testing::SyntheticPlayer> players() {
    return testing::one_against_one();
}

struct Waiting : FinishedReplay {
    ReplayHeaderIndex index;
    FinishedReplayWatch watch;
    ReplayReadContext context{testing::fixture_ship_db(), std::nullopt};

    Waiting() {
        // The last argument lies an hour before the file clock's present, so files written by
        // these tests are newer than the start of the battle.
        note_ended_battle(watch, "07.11.2024 15:26:02", clock.now(),
                          fs::file_time_type::clock::now() - 1h);
    }
    // The refresh has to come before the check, which looks in the index: a file written since the
    // last tick would otherwise go unnoticed for one more.
    std::vector<json> tick() {
        clock.advance(3s);
        refresh_replay_header_index(index, replays, context.ships);
        return check_finished_replays(watch, index, replays, clock.now(), context);
    }
    // Every write replaces the same file, so a replay can grow or gain its results under an
    // unchanged name.
    void write(const std::string& bytes) {
        std::ofstream(replays / "battle.wowsreplay", std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(Waiting, AReplayIsReadOnceItHoldsStillWithItsResults) {
    EXPECT_TRUE(tick().empty());  // no replay yet
    const std::string without =
        testing::replay_bytes(testing::newer_replay("13,10,0,1", players(), nullptr));
    write(without.substr(0, without.size() / 2));  // still being written
    EXPECT_TRUE(tick().empty());
    write(without);
    // Twelve seconds without a change are not enough: a complete stream without results keeps the
    // battle pending and writes no records.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tick().empty()) << i;  // held, but no results yet
    EXPECT_EQ(watch.pending.size(), 1u);
    EXPECT_FALSE(fs::exists(records_path()));

    write(testing::replay_bytes(testing::newer_replay(
        "13,10,0,1", players(), testing::synthetic_results(468, players(), 0))));
    // New contents start the settling again. Two ticks return nothing and the third returns the
    // battle, although the file was written only once.
    EXPECT_TRUE(tick().empty());
    EXPECT_TRUE(tick().empty());
    const std::vector<json> read = tick();
    ASSERT_EQ(read.size(), 1u);
    // The final 0 given to synthetic_results makes this a victory; the last test passes 1 and gets
    // a defeat.
    EXPECT_EQ(read[0]["outcome"], "Victory");
    EXPECT_TRUE(watch.pending.empty());
    ASSERT_TRUE(records().damage);
    EXPECT_EQ(records().damage->value, 50000);
}

TEST_F(Waiting, AtTheDeadlineABrokenReplayIsAnErrorAndWritesNothing) {
    // A replay cut in its stream, never completed.
    const std::string synthetic = testing::replay_bytes(testing::newer_replay(
        "13,10,0,1", players(), testing::synthetic_results(468, players(), 0)));
    write(synthetic.substr(0, synthetic.size() - 40));
    // Until the deadline a broken stream may still be a file being written, so 15 seconds of it
    // bring no error.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(tick().empty());
    // The next tick adds its own 3 seconds, which puts the check past the deadline and not exactly
    // on it.
    clock.advance(kFinishedReplayDeadline);
    const std::vector<json> read = tick();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["error"], "Replay data is truncated or corrupt (stream ends early)");
    // The error is returned once and the battle dropped, so later ticks do not retry it.
    EXPECT_TRUE(watch.pending.empty());
    EXPECT_FALSE(fs::exists(records_path()));
    EXPECT_FALSE(fs::exists(settings.file("cb_matchups.jsonl")));
    EXPECT_NE(testing::read_file(settings.file("crash.log")).find("stream ends early"),
              std::string::npos);
}

TEST_F(Waiting, AfterTheDeadlineTheNewestReplaySinceTheBattleBeganIsTaken) {
    testing::SyntheticReplay replay = testing::newer_replay(
        "13,10,0,1", players(), testing::synthetic_results(468, players(), 1));
    // Three seconds later than the noted 15:26:02, so the replay cannot be matched by its start
    // time before the deadline; afterwards its file time is enough.
    replay.arena["dateTime"] = "07.11.2024 15:26:05";  // the clocks disagree
    write(testing::replay_bytes(replay));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tick().empty());
    clock.advance(kFinishedReplayDeadline);
    const std::vector<json> read = tick();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["outcome"], "Defeat");
}

}  // namespace
}  // namespace tidebell
