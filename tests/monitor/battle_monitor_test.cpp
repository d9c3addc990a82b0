// The monitor tick on a manual clock: finding the folder, a battle starting and ending, broken
// roster files, reset, demo and first-run ticks, warnings, a failing tick, the finished-replay
// upload that never holds up the tick, and the thread start that can be retried.
#include "monitor/battle_monitor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "monitor/monitor_fixtures.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/config.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support/panic_recorder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

struct MonitorTick : testing::SettingsFolderTest {
    testing::TempDir games;
    testing::EnvGuard env;
    testing::ManualClock clock;
    fs::path replays = games.path() / "replays";
    int searches = 0;
    int publishes = 0;
    std::vector<std::string> new_battles;
    int same_roster_ticks = 0;
    std::vector<std::function<void()>> background;
    std::vector<fs::path> running_clients;
    std::shared_ptr<BattleReader> reader;
    MonitorState state;
    MonitorHooks hooks;

    void SetUp() override {
        fs::create_directories(replays);
        env.set("TIDEBELL_REPLAYS_PATH", replays.string());
        reader = new_battle_reader({[this](const json&) { ++publishes; }, {}, {}},
                                   std::make_shared<StatsProvider>());
        hooks.now = clock.as_function();
        hooks.find_replays_dir = [this] {
            ++searches;
            return std::optional<fs::path>();
        };
        hooks.detect_replays_dir = [] { return std::optional<fs::path>(); };
        hooks.running_game_dirs = [this] { return running_clients; };
        hooks.game_replays_dirs = game_replays_dirs;
        hooks.ships = testing::fixture_ship_db();
        state.ships_loaded = true;  // the fixture database is already filled
        hooks.run_in_background = [this](std::function<void()> job) { background.push_back(job); };
        hooks.upload_finished_replay = [](const fs::path&) {};
        hooks.on_new_battle = [this](BattleReader&, const std::string& key) {
            new_battles.push_back(key);
        };
        hooks.on_same_roster = [this](BattleReader&, auto) { ++same_roster_ticks; };
        hooks.wg_auth_status = [] { return wg_auth_status_json(false); };
    }

    double tick() {
        clock.advance(4s);
        return monitor_tick(*reader, state, hooks);
    }
    json status() const { return status_snapshot(*reader); }
    fs::path arena() const { return replays / "tempArenaInfo.json"; }
    void write_arena(const std::string& text) const {
        std::ofstream(arena(), std::ios::binary) << text;
    }
    fs::path folder() const { return canonical_path(replays); }
};

TEST_F(MonitorTick, EmptyReplaysFolderThenBattleThenEnd) {
    write_config(R"({"clan_tag": " OWN "})");
    // An empty "replays" folder does not qualify yet; the full search runs at most every 30 s.
    EXPECT_EQ(tick(), 3.0);
    EXPECT_EQ(status()["replays_path_missing"], true);
    EXPECT_EQ(status()["source_connected"], false);
    EXPECT_EQ(status()["wg_auth"]["signed_in"], false);
    running_clients = {games.path() / "game"};  // a client runs, its folder still unknown
    tick();
    EXPECT_EQ(status()["source_connected"], true);
    running_clients.clear();
    EXPECT_EQ(status()["message"],
              "Replays folder not found — choose your World of Warships folder");
    EXPECT_EQ(tick(), 3.0);
    EXPECT_EQ(searches, 1);
    clock.advance(30s);
    tick();
    EXPECT_EQ(searches, 2);

    write_arena(testing::arena_fixture_text());
    EXPECT_EQ(tick(), 4.0);
    json s = status();
    EXPECT_EQ(s["active"], true);
    EXPECT_EQ(s["replays_path_missing"], false);
    EXPECT_EQ(s["replays_path_configured"], folder().string());
    EXPECT_EQ(s["allies"].size(), 12u);
    EXPECT_EQ(s["enemies"].size(), 12u);
    EXPECT_EQ(s["map_name"], "Solomon Islands");
    EXPECT_EQ(s["mode"], "Random Battle");
    EXPECT_EQ(s["message"], "Random Battle in progress");
    EXPECT_EQ(s["source_connected"], true);
    EXPECT_EQ(s["stats_configured"], true);
    EXPECT_EQ(s["self_name"], "HenryQuan");
    EXPECT_EQ(s["self_clan_tag"], "OWN");
    ASSERT_EQ(new_battles.size(), 1u);
    EXPECT_EQ(new_battles[0], arena_battle_key(testing::arena_fixture()));
    EXPECT_EQ(detected_game_version(), (GameVersion{12, 3, 1, 6965290}));
    EXPECT_EQ(load_config()["last_seen_game_version"], "12.3.1.6965290");

    EXPECT_EQ(tick(), 4.0);  // unchanged file: the preload goes on, nothing is re-read
    EXPECT_EQ(same_roster_ticks, 1);
    EXPECT_EQ(new_battles.size(), 1u);

    fs::remove(arena());
    EXPECT_EQ(tick(), 3.0);
    s = status();
    EXPECT_EQ(s["active"], false);
    EXPECT_EQ(s["ended"], true);
    EXPECT_EQ(s["roster_enriching"], false);
    EXPECT_EQ(s["allies"].size(), 12u);
    EXPECT_EQ(s["message"], "Battle ended — last roster. Watching " + folder().string());
    EXPECT_EQ(select_status_snapshot(*reader, false)["enemies"].size(), 12u);
}

