#include "app/app_commands.hpp"

#include <gtest/gtest.h>

#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

struct ProgramCommandsTest : testing::SettingsFolderTest {
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    std::shared_ptr<ApiState> api =
        api_state_new(reader, [](BackgroundJob) { return std::string("no workers in this test"); });
    AppCommands commands = program_app_commands(api);
};

TEST_F(ProgramCommandsTest, ToastsAndTheReportLinkGoThroughTheSharedState) {
    commands.push_toast(ToastKind::Success, "Saved", kToastLifetime, std::nullopt);
    ASSERT_EQ(current_toasts(api->toasts).size(), 1u);
    EXPECT_EQ(commands.current_toasts()[0].text, "Saved");
    commands.dismiss_toast("Saved");
    EXPECT_TRUE(commands.current_toasts().empty());

    api->pending_share_link = "https://example.test/r/1";
    EXPECT_EQ(commands.take_report_link(), "https://example.test/r/1");
    EXPECT_FALSE(commands.take_report_link().has_value());

    EXPECT_FALSE(commands.demo_mode());
    reader->demo = true;
    EXPECT_TRUE(commands.demo_mode());
    // Linux has no tray: no icon, and the window runs without one.
    EXPECT_EQ(commands.create_tray([](const TrayRequest&) {}), nullptr);
    // Features of later work stay empty, so the window skips them.
    EXPECT_FALSE(commands.simulate_stats || commands.get_clan_dashboard);
    EXPECT_TRUE(commands.queue_update_check && commands.queue_manual_update_check &&
                commands.queue_release_notes);
}

TEST_F(ProgramCommandsTest, SettingsTheWindowReadsAndWrites) {
    write_config(R"({"share_prompt_done": "yes", "battle_view": " table ",
                     "battle_columns": ["xp", 3], "cb_region": "US",
                     "last_seen_version": " 1.8.25 "})");
    EXPECT_FALSE(commands.share_prompt_done());  // only the boolean true counts
    const StartSettings settings = commands.read_start_settings();
    EXPECT_EQ(settings.battle_view, "table");
    EXPECT_EQ(settings.battle_rating_metric, "pr");
    EXPECT_EQ(settings.battle_columns, std::vector<std::string>{"xp"});
    EXPECT_EQ(settings.cb_region, "US");
    EXPECT_FALSE(settings.cb_view.has_value());
    EXPECT_EQ(settings.last_seen_version, "1.8.25");
    EXPECT_TRUE(settings.share_battle_data);  // the user chose settings of their own

    commands.set_share_prompt_done();
    commands.set_last_seen_version("1.8.26");
    EXPECT_TRUE(commands.share_prompt_done());
    EXPECT_EQ(commands.read_start_settings().last_seen_version, "1.8.26");
}

}  // namespace
}  // namespace tidebell
