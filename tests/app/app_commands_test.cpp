#include "app/app_commands.hpp"

#include <gtest/gtest.h>

#include "commands/api_state.hpp"
#include "fake_services/fake_http_service.hpp"
#include "monitor/battle_reader.hpp"
#include "support/env_guard.hpp"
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

// The periodic update check, run at once in place of the background pool, against a fake
// statistics service.
struct PeriodicUpdateCheckTest : ::testing::Test {
    testing::TempSettings settings;
    testing::FakeHttpService service;
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [](BackgroundJob job) {
        job();
        return std::string();
    });
    AppCommands commands = program_app_commands(api);
    UpdateSlot slot = make_slot<UpdateManifest>();

    void SetUp() override { settings.env().set("BRINEDEX_API_URL", service.base_url()); }
    std::optional<std::string> check_with(int status, const std::string& body) {
        service.on("GET", "/api/monitor/version", testing::CannedResponse{status, body});
        EXPECT_EQ(commands.queue_update_check(slot), "");
        const auto held = slot->copy();
        return held ? std::optional<std::string>(held->version) : std::nullopt;
    }
};

TEST_F(PeriodicUpdateCheckTest, ANewerReleaseReplacesTheSlotAndNothingElseTouchesIt) {
    EXPECT_EQ(check_with(500, "{}"), std::nullopt);
    EXPECT_EQ(check_with(200, R"({"version":"1.8.26"})"), std::nullopt);
    EXPECT_EQ(check_with(200, R"({"version":"1.9.0"})"), "1.9.0");
    EXPECT_EQ(check_with(503, "{}"), "1.9.0");
    EXPECT_EQ(check_with(200, R"({"version":"1.8.26"})"), "1.9.0");
    EXPECT_EQ(check_with(200, R"({"version":"1.9.1"})"), "1.9.1");
}

}  // namespace
}  // namespace tidebell