TEST_F(MonitorTick, FinishedReplayUploadNeverHoldsUpTheTick) {
    write_arena("{}");
    tick();
    fs::remove(arena());
    int uploads = 0;
    hooks.upload_finished_replay = [&](const fs::path& dir) {
        EXPECT_EQ(dir, folder());
        ++uploads;
    };
    // The upload is queued, not run: the tick returns while it is still pending.
    EXPECT_EQ(tick(), 3.0);
    EXPECT_EQ(tick(), 3.0);
    ASSERT_EQ(background.size(), 1u);  // never two at a time
    EXPECT_EQ(uploads, 0);
    background[0]();
    EXPECT_EQ(uploads, 1);
    tick();
    EXPECT_EQ(background.size(), 2u);  // the next one once the first has finished
}

// A roster of `vehicles` human players (a real battle has at most 64 vehicles).
std::string crowded_roster(int vehicles) {
    json arena = testing::arena_fixture();
    json list = json::array();
    for (int i = 0; i < vehicles; ++i)
        list.push_back({{"name", "p" + std::to_string(i)},
                        {"id", 600000000 + i},
                        {"shipId", 4290689008},
                        {"relation", i % 2 + 1}});
    arena["vehicles"] = list;
    return arena.dump();
}

TEST_F(MonitorTick, UnreadableRosterShowsLoadingThenWhyAndLogsOnce) {
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty", "", "not complete JSON"},
        {"cut off", R"({"vehicles": [{"name": "a")", "not complete JSON"},
        {"array", "[]", "not a battle roster"},
        {"crowded", crowded_roster(65), "not a battle roster"},
        {"too large", std::string(kMaxArenaFileBytes + 1, ' '), "larger than 4 MiB"},
        {"deep", std::string(600, '[') + std::string(600, ']'), "nested too deep"},
    };
    for (const auto& c : cases) {
        fs::remove(settings.file("crash.log"));
        write_arena(c.content);
        // While the game may still be writing, the status says the roster is being read.
        for (unsigned i = 1; i < kUnreadableRosterTicks; ++i) {
            EXPECT_EQ(tick(), 3.0) << c.name;
            const json s = status();
            EXPECT_EQ(s["loading"], true) << c.name;
            EXPECT_EQ(s["active"], false) << c.name;
            EXPECT_EQ(s["message"], "Reading the battle roster…") << c.name;
        }
        // The same file, unchanged, still unreadable: the status says why.
        tick();
        EXPECT_EQ(status()["message"], "The battle roster can't be read: " + std::string(c.reason))
            << c.name;
        const std::string log = crash_log();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
        EXPECT_NE(log.find("tempArenaInfo.json"), std::string::npos) << c.name;
    }
    // A file that changes starts the count again: it is being written.
    write_arena("{");
    tick();
    EXPECT_EQ(status()["message"], "Reading the battle roster…");

    write_arena(crowded_roster(64));  // as many vehicles as a battle can have
    tick();
    EXPECT_EQ(status()["active"], true);
    write_arena(testing::arena_fixture_text());
    tick();
    EXPECT_EQ(status()["active"], true);
    EXPECT_EQ(status()["loading"], false);
    EXPECT_EQ(status()["allies"].size(), 12u);
}

