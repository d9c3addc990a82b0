// The Clan tab over the program's own commands, against the fake statistics service: the window
// asks for the dashboard, the command's job builds it, and the next refresh shows it.
#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "net/circuit_breaker.hpp"
#include "publisher/wg_auth.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/app.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

struct ClanTabProgramTest : tidebell::testing::FakeStatsTest {
    tidebell::testing::HeadlessImGui gui{1600, 1000};
    tidebell::testing::RecordingWindow window;
    FrameInput input;
    std::shared_ptr<BrinedexProvider> provider =
        std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
    // Jobs run as they are handed over, so each refresh finds the work of the one before.
    std::shared_ptr<ApiState> api =
        api_state_new(new_battle_reader({}, provider), [](BackgroundJob job) {
            job();
            return std::string();
        });
    tidebell::testing::ManualClock clock;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    MainApp app;

    ClanTabProgramTest() {
        settings.env().set("BRINEDEX_API_URL", fake.base_url());
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        provider->set_clans_sites(
            {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
        brinedex_breaker().record_success();
        clear_cached_wg_session();
        commands = program_app_commands(api);
        // Work of the start that has nothing to do with the tab, and would leave threads or
        // ask the internet, answers nothing.
        const AppCommands quiet = tidebell::testing::neutral_app_commands();
        commands.update.queue_update_check = quiet.update.queue_update_check;
        commands.update.queue_release_notes = quiet.update.queue_release_notes;
        commands.settings.start_patch_selftest = quiet.settings.start_patch_selftest;
        commands.shell.start_hidden_pump = quiet.shell.start_hidden_pump;
        commands.shell.create_tray = quiet.shell.create_tray;
        commands.battle.after_poll = quiet.battle.after_poll;
        commands.shell.now = clock.as_function();  // past the start-up splash, see frame()
    }
    ~ClanTabProgramTest() override {
        brinedex_breaker().record_success();
        clear_cached_wg_session();
    }

    void frame(double t, PaintRecorder& recorder) {
        recorder.clear();
        clock.advance(std::chrono::seconds(10));
        input.input_time = t;
        FrameContext context{window, input};
        gui.frames(1, [&] { app_update(app, commands, context); });
    }
};

TEST_F(ClanTabProgramTest, TheClanTabShowsTheClansDashboard) {
    write_config(R"({"clan_tag": "IRON", "last_seen_version": "1.8.26"})");
    app = build_app("1.8.26", commands, {"tidebell_agent"},
                    [](const char* name) -> std::optional<std::string> {
                        if (std::string_view(name) == "TIDEBELL_VIEW") return "clan";
                        return std::nullopt;
                    });
    ASSERT_EQ(app.state.nav.view, AppView::Clan);

    PaintRecorder recorder;
    frame(2.5, recorder);  // the first refresh asks, and the job builds the dashboard
    EXPECT_NE(recorder.find_text("Loading…"), nullptr);
    frame(5.0, recorder);  // the next refresh finds it
    frame(5.1, recorder);
    EXPECT_NE(recorder.find_text("Iron Tide"), nullptr);
    EXPECT_NE(recorder.find_text("[IRON]  ·  EU  ·  47 members"), nullptr);
    EXPECT_NE(recorder.find_text("ACTIVITY"), nullptr);
    EXPECT_NE(recorder.find_text("WIN-RATE TREND"), nullptr);
    EXPECT_NE(recorder.find_text("CLAN WARS"), nullptr);
    EXPECT_NE(recorder.find_text("Alpha"), nullptr);
    EXPECT_NE(recorder.find_text("RECRUITMENT"), nullptr);
    EXPECT_EQ(fake.http().count("GET", "/api/monitor/clans/IRON/dashboard"), 1u);
    const auto& stored = app.state.clan.clan_dashboard;
    ASSERT_TRUE(stored.record && stored.record->stats) << stored.error;
    EXPECT_EQ(stored.record->stats->tag, "IRON");
}

}  // namespace
}  // namespace tidebell::ui
