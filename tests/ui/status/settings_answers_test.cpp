// The settings window's action answers against their producers: the statistics key save and the
// folder picker (cancelled, refused, taken, no dialog), run on a settings folder with the fake
// platform, read back into the window's records.
#include "ui/status/settings_answers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "commands/core_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"
#include "ui/status/folder_answer.hpp"

namespace tidebell::ui {
namespace settings_answers_test {

using nlohmann::json;

// The state has no replays folder to begin with, and its job runner drops every job; the picker
// and the key save are called directly.
struct SettingsAnswersDecoding : testing::SettingsFolderTest {
    std::shared_ptr<ApiState> api =
        api_state_new(new_battle_reader({}, std::make_shared<StatsProvider>()),
                      [](BackgroundJob) { return std::string(); });
    testing::TempDir dir;

    FolderPick pick() {
        const json answer = pick_folder(*api);
        const JsonRead<FolderPick> read = decode_folder_pick(answer);
        EXPECT_TRUE(read.ok()) << read.error << " in " << answer.dump();
        // The fallback sets both flags, a pair that neither spelled-out expectation below uses, so
        // a failed decode cannot pass for one of those answers.
        return read.value.value_or(FolderPick{true, true});
    }
};

TEST_F(SettingsAnswersDecoding, TheStatisticsKeySaveSaysWhetherAKeyIsInForce) {
    // The answer tells whether a key is set after the save. Text made only of spaces counts as no
    // key, so the second save reads back as false.
    EXPECT_EQ(decode_stats_key_answer(save_stats_api_key(" my-key ")).value, true);
    EXPECT_EQ(decode_stats_key_answer(save_stats_api_key("   ")).value, false);
    EXPECT_EQ(decode_stats_key_answer(json{{"configured", "yes"}}).error,
              "configured: invalid type: string \"yes\", expected a boolean");
    // Null is an error here, unlike for the ratings and outcomes decoders, which take it as no
    // answer yet.
    EXPECT_EQ(decode_stats_key_answer(json()).error, "invalid type: null, expected a map");
}

TEST_F(SettingsAnswersDecoding, TheFolderPickersAnswersReadAsRefusedOrWithoutADialog) {
    EXPECT_EQ(pick(), FolderPick{}) << "cancelled";
    // The temporary folder is still empty at this point, so the pick is refused.
    fake.shell.next_picked_folder = dir.path();
    EXPECT_EQ(pick(), (FolderPick{true, false})) << "not a game or replays folder";

    // The two files and the replays folder make G pass as a game folder; they must exist before
    // the pick, which checks the disk.
    dir.write("G/game_info.xml", "<game/>");
    dir.write("G/WorldOfWarships.exe", "MZ");
    std::filesystem::create_directories(dir.path() / "G" / "replays");
    fake.shell.next_picked_folder = dir.path() / "G";
    // A folder that was taken reads the same as a cancelled pick: neither flag is set, so this
    // record alone cannot tell the two apart.
    EXPECT_EQ(pick(), FolderPick{}) << "taken";

    fake.shell.folder_dialog = false;
    // The second flag says that no dialog could be shown, which is kept apart from a refused
    // folder.
    EXPECT_EQ(pick(), (FolderPick{false, true}));
    EXPECT_TRUE(no_folder_dialog(pick_folder(*api)));

    EXPECT_EQ(decode_folder_pick(json{{"no_folder_dialog", 1}}).error,
              "no_folder_dialog: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(decode_folder_pick(json("x")).error, "invalid type: string \"x\", expected a map");
    // This shortcut answers false for a wrong shape, where decode_folder_pick reports an error.
    EXPECT_FALSE(no_folder_dialog(json("x")));
}

}  // namespace settings_answers_test
}  // namespace tidebell::ui
