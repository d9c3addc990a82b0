// The patch self-test's checks and its overall rule: fail over warn over ok, the summary taken
// from the first failing (else warning) check, the chip texts following the overall state.
#include "monitor/patch_selftest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "monitor/arena_info.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/replay_files.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Ships the fixture database knows: a DD of tier 8 and a CA of tier 9.
constexpr std::int64_t kKnownDd = 4082054960, kKnownCa = 4082055120;

// The player's own ship is one the database knows, so the enemy's ship alone decides whether the
// replay holds an unknown one.
std::vector<testing::SyntheticPlayer> players(std::int64_t enemy_ship) {
    return {{.name = "Me",
             .vehicle_id = 1,
             .account_id = 501000001,
             .ship_id = kKnownDd,
             .relation = 0},
            {.name = "Foe",
             .vehicle_id = 2,
             .account_id = 501000002,
             .ship_id = enemy_ship,
             .relation = 2}};
}

TEST(PatchSelftest, ChecksDecideTheOverallStateSummaryAndChip) {
    testing::TempSettings settings;
    testing::TempDir folder;
    const ShipDb ships = testing::fixture_ship_db();
    // The same version as in the replays written below, so no case differs by game version.
    const GameVersion detected{13, 10, 0, 9129736};
    const auto replay = [&](const std::string& name, std::int64_t enemy_ship, const json& results) {
        testing::write_replay(
            folder.path(), name,
            testing::newer_replay("13,10,0,9129736", players(enemy_ship), results));
    };

    // Setup is a function so that its files are written when the case runs, not while the table is
    // built.
    struct Case {
        std::string name;
        std::function<PatchSelftestInput()> setup;
        std::string overall, summary, chip_label;
    };
    // The cases share one folder and depend on their order: each replay stays there for the cases
    // after it, and the newest file decides the outcome. Moving a case changes what the later ones
    // see.
    const std::vector<Case> cases = {
        {"no folder",
         [&] {
             return PatchSelftestInput{std::nullopt, ships, detected, false};
         },
         "fail", "No replays folder configured", "Patch check failed"},
        {"no replays",
         [&] {
             return PatchSelftestInput{folder.path(), ships, detected, false};
         },
         "warn", "No replays yet", "Update may be needed"},
        {"all well",
         [&] {
             replay("a.wowsreplay", kKnownCa,
                    testing::synthetic_results(485, players(kKnownCa), 0));
             return PatchSelftestInput{folder.path(), ships, detected, false};
         },
         "ok", "Ready for game 13.10", "Patch OK"},
        {"schema drift",
         [&] {
             // The folder is as the previous case left it; the last flag alone turns ok into a
             // warning.
             return PatchSelftestInput{folder.path(), ships, detected, true};
         },
         "warn", "Post-battle data of this game version has an unknown layout",
         "Update may be needed"},
        {"unknown ship",
         [&] {
             replay("b.wowsreplay", 12345, testing::synthetic_results(485, players(12345), 0));
             // File times are pushed ahead by one, two and three hours over the cases, so which
             // replay is newest does not rest on the file system's time resolution.
             fs::last_write_time(folder.path() / "b.wowsreplay",
                                 fs::file_time_type::clock::now() + std::chrono::hours(1));
             return PatchSelftestInput{folder.path(), ships, detected, false};
         },
         "warn", "1 ships of the newest replay are unknown", "Update may be needed"},
        {"no results",
         [&] {
             // The ships are known again, which leaves the missing results as the reason for the
             // warning.
             replay("c.wowsreplay", kKnownCa, nullptr);
             fs::last_write_time(folder.path() / "c.wowsreplay",
                                 fs::file_time_type::clock::now() + std::chrono::hours(2));
             return PatchSelftestInput{folder.path(), ships, detected, false};
         },
         "warn", "No post-battle results in c.wowsreplay", "Update may be needed"},
        {"broken newest replay",
         [&] {
             std::ofstream(folder.path() / "d.wowsreplay") << "broken";
             fs::last_write_time(folder.path() / "d.wowsreplay",
                                 fs::file_time_type::clock::now() + std::chrono::hours(3));
             // The flag that gave a warning earlier is set here as well, so this also shows a
             // failure taking the summary from a warning.
             return PatchSelftestInput{folder.path(), ships, detected, true};
         },
         "fail", "Could not read replay header", "Patch check failed"},
        {"empty ship database",
         [&] {
             // Two checks fail now, since the broken replay is still the newest. The summary keeps
             // the header's text, so that check comes before the ship database.
             return PatchSelftestInput{folder.path(), new_ship_db(), detected, false};
         },
         "fail", "Could not read replay header", "Patch check failed"},
    };
    for (const Case& c : cases) {
        // Setup runs first and writes its files; the check then reads the folder as it stands at
        // that moment.
        const json answer = run_patch_selftest(c.setup());
        EXPECT_EQ(answer["overall"], c.overall) << c.name;
        EXPECT_EQ(answer["summary"], c.summary) << c.name;
        EXPECT_EQ(answer["chip_label"], c.chip_label) << c.name;
        // The chip's state repeats the overall one, while its label is a text chosen from it.
        EXPECT_EQ(answer["chip_state"], c.overall) << c.name;
        EXPECT_EQ(answer["running"], false) << c.name;
        EXPECT_EQ(answer["done"], true) << c.name;
    }
    // With the broken file gone, c.wowsreplay is the newest and its header can be read, which the
    // version checks below need.
    fs::remove(folder.path() / "d.wowsreplay");
    const json empty_db = run_patch_selftest({folder.path(), new_ship_db(), std::nullopt, false});
    // Read from the check's own entry, because the summary above named a different failure.
    EXPECT_EQ(empty_db["ship_db"]["state"], "fail");
    // Without a detected version the newest replay's is shown.
    EXPECT_EQ(empty_db["game_version"], "13.10");
    EXPECT_EQ(empty_db["game_version_full"], "13.10.0.9129736");
}

}  // namespace
}  // namespace tidebell
