#include "app/app_commands.hpp"

#include <gtest/gtest.h>

#include "commands/api_state.hpp"
#include "core/version.hpp"
#include "fake_services/fake_http_service.hpp"
#include "monitor/battle_reader.hpp"
#include "support/env_guard.hpp"
#include "support/session_bus.hpp"
#include "support/settings_fixture.hpp"
#include "support/tray_host.hpp"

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

// The program's tray on a session bus with a StatusNotifier host, as a host uses it: a click on
// each menu item and on the icon reaches the window's queue and raises the window; the middle and
// right clicks on the icon ask for nothing; the hover text is the tooltip's.
TEST_F(ProgramCommandsTest, TrayClicksOverTheBusReachTheWindow) {
    testing::PrivateSessionBus bus;
    ASSERT_EQ(bus.error(), "");
    testing::TestStatusNotifierWatcher watcher(bus.address());
    ASSERT_EQ(watcher.error(), "");
    platform::Platform with_tray = fake.view();
    with_tray.tray = platform::linux_platform().tray;
    platform::ScopedPlatform use_tray(with_tray);

    take_tray_events();
    testing::TrayRequestLog raised;
    std::shared_ptr<void> tray = commands.shell.create_tray(raised.sink());
    ASSERT_NE(tray, nullptr) << crash_log();
    testing::TrayHost host(bus.address(), watcher);
    ASSERT_EQ(host.error(), "");
    EXPECT_EQ(host.menu_labels(), (std::vector<std::string>{"Open Tidebell Agent", "---",
                                                            "Check for updates", "---", "Quit"}));
    EXPECT_EQ(host.client().printed_property(host.bus_name(), host.path(),
                                             "org.kde.StatusNotifierItem", "ToolTip"),
              "('', @a(iiay) [], 'Tidebell Agent v" + std::string(kVersion) + "', '')");

    for (const char* label : {"Open Tidebell Agent", "Check for updates", "Quit"})
        ASSERT_TRUE(host.click_menu(label)) << host.error();
    EXPECT_EQ(raised.wait_for(3), (std::vector<TrayRequest>{{TrayEvent::Open, true},
                                                            {TrayEvent::CheckForUpdates, true},
                                                            {TrayEvent::Quit, true}}));
    // The icon's clicks are handled in the order they come: the last one's request shows that the
    // two before it raised none.
    for (const char* method : {"SecondaryActivate", "ContextMenu", "Activate"})
        ASSERT_TRUE(host.click_icon(method)) << host.error();
    const std::vector<TrayRequest> all = raised.wait_for(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back(), (TrayRequest{TrayEvent::Open, true}));
    EXPECT_EQ(take_tray_events(),
              (std::vector<TrayEvent>{TrayEvent::Open, TrayEvent::CheckForUpdates, TrayEvent::Quit,
                                      TrayEvent::Open}));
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
