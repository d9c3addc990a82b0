// The monitor from an empty replays folder to a finished battle, with the program's own
// statistics provider asking the fake statistics service on 127.0.0.1: the roster is published
// within one tick, the humans' statistics follow, and removing the roster ends the battle.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/files.hpp"
#include "monitor/battle_monitor.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "monitor/stats_enrichment.hpp"
#include "support/env_guard.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/joining_starter.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Takes the monitor through a battle's life, from an empty folder to the removal of the roster
// file, against a fake statistics service. Ticks run on the test's thread and background jobs run
// inside them, while statistics start on threads that must be joined before their results are
// read. The published statuses are kept in order, so the first active one can be told apart from
// the enriched state read at the end.
struct MonitorEndToEnd : testing::FakeStatsTest {
    testing::EnvGuard env;
    testing::TempDir games;
    testing::ManualClock clock;
    testing::JoiningStarter threads;
};

TEST_F(MonitorEndToEnd, RosterStatisticsAndEndOfBattle) {
    const fs::path replays = games.path() / "replays";
    fs::create_directories(replays);
    env.set("TIDEBELL_REPLAYS_PATH", replays.string());
    // No provider is handed to the reader below, so this variable is what directs its statistics
    // requests to the fake service.
    env.set("BRINEDEX_API_URL", fake.base_url());

    std::vector<json> statuses;
    // Only the full form is kept. The callback refers to statuses, which is therefore declared
    // before the reader and outlives it.
    auto reader = new_battle_reader({[&](const json& s) { statuses.push_back(s); }, {}, {}});
    MonitorHooks hooks = default_monitor_hooks();
    hooks.now = clock.as_function();
    hooks.find_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.detect_replays_dir = [] { return std::optional<fs::path>(); };
    hooks.running_game_dirs = [] { return std::vector<fs::path>(); };
    hooks.ships = testing::fixture_ship_db();
    hooks.run_in_background = [](std::function<void()> job) { job(); };
    hooks.on_new_battle = [&](BattleReader& r, const std::string& key) {
        // Passing a shared owner instead of a plain reference keeps the reader alive for as long
        // as a statistics thread uses it.
        start_battle_stats(r.shared_from_this(), key, threads.starter());
    };
    MonitorState state;
    state.ships_loaded = true;

    monitor_tick(*reader, state, hooks);
    EXPECT_EQ(status_snapshot(*reader)["replays_path_missing"], true);

    fs::copy_file(testing::kMonitorFixtures / "arena" / "tempArenaInfo.json",
                  replays / "tempArenaInfo.json");
    clock.advance(4s);
    // The returned 4.0 matches the 4 seconds by which the clock is moved between ticks.
    EXPECT_EQ(monitor_tick(*reader, state, hooks), 4.0);
    // Joined before statuses is read: the enrichment publishes through the listener, so a running
    // thread could append to the vector during the loop below.
    threads.join_all();

    // The first published roster: both teams with ship names, map and mode, still enriching.
    const json* first = nullptr;
    // The pointer refers to an element of statuses, so it must not be used after the next tick,
    // whose publication may reallocate the vector.
    for (const json& s : statuses)
        if (s["active"] == true) {
            first = &s;
            break;
        }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["allies"].size(), 12u);
    EXPECT_EQ((*first)["enemies"].size(), 12u);
    EXPECT_EQ((*first)["map_name"], "Solomon Islands");
    EXPECT_EQ((*first)["mode"], "Random Battle");
    EXPECT_EQ((*first)["roster_enriching"], true);
    // Searching backwards from position 0 can match only at the start, so npos means the name does
    // not begin with the "Ship #" placeholder.
    for (const json& row : (*first)["allies"])
        EXPECT_EQ(row["ship_name"].get<std::string>().rfind("Ship #", 0), std::string::npos);

    std::set<std::int64_t> asked;
    std::string seen;
    for (const auto& request : fake.http().requests()) {
        // Requests are recorded before the filter below, so a failure prints all traffic and not
        // just the player lookups.
        seen += request.method + " " + request.path + " " + request.body + "\n";
        if (request.method != "POST" || request.path != "/api/players") continue;
        const json body = json::parse(request.body);
        for (const json& player : body.at("players"))
            asked.insert(player.at("account_id").get<std::int64_t>());
    }
    SCOPED_TRACE(seen);
    namespace w = testing::fake_world;
    // Exact equality shows two things: the four humans were asked for, and none of the other 20
    // rows was. The set hides repeated requests for one account.
    EXPECT_EQ(asked, (std::set<std::int64_t>{w::kCrazyWanna, w::kSamuelLau, w::kHenryQuan,
                                             w::kAaakkkiii}));

    json status = status_snapshot(*reader);
    EXPECT_EQ(status["roster_enriching"], false);
    int with_stats = 0;
    for (const char* team : {"allies", "enemies"})
        for (const json& row : status[team])
            with_stats += row["stats"].is_object();
    EXPECT_EQ(with_stats, 4);

    fs::remove(replays / "tempArenaInfo.json");
    // The clock moves on before the tick that must notice the missing roster file.
    clock.advance(4s);
    monitor_tick(*reader, state, hooks);
    status = status_snapshot(*reader);
    EXPECT_EQ(status["ended"], true);
    EXPECT_EQ(status["active"], false);
    // The message shows the resolved folder, so the expected text is resolved too; a temporary
    // path behind a symbolic link would differ otherwise.
    EXPECT_EQ(status["message"],
              "Battle ended — last roster. Watching " + canonical_path(replays).string());
}

}  // namespace
}  // namespace tidebell