TEST_F(MonitorTick, RosterBeingWrittenAfterABattleIsReadNotShownAsTheEnd) {
    write_arena(testing::arena_fixture_text());
    tick();
    fs::remove(arena());
    tick();
    ASSERT_EQ(status()["ended"], true);

    // The next battle's file, half written: both the Battle tab and the status bar say the
    // roster is being read, not that the last battle ended.
    const std::string next = testing::arena_fixture_text();
    write_arena(next.substr(0, next.size() / 2));
    tick();
    json s = status();
    EXPECT_EQ(s["ended"], false);
    EXPECT_EQ(s["active"], false);
    EXPECT_EQ(s["loading"], true);
    EXPECT_EQ(s["message"], "Reading the battle roster…");
    EXPECT_EQ(select_status_snapshot(*reader, false)["loading"], true);

    write_arena(next);  // whole now
    tick();
    s = status();
    EXPECT_EQ(s["active"], true);
    EXPECT_EQ(s["loading"], false);
    EXPECT_EQ(s["message"], "Random Battle in progress");
    EXPECT_EQ(new_battles.size(), 2u);

    // The same battle's file rewritten, half and then whole: its statistics stay, and the
    // status returns to the battle once the file is whole.
    write_arena(next.substr(0, 10));
    tick();
    EXPECT_EQ(status()["active"], true);
    EXPECT_EQ(status()["message"], "Reading the battle roster…");
    write_arena(next + " ");
    tick();
    s = status();
    EXPECT_EQ(s["loading"], false);
    EXPECT_EQ(s["message"], "Random Battle in progress");
    EXPECT_EQ(new_battles.size(), 2u);
}

TEST_F(MonitorTick, FolderFromTheSettingsIsConfiguredOnlyWhenChosenByHand) {
    env.unset("TIDEBELL_REPLAYS_PATH");
    write_arena("{}");  // the folder qualifies
    for (const bool manual : {true, false}) {
        write_config(
            json{{"replays_path", replays.string()}, {"replays_path_manual", manual}}.dump());
        reader = new_battle_reader({}, std::make_shared<StatsProvider>());
        state = MonitorState{.ships_loaded = true};
        tick();
        EXPECT_EQ(status()["replays_path_missing"], false) << manual;
        EXPECT_EQ(status()["replays_path_configured"], manual ? folder().string() : "") << manual;
        EXPECT_EQ(watched_replays_dir(*reader), folder()) << manual;
    }
}

TEST_F(MonitorTick, VanishedFolderIsDroppedAndEndsItsBattle) {
    write_arena(testing::arena_fixture_text());
    tick();
    ASSERT_EQ(watched_replays_dir(*reader), folder());
    fs::remove_all(replays);
    EXPECT_EQ(tick(), 3.0);
    EXPECT_EQ(watched_replays_dir(*reader), fs::path());
    const json s = status();
    EXPECT_EQ(s["replays_path_missing"], true);
    EXPECT_EQ(s["replays_path_configured"], "");
    EXPECT_EQ(s["message"], "Replays folder not found — choose your World of Warships folder");
    EXPECT_EQ(s["active"], false);  // the roster file went with the folder
    EXPECT_EQ(s["ended"], true);
    EXPECT_EQ(s["allies"].size(), 12u);
}

TEST_F(MonitorTick, LastSeenGameVersionReadsDotsOrCommas) {
    if (detected_game_version())
        GTEST_SKIP() << "a roster read earlier in this process answers before the setting";
    EXPECT_FALSE(load_last_seen_game_version().has_value());
    using Three = std::array<std::uint32_t, 3>;
    for (const char* text : {"12.3.1.6965290", "12,3,1,6965290"}) {
        write_config(json{{"last_seen_game_version", text}}.dump());
        EXPECT_EQ(load_last_seen_game_version(), (Three{12, 3, 1})) << text;
    }
    write_config(R"({"last_seen_game_version": "12.3"})");
    EXPECT_FALSE(load_last_seen_game_version().has_value());
}

TEST_F(MonitorTick, ResetReadsTheRosterAfresh) {
    write_arena(testing::arena_fixture_text());
    tick();
    battle_state_reset(*reader);
    EXPECT_EQ(status()["active"], false);
    tick();
    EXPECT_EQ(status()["active"], true);
    EXPECT_EQ(new_battles.size(), 2u);
}

