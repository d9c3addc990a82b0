// The wait between monitor ticks: on the roster file's watch of the watched folder, bounded by
// the tick's own delay, made again for a new folder or a lost watch, and a plain sleep where no
// watch can be made. The platform's fake watcher answers every wait at once.
#include "monitor/roster_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/files.hpp"
#include "monitor/battle_monitor.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The settings folder's fixture installs the fake platform (`fake`).
struct RosterWait : testing::SettingsFolderTest {
    std::vector<double> sleeps;
    std::function<void(double)> sleep = [this](double secs) { sleeps.push_back(secs); };
    RosterWatch watch;
    testing::TempDir dir;
    fs::path a = dir.path() / "a";
    fs::path b = dir.path() / "b";

    std::vector<std::chrono::milliseconds> waits(const fs::path& folder) {
        return fake.file_watcher.queues.at(folder)->waits;
    }
};

TEST_F(RosterWait, WatchFollowsTheFolderAndKeepsTheTicksPeriod) {
    fake.file_watcher.available = true;
    // A new watch ends the wait at once, so that a roster written before it is not missed.
    EXPECT_TRUE(wait_for_next_tick(watch, a, 3.0, platform_roster_watch, sleep));
    EXPECT_EQ(fake.file_watcher.watched, std::vector<fs::path>{a});
    // Then the wait lasts the tick's delay unless the roster file changes.
    EXPECT_FALSE(wait_for_next_tick(watch, a, 3.0, platform_roster_watch, sleep));
    fake.file_watcher.change(a);
    EXPECT_TRUE(wait_for_next_tick(watch, a, 4.0, platform_roster_watch, sleep));
    EXPECT_EQ(waits(a), (std::vector<std::chrono::milliseconds>{3000ms, 4000ms}));

    // Another folder gets its own watch; a lost one is made again after one plain sleep.
    EXPECT_TRUE(wait_for_next_tick(watch, b, 3.0, platform_roster_watch, sleep));
    fake.file_watcher.lose(b);
    EXPECT_TRUE(wait_for_next_tick(watch, b, 3.0, platform_roster_watch, sleep));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_FALSE(wait_for_next_tick(watch, b, 3.0, platform_roster_watch, sleep));
    EXPECT_EQ(sleeps, std::vector<double>{3.0});
    EXPECT_TRUE(wait_for_next_tick(watch, b, 3.0, platform_roster_watch, sleep));
    EXPECT_EQ(fake.file_watcher.watched, (std::vector<fs::path>{a, b, b}));
}

TEST_F(RosterWait, WithoutAWatchTheMonitorSleepsAndSaysSoOnce) {
    // No folder known yet: nothing to watch.
    EXPECT_FALSE(wait_for_next_tick(watch, {}, 3.0, platform_roster_watch, sleep));
    // A folder that cannot be watched (the fake refuses, as a full watch table would).
    EXPECT_FALSE(wait_for_next_tick(watch, a, 3.0, platform_roster_watch, sleep));
    EXPECT_FALSE(wait_for_next_tick(watch, a, 4.0, platform_roster_watch, sleep));
    EXPECT_EQ(sleeps, (std::vector<double>{3.0, 3.0, 4.0}));
    const std::string log = crash_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("cannot watch " + a.string()), std::string::npos) << log;
    // No watcher at all: the same sleep.
    platform::Platform none = fake.view();
    none.file_watcher = nullptr;
    platform::ScopedPlatform without(none);
    EXPECT_FALSE(wait_for_next_tick(watch, b, 3.0, platform_roster_watch, sleep));
    EXPECT_EQ(sleeps.size(), 4u);
}

// The thread's turns, as the monitor thread runs them with the program's hooks.
TEST_F(RosterWait, TurnsWaitOnTheWatchedFolderForTheTicksDelay) {
    testing::EnvGuard env;
    testing::ManualClock clock;
    const fs::path replays = dir.path() / "game" / "replays";
    dir.write("game/replays/20261227_old.wowsreplay", "");  // the folder qualifies
    env.set("TIDEBELL_REPLAYS_PATH", replays.string());
    fake.file_watcher.available = true;
    auto reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    MonitorHooks hooks = default_monitor_hooks();
    hooks.now = clock.as_function();
    hooks.sleep = sleep;
    hooks.find_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.detect_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.running_game_dirs = [] { return std::vector<fs::path>(); };
    hooks.ships = testing::fixture_ship_db();
    hooks.upload_finished_replay = {};
    hooks.on_new_battle = {};
    hooks.on_same_roster = {};
    MonitorState state;
    state.ships_loaded = true;

    monitor_thread_turn(*reader, state, watch, hooks);  // finds the folder, makes its watch
    const fs::path watched = canonical_path(replays);
    ASSERT_EQ(fake.file_watcher.watched, std::vector<fs::path>{watched});
    monitor_thread_turn(*reader, state, watch, hooks);  // idle: waits 3 s
    std::ofstream(replays / "tempArenaInfo.json") << testing::arena_fixture_text();
    fake.file_watcher.change(watched);
    monitor_thread_turn(*reader, state, watch, hooks);  // the battle: waits 4 s, woken at once
    EXPECT_EQ(status_snapshot(*reader)["active"], true);
    EXPECT_EQ(waits(watched), (std::vector<std::chrono::milliseconds>{3000ms, 4000ms}));
    EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace tidebell
