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
        wire();
    }
    // A fresh provider, command state and window, for a case of its own.
    void rewire() {
        fake.reset();
        provider = std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
        api = api_state_new(new_battle_reader({}, provider), [](BackgroundJob job) {
            job();
            return std::string();
        });
        wire();
    }
    void wire() {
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

// Whatever the statistics service does with the clan's dashboard, the tab shows a dashboard: the
// service's own, or the sample of the clan (with its notice and the clan's live publisher data),
// never an error card.
TEST_F(ClanTabProgramTest, AFailingServiceShowsTheSampleDashboard) {
    constexpr const char* kPath = "/api/monitor/clans/IRON/dashboard";
    const struct {
        const char* what;
        std::optional<tidebell::testing::CannedResponse> answer;  // none: the service's own
        bool breaker_open;
        bool sample;
    } cases[] = {
        {"the service's dashboard", std::nullopt, false, false},
        {"a server error", tidebell::testing::CannedResponse{503, R"({"error":"overloaded"})"},
         false, true},
        {"an answer with a truthy error",
         tidebell::testing::CannedResponse{200, R"({"error":"Dashboard unavailable"})"}, false,
         true},
        // What a run of time-outs leaves: the breaker open, the service not asked.
        {"the breaker open after time-outs", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rewire();
        write_config(R"({"clan_tag": "IRON", "last_seen_version": "1.8.26"})");
        if (c.answer) fake.http().on("GET", kPath, *c.answer);
        for (int i = 0; c.breaker_open && i < 3; ++i)
            brinedex_breaker().record_failure();
        app = build_app("1.8.26", commands, {"tidebell_agent"},
                        [](const char* name) -> std::optional<std::string> {
                            if (std::string_view(name) == "TIDEBELL_VIEW") return "clan";
                            return std::nullopt;
                        });
        PaintRecorder recorder;
        frame(2.5, recorder);
        brinedex_breaker().record_success();  // the publisher data's own job may go on
        frame(5.0, recorder);
        frame(5.1, recorder);

        EXPECT_EQ(recorder.find_text("Sign in with Wargaming"), nullptr);
        EXPECT_NE(recorder.find_text("Iron Tide"), nullptr);  // the publisher data's name
        bool notice = false;
        for (const PaintRecord& record : recorder.of_kind(PaintKind::Text))
            notice = notice || record.text.starts_with("Sample data");
        EXPECT_EQ(notice, c.sample);
        EXPECT_NE(recorder.find_text("[IRON]  ·  EU  ·  47 members"), nullptr);
        const auto& stored = app.state.clan.clan_dashboard;
        ASSERT_TRUE(stored.record && stored.record->stats) << stored.error;
        EXPECT_EQ(stored.record->stats->error, "");
        EXPECT_EQ(stored.record->stats->mock, c.sample);
    }
}

}  // namespace
}  // namespace tidebell::ui