TEST_F(MonitorTick, DemoTicksPublishNothingAndFirstRunEndsWithTheRealBattle) {
    reader->demo = true;
    const int before = publishes;
    EXPECT_EQ(tick(), 4.0);
    EXPECT_EQ(publishes, before);

    reader->first_run_demo = true;
    EXPECT_EQ(tick(), 4.0);
    EXPECT_TRUE(reader->demo);
    EXPECT_EQ(publishes, before);  // no folder yet: the demo stays as it was
    write_arena(testing::arena_fixture_text());
    EXPECT_EQ(tick(), 4.0);
    EXPECT_FALSE(reader->demo);
    EXPECT_FALSE(reader->first_run_demo);
    EXPECT_EQ(load_config()["first_run_done"], true);
    EXPECT_EQ(status()["active"], true);  // the same tick goes on with the real battle
}

TEST_F(MonitorTick, LeavingTheDemoForgetsItsConnectionUntilTheNextLook) {
    tick();
    set_demo_battle(*reader, true);
    EXPECT_EQ(status()["source_connected"], true);
    // No game runs: off at once, not only after the monitor's next tick.
    EXPECT_EQ(set_demo_battle(*reader, false)["source_connected"], false);
    tick();
    EXPECT_EQ(status()["source_connected"], false);

    // A game that does run is connected again by the next tick.
    set_demo_battle(*reader, true);
    set_demo_battle(*reader, false);
    running_clients = {games.path() / "game"};
    tick();
    EXPECT_EQ(status()["source_connected"], true);
}

TEST_F(MonitorTick, StartingTheThreadLeavesADemoBattleAlone) {
    set_demo_battle(*reader, true);
    reader->first_run_demo = true;
    const int before = publishes;
    hooks.spawn = [](std::string, std::function<void()>) -> ThreadStart { return true; };
    spawn_monitor_thread(reader, hooks);  // no replays folder is known yet
    EXPECT_EQ(publishes, before);
    EXPECT_EQ(status()["active"], true);
    EXPECT_EQ(status()["ended"], false);
    EXPECT_EQ(status()["message"], "Random Battle in progress · demo data");
}

TEST_F(MonitorTick, WarningsFromRunningClientsEvery30Seconds) {
    write_arena("{}");
    // A running client's game folder, as its preferences and engine settings say.
    const fs::path game = games.path() / "game";
    const auto write = [&](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    };
    const fs::path engine_config = game / "bin" / "6965290" / "res" / "engine_config.xml";
    running_clients = {game};
    write(game / "preferences.xml", "<isReplayEnabled>false</isReplayEnabled>");
    tick();
    EXPECT_EQ(status()["watch_warning"],
              "Replays are turned off in the game's settings — turn them on so battles can be "
              "detected.");
    write(game / "preferences.xml", "<isReplayEnabled>true</isReplayEnabled>");
    tick();  // not checked again before 30 s
    EXPECT_NE(status()["watch_warning"], "");
    clock.advance(30s);
    tick();
    EXPECT_EQ(status()["watch_warning"], "The running game saves replays to " +
                                             (game / "replays").string() +
                                             ", not to the watched folder.");
    write(engine_config, "<replays><dirPath>" + replays.string() + "</dirPath></replays>");
    clock.advance(30s);
    tick();
    EXPECT_EQ(status()["watch_warning"], "");
}

TEST_F(MonitorTick, FailingTickIsLoggedAndSurvived) {
    testing::PanicRecorder panics;
    hooks.now = []() -> std::chrono::steady_clock::time_point {
        throw std::runtime_error("clock broke");
    };
    EXPECT_EQ(guarded_monitor_tick(*reader, state, hooks), 3.0);
    EXPECT_EQ(panics.facts().size(), 1u);
    EXPECT_NE(crash_log().find("monitor tick panicked; continuing"), std::string::npos);
}

TEST_F(MonitorTick, ThreadThatCannotStartIsLoggedAndRetried) {
    int starts = 0;
    bool fail = true;
    hooks.spawn = [&](std::string name, std::function<void()>) -> ThreadStart {
        EXPECT_EQ(name, "battle-reader");
        ++starts;
        if (fail) return {false, "no threads left"};
        return true;
    };
    spawn_monitor_thread(reader, hooks);
    EXPECT_FALSE(reader->started);
    EXPECT_NE(crash_log().find("monitor thread could not be started: no threads left"),
              std::string::npos);
    fail = false;
    spawn_monitor_thread(reader, hooks);
    spawn_monitor_thread(reader, hooks);
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(reader->started);
}

}  // namespace
}  // namespace tidebell
