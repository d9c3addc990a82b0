#include "app/app_commands.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/api_state.hpp"
#include "fake_services/fake_http_service.hpp"
#include "monitor/battle_reader.hpp"
#include "support/env_guard.hpp"
#include "support/session_bus.hpp"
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
    commands.shell.push_toast(ToastKind::Success, "Saved", kToastLifetime, std::nullopt);
    ASSERT_EQ(current_toasts(api->toasts).size(), 1u);
    EXPECT_EQ(commands.shell.current_toasts()[0].text, "Saved");
    commands.shell.dismiss_toast("Saved");
    EXPECT_TRUE(commands.shell.current_toasts().empty());

    api->pending_share_link = "https://example.test/r/1";
    EXPECT_EQ(commands.history.take_report_link(), "https://example.test/r/1");
    EXPECT_FALSE(commands.history.take_report_link().has_value());

    EXPECT_FALSE(commands.shell.demo_mode());
    reader->demo = true;
    EXPECT_TRUE(commands.shell.demo_mode());
    // The fake platform has no tray: no icon, and the window runs without one.
    EXPECT_EQ(commands.shell.create_tray([](const TrayRequest&) {}), nullptr);
    EXPECT_TRUE(commands.update.queue_update_check && commands.update.queue_manual_update_check &&
                commands.update.queue_release_notes);
}

// The program's tray on a session bus with a StatusNotifier host: a click on each menu item, sent
// over the bus as a host sends it, reaches the window's queue and raises the window.
TEST_F(ProgramCommandsTest, TrayMenuChoicesOverTheBusReachTheWindow) {
    testing::PrivateSessionBus bus;
    ASSERT_EQ(bus.error(), "");
    testing::TestStatusNotifierWatcher watcher(bus.address());
    ASSERT_EQ(watcher.error(), "");
    platform::Platform with_tray = fake.view();
    with_tray.tray = platform::linux_platform().tray;
    platform::ScopedPlatform use_tray(with_tray);

    take_tray_events();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TrayRequest> raised;
    std::shared_ptr<void> tray = commands.shell.create_tray([&](const TrayRequest& request) {
        std::lock_guard guard(lock);
        raised.push_back(request);
        changed.notify_all();
    });
    ASSERT_NE(tray, nullptr) << crash_log();
    ASSERT_TRUE(watcher.wait_for_items(1, std::chrono::seconds(5)));
    const auto item = watcher.items().at(0);
    testing::BusClient client(bus.address());
    const auto menu =
        client.text_property(item.sender, item.argument, "org.kde.StatusNotifierItem", "Menu");
    ASSERT_TRUE(menu.has_value()) << client.error();
    const std::vector<testing::BusMenuEntry> entries = client.menu_layout(item.sender, *menu);
    std::vector<std::string> labels;
    for (const auto& entry : entries)
        labels.push_back(entry.type == "separator" ? "---" : entry.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open Tidebell Agent", "---", "Check for updates",
                                                "---", "Quit"}));
    ASSERT_EQ(entries.size(), 5u);
    for (int index : {0, 2, 4})
        ASSERT_TRUE(client.click_menu_entry(item.sender, *menu, entries[index].id));
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return raised.size() >= 3; });
        EXPECT_EQ(raised, (std::vector<TrayRequest>{{TrayEvent::Open, true},
                                                    {TrayEvent::CheckForUpdates, true},
                                                    {TrayEvent::Quit, true}}));
    }
    EXPECT_EQ(
        take_tray_events(),
        (std::vector<TrayEvent>{TrayEvent::Open, TrayEvent::CheckForUpdates, TrayEvent::Quit}));
    EXPECT_NE(crash_log().find("tray icon shown through the StatusNotifier host"),
              std::string::npos);
}

TEST_F(ProgramCommandsTest, SettingsTheWindowReadsAndWrites) {
    write_config(R"({"share_prompt_done": "yes", "battle_view": " table ",
                     "battle_columns": ["xp", 3], "cb_region": "US",
                     "last_seen_version": " 1.8.25 "})");
    EXPECT_FALSE(commands.settings.share_prompt_done());  // only the boolean true counts
    const StartSettings settings = commands.settings.read_start_settings();
    EXPECT_EQ(settings.battle_view, "table");
    EXPECT_EQ(settings.battle_rating_metric, "pr");
    EXPECT_EQ(settings.battle_columns, std::vector<std::string>{"xp"});
    EXPECT_EQ(settings.cb_region, "US");
    EXPECT_FALSE(settings.cb_view.has_value());
    EXPECT_EQ(settings.last_seen_version, "1.8.25");
    EXPECT_TRUE(settings.share_battle_data);  // the user chose settings of their own

    commands.settings.set_share_prompt_done();
    commands.update.set_last_seen_version("1.8.26");
    EXPECT_TRUE(commands.settings.share_prompt_done());
    EXPECT_EQ(commands.settings.read_start_settings().last_seen_version, "1.8.26");

    // CB Live's region and tab, as its chips save them.
    commands.clan.set_cb_region("na");
    commands.clan.set_cb_view("ladder");
    EXPECT_EQ(commands.settings.read_start_settings().cb_region, "na");
    EXPECT_EQ(commands.settings.read_start_settings().cb_view, "ladder");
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
        EXPECT_EQ(commands.update.queue_update_check(slot), "");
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
