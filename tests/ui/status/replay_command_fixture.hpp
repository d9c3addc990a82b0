// The report commands of the History tab run for real on the two fixture replays, with their
// background jobs run by hand, beside the producer's own records of the same replays: the roster
// read from the header, the results read from the replay, the statistics the provider gives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/replay_lookups.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_results.hpp"
#include "stats/stats_provider.hpp"
#include "support/env_guard.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::testing {

inline const std::string kNewerReplay = "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";
inline const std::string kOlderReplay = "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay";

// Gives every asked account the same statistics, its id as the number of battles.
struct EveryAccountRated : StatsProvider {
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        PlayerStatsMap answer;
        for (const PlayerQuery& query : queries) {
            PlayerStats stats;
            stats.pr = 1234.5;
            stats.account_pr = 1100.0;
            stats.ship_wr = 55.5;
            stats.account_wr = 51.25;
            stats.battles = query.account_id % 100000;
            stats.ship_battles = 42;
            stats.avg_damage = 61000.0;
            answer[query.account_id] = stats;
        }
        return answer;
    }
};

struct ReplayCommandTest : SettingsFolderTest {
    std::shared_ptr<EveryAccountRated> provider = std::make_shared<EveryAccountRated>();
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, provider);
    std::vector<BackgroundJob> queued;
    std::shared_ptr<ApiState> api = api_state_new(reader, [this](BackgroundJob job) {
        queued.push_back(std::move(job));
        return std::string();
    });
    TempDir replays;
    ShipDb ships = fixture_ship_db();

    ReplayCommandTest() {
        namespace fs = std::filesystem;
        const fs::path fixtures(TIDEBELL_TEST_FIXTURES);
        fs::create_directories(settings.dir());
        fs::copy_file(fixtures / "ship_db" / "ships.v4.json", settings.file("ships.v4.json"));
        for (const std::string& name : {kNewerReplay, kOlderReplay})
            fs::copy_file(fixtures / "replays" / name, replays.path() / name);
        std::lock_guard guard(reader->lock);
        reader->replays_dir = replays.path();
    }

    void run_jobs() {
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }

    // The header's battle of a fixture replay, as the producer reads it.
    BattleData header_battle(const std::string& name) const {
        ReplayFileRead read = read_replay_file(replays.path() / name);
        EXPECT_TRUE(read.file) << read.error;
        return parse_arena_info(read.file->header.arena, ships);
    }

    // The per-player results of a fixture replay of the newer layout.
    std::vector<PlayerBattleResult> results_of(const std::string& name) const {
        ReplayFileRead read = read_replay_file(replays.path() / name);
        ReplayResultsRead packet = replay_results_packet(*read.file);
        EXPECT_TRUE(packet.results);
        return read_battle_results(*packet.results).players;
    }
};

}  // namespace tidebell::testing
