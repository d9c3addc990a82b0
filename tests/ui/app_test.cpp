/*
 * Drives the application's frame cycle against fakes: a test sets answers in Fakes, builds a
 * MainApp from the commands they supply and runs app_update frame by frame in a headless toolkit
 * context. Time enters twice, as the input time of a frame and as a manual clock placed at a
 * chosen distance from the app's construction, so timers and the splash run without waiting.
 * Outcomes are read from the application state, the fakes' logs and the recording window. Two
 * tests reach further: one puts the program's own tray on a private session bus, and the last
 * starts the real executable and polls it from outside.
 */
#include "ui/app.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_commands.hpp"
#include "fake_services/fake_stats_service.hpp"
#include "monitor/battle_reader.hpp"
#include "support/env_guard.hpp"
#include "support/manual_clock.hpp"
#include "support/neutral_commands.hpp"
#include "support/session_bus.hpp"
#include "support/tray_host.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"

// Handed to posix_spawn in the last test, so the started program gets this process's environment.
extern char** environ;

namespace tidebell::ui {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using tidebell::testing::ManualClock;
using tidebell::testing::RecordingWindow;

// The monitor's own lite status of no battle and of one running.
json lite_status(bool active, std::string message) {
    // Goes through the monitor's own JSON builder, so the fake answers keep the shape the window
    // decodes even when that shape changes.
    BattleData battle;
    battle.active = active;
    battle.message = std::move(message);
    return build_lite_status_json(battle);
}
// PlaceholderPanelsDrawEveryView searches the drawn text for this message, so the two must change
// together.
const json kIdle = lite_status(false, "Looking for World of Warships...");
const json kActive = lite_status(true, "In battle");

// The fakes behind the window's commands: answers a test sets, and what was asked.
struct Fakes {
    // Declared before toasts, whose initialiser calls clock.as_function(): members are initialised
    // in declaration order.
    ManualClock clock;
    std::shared_ptr<ToastList> toasts = std::make_shared<ToastList>(clock.as_function());

    json status = kIdle;
    std::vector<bool> get_state_full;  // the `full` argument of every status request
    std::vector<double> poll_times;    // input time of every frame poll
    // Set by AppTest::frame() before the update, because the after_poll hook receives only the
    // status and could not tell when it ran.
    double frame_time = 0;
    bool demo = false;
    StartSettings settings;
    bool prompt_done = false;
    bool consent = false;
    int prompt_done_stores = 0;
    std::vector<std::string> stored_versions;
    int update_checks = 0;
    int manual_checks = 0;
    std::vector<std::pair<std::string, ReleaseNotesSlot>> release_note_jobs;
    bool tray = false;
    // The sink the application gave to create_tray; a test calls it to raise a request as the
    // tray's handlers would.
    TrayRequestSink tray_sink;
    std::vector<TrayEvent> tray_events;
    int pumps = 0;
    json history = json::object();
    std::vector<std::string> intel_requests;
    std::vector<std::string> builds_requests;
    // Loading by default, so an open report keeps asking for its data on later frames until a test
    // sets another answer.
    json intel_answer = {{"loading", true}};
    std::vector<json> clan_answers;
    std::vector<std::string> revealed;
    std::optional<std::string> report_link;
    std::optional<RecordNotice> record;
    std::deque<std::string> settings_notices;
    bool drift = false;
    std::optional<ShareCardResult> share_card;

    // Starts from the neutral commands and replaces those the tests observe. The lambdas capture
    // this, so the Fakes object must outlive the commands and stay at its address; assigning a
    // fresh Fakes() to the fixture's member keeps that address, and the lambdas then see the new
    // values.
    AppCommands commands() {
        AppCommands c = tidebell::testing::neutral_app_commands();
        c.shell.now = clock.as_function();
        c.battle.get_state = [this](bool full) {
            get_state_full.push_back(full);
            return status;
        };
        c.settings.get_wg_auth_status = [] { return json{{"signed_in", false}}; };
        c.shell.demo_mode = [this] { return demo; };
        c.battle.after_poll = [this](const json&) { poll_times.push_back(frame_time); };
        c.settings.read_start_settings = [this] { return settings; };
        c.settings.share_prompt_done = [this] { return prompt_done; };
        c.settings.share_battle_data_enabled = [this] { return consent; };
        // Only counts: prompt_done stays as the test set it, so a repeated store would show in the
        // number.
        c.settings.set_share_prompt_done = [this] { ++prompt_done_stores; };
        c.update.set_last_seen_version = [this](const std::string& v) {
            stored_versions.push_back(v);
        };
        c.update.queue_update_check = [this](UpdateSlot) {
            ++update_checks;
            return std::string();
        };
        c.update.queue_manual_update_check = [this](UpdateSlot, UpdateCheckSlot) {
            ++manual_checks;
            return std::string();
        };
        c.shell.create_tray = [this](TrayRequestSink sink) {
            tray_sink = std::move(sink);
            // A non-null pointer serves as a running tray and a null one as a desktop without a
            // tray. The sink is kept in both cases.
            return tray ? std::make_shared<int>(1) : std::shared_ptr<int>();
        };
        // The exchange leaves the list empty, so an event set by a test reaches one frame only.
        c.shell.take_tray_events = [this] { return std::exchange(tray_events, {}); };
        c.shell.start_hidden_pump = [this] { ++pumps; };
        c.history.request_history_list = [this] { return history; };
        c.history.request_battle_intel = [this](const std::string& file) {
            intel_requests.push_back(file);
            return intel_answer;
        };
        c.history.request_replay_pr = [](const std::string&) { return json{{"ready", false}}; };
        c.history.request_replay_builds = [this](const std::string& file) {
            builds_requests.push_back(file);
            return json{{"loading", true}};
        };
        // Answers with the number of files it was asked about, which lets a test tell a request
        // for one battle from no request.
        c.history.request_replay_player_lookups = [](const std::vector<std::string>& files) {
            return json{{"asked", files.size()}};
        };
        c.clan.get_clan_dashboard = [this](const std::string&, const std::string&) {
            // The list must not be empty when a frame asks for the dashboard. Answers are used up
            // in order but the last one stays: with A and B set, the calls return A, B, B and so
            // on.
            json next = clan_answers.front();
            if (clan_answers.size() > 1) clan_answers.erase(clan_answers.begin());
            return next;
        };
        c.shell.current_toasts = [this] { return current_toasts(*toasts); };
        c.shell.push_toast = [this](ToastKind kind, const std::string& text,
                                    std::chrono::nanoseconds life,
                                    std::optional<ToastAction> action) {
            push_toast(*toasts, kind, text, life, std::move(action));
        };
        c.shell.dismiss_toast = [this](const std::string& text) { dismiss_toast(*toasts, text); };
        c.shell.reveal_path = [this](const std::string& path) { revealed.push_back(path); };
        c.history.take_report_link = [this] { return std::exchange(report_link, std::nullopt); };
        c.shell.pop_record_notice = [this] { return std::exchange(record, std::nullopt); };
        // The return type is spelled out because one branch returns nullopt and the other a
        // string, which would not deduce to one type. Each call hands out one notice, oldest
        // first.
        c.shell.take_settings_notice = [this]() -> std::optional<std::string> {
            if (settings_notices.empty()) return std::nullopt;
            std::string text = std::move(settings_notices.front());
            settings_notices.pop_front();
            return text;
        };
        c.shell.replay_schema_drift = [this] { return drift; };
        // The first two numbers appear as "Game 13.5" in the toast that
        // BackgroundResultsBecomeToasts expects.
        c.shell.last_seen_game_version = [] {
            return std::optional<std::array<std::uint32_t, 3>>({13, 5, 1});
        };
        c.history.take_share_card = [this] { return std::exchange(share_card, std::nullopt); };
        return c;
    }
};

// An application built on the fakes, run frame by frame in a headless toolkit context.
struct AppTest : ::testing::Test {
    // Members are destroyed in reverse order: app goes first, while the window, the commands, the
    // fakes and this toolkit context still exist. Keep gui at the top and app at the bottom.
    tidebell::testing::HeadlessImGui gui;
    Fakes fakes;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    RecordingWindow window;
    FrameInput input;
    MainApp app;

    // Refills the commands member from the fakes, so a command changed by a test beforehand is
    // lost; change it afterwards instead, since frame() passes the same member to app_update. The
    // env map takes the place of the process environment and is copied into the lookup, which may
    // thus outlive this call.
    void build(std::vector<std::string> args = {"tidebell_agent"},
               std::map<std::string, std::string> env = {}) {
        commands = fakes.commands();
        app = build_app("1.8.26", commands, args,
                        [env](const char* name) -> std::optional<std::string> {
                            auto it = env.find(name);
                            if (it == env.end()) return std::nullopt;
                            return it->second;
                        });
    }
    // One frame at input time `t`, the splash clock `since_start` seconds after construction.
    void frame(double t, double since_start = 10) {
        // Places the clock at an absolute distance from construction, whatever it showed before,
        // so the step can be negative: a frame at 2.0 s followed by one at 0.5 s goes back into
        // the splash. With the default of 10 the splash is over, and the clock stands still
        // between frames however far t runs.
        const auto at = app.created_at + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::duration<double>(since_start));
        fakes.clock.advance(at - fakes.clock.now());
        fakes.frame_time = t;
        input.input_time = t;
        // Holds the window and the input by name, so what a test puts into input before calling
        // frame() is what the update sees.
        FrameContext context{window, input};
        gui.frames(1, [&] { app_update(app, commands, context); });
        // Keys and the close request last for one frame, as events do. wants_text_input is not
        // reset, so a test that sets it must clear it itself.
        input.keys.clear();
        input.close_requested = false;
    }
    std::vector<Toast> toasts() { return current_toasts(*fakes.toasts); }
};

// --- Construction ----------------------------------------------------------------------------

TEST_F(AppTest, ConstructionAsksTheFullStatusStartsThePumpAndQueuesTheCheck) {
    // Must come before build(), because construction already asks for the status.
    fakes.status = kActive;
    build();
    EXPECT_EQ(fakes.get_state_full, std::vector<bool>{true});
    EXPECT_EQ(app.state.live.status.answer, kActive);
    EXPECT_EQ(fakes.pumps, 1);
    EXPECT_EQ(fakes.update_checks, 1);
    EXPECT_EQ(app.version, "1.8.26");
    EXPECT_FALSE(app.state.prefs.tray_available);
    // This is the answer Fakes gives for the sign-in status; the two checks after it show that it
    // was also decoded without an error.
    EXPECT_EQ(app.state.sign_in.auth_status.answer, json({{"signed_in", false}}));
    EXPECT_FALSE(app.state.sign_in.auth_status.status.signed_in);
    EXPECT_TRUE(app.state.sign_in.auth_status.error.empty());
}

TEST_F(AppTest, LastSeenVersionStoredWhenItDiffers) {
    const struct {
        std::string stored;
        bool queues_notes;
        bool stores;
    } cases[] = {
        {"", false, true},         // first start: just remember this version
        {"1.8.26", false, false},  // nothing new
        {"1.8.25", true, false},   // the notes arrive later; the frame stores then
        {"v1.8.26", false, true},  // the same version written differently
    };
    for (const auto& c : cases) {
        // Assigning a fresh object drops the counts and stored versions of the previous case, so
        // each expectation covers one construction.
        fakes = Fakes();
        fakes.settings.last_seen_version = c.stored;
        // build() would fetch the commands from the fakes again and lose the release-notes command
        // replaced below, so this test calls build_app itself.
        AppCommands with = fakes.commands();
        with.update.queue_release_notes = [this](const std::string& v, ReleaseNotesSlot slot) {
            fakes.release_note_jobs.emplace_back(v, slot);
            return std::string();
        };
        app = build_app("1.8.26", with, {"tidebell_agent"},
                        [](const char*) { return std::optional<std::string>(); });
        EXPECT_EQ(fakes.release_note_jobs.size(), c.queues_notes ? 1u : 0u) << c.stored;
        EXPECT_EQ(fakes.stored_versions,
                  c.stores ? std::vector<std::string>{"1.8.26"} : std::vector<std::string>{})
            << c.stored;
        if (c.queues_notes) {
            // The job must get the very slot the application reads; with another one, finished
            // notes would never reach a frame.
            EXPECT_EQ(fakes.release_note_jobs[0].second, app.release_notes);
        }
    }
}

TEST_F(AppTest, MinimizedStartByTrayAndSetting) {
    const struct {
        std::vector<std::string> args;
        bool setting;
        bool tray;
        bool show;
        bool minimise;
    } cases[] = {
        {{"agent", "--minimized"}, false, false, false, true},
        {{"agent", "--minimized"}, true, false, true, true},  // hidden for a tray that is not there
        {{"agent", "--minimized"}, false, true, false, true},
        {{"agent", "--minimized"}, true, true, false, false},  // stays in the tray
        {{"agent", "--minimized-now"}, false, false, false, false},
        {{"agent"}, true, false, false, false},
    };
    // The second row shows the least obvious result: the setting asks for a hidden start, but no
    // tray came up, so the window is first shown and focused and then minimised. In the fourth row
    // the tray exists and the first frame requests nothing.
    for (const auto& c : cases) {
        fakes = Fakes();
        fakes.settings.minimize_to_tray = c.setting;
        fakes.tray = c.tray;
        window.clear();
        build(c.args);
        EXPECT_EQ(app.state.prefs.tray_available, c.tray);
        EXPECT_EQ(app.minimize_on_first_frame, c.minimise);
        frame(0.1);
        std::vector<std::string> expected;
        if (c.show) expected = {"show", "focus"};
        if (c.minimise) expected.push_back("minimise");
        EXPECT_EQ(window.requests(), expected) << c.args.back() << c.setting << c.tray;
        window.clear();
        // A second frame proves that the start-up requests are made once and not repeated.
        frame(0.2);
        EXPECT_TRUE(window.requests().empty());
    }
}

// --- Steps before drawing --------------------------------------------------------------------

TEST_F(AppTest, PollEveryTwoAndAHalfSecondsAndEverySecondInBattle) {
    build();
    // Steps of 0.5 are exact in binary, so the comparisons with 3.0 and 7.0 hold; the bound of
    // 12.01 lets the frame at 12.0 run. The battle starts at 3.0 but is noticed only by the poll
    // at 5.0, and its end at 7.0 is seen by the poll due at that moment.
    for (double t = 0.5; t <= 12.01; t += 0.5) {
        if (t == 3.0) fakes.status = kActive;
        if (t == 7.0) fakes.status = kIdle;
        frame(t);
    }
    // Every 2.5 s until a poll sees the battle (5.0), then every second until one sees it over.
    EXPECT_EQ(fakes.poll_times, (std::vector<double>{2.5, 5.0, 6.0, 7.0, 9.5, 12.0}));
    // Construction asked for the full status; every poll asks for the lite one.
    ASSERT_EQ(fakes.get_state_full.size(), 7u);
    EXPECT_TRUE(fakes.get_state_full.front());
    for (std::size_t i = 1; i < fakes.get_state_full.size(); ++i)
        EXPECT_FALSE(fakes.get_state_full[i]);
}

TEST_F(AppTest, DataSharingCheckAfterARealBattle) {
    // The prompt opens only after a real battle, when it was not answered before and sharing is
    // off. With consent already given, as in the second row, the prompt is marked done without
    // being shown, hence one store.
    const struct {
        bool prompt_done;
        bool consent;
        bool demo;
        bool prompt;
        int stores;
    } cases[] = {
        {false, false, false, true, 0},
        {false, true, false, false, 1},
        {true, false, false, false, 0},
        {false, false, true, false, 0},  // a demo battle never asks
    };
    for (const auto& c : cases) {
        fakes = Fakes();
        fakes.prompt_done = c.prompt_done;
        fakes.consent = c.consent;
        fakes.demo = c.demo;
        build();
        fakes.status = kActive;
        // 2.5 s is the first idle poll, which finds the battle. The next frame is one second later
        // because polls come every second during a battle, and that poll sees it over.
        frame(2.5);
        // A demo battle leaves was_active false, so its end does not count as the end of a battle
        // and no question follows.
        EXPECT_EQ(app.state.live.was_active, !c.demo);
        fakes.status = kIdle;
        frame(3.5);
        EXPECT_FALSE(app.state.live.was_active);
        EXPECT_EQ(app.state.dialogs.share_prompt_open, c.prompt);
        EXPECT_EQ(fakes.prompt_done_stores, c.stores);
    }
}

TEST_F(AppTest, NewReleaseReopensThePopupOnlyForAnotherVersion) {
    build();
    // Puts a result where the update worker would leave it; the next frame takes it over into the
    // state.
    app.state.update.update_slot->put({"1.9.0", ""});
    frame(0.1);
    ASSERT_TRUE(app.state.update.available_update.has_value());
    EXPECT_EQ(app.state.update.available_update->version, "1.9.0");
    // Marks the popup as closed by the user. The next frame brings no new result and must leave it
    // closed, while another version, 1.9.1, clears the mark.
    app.state.dialogs.update_dismissed = true;
    frame(0.2);
    EXPECT_TRUE(app.state.dialogs.update_dismissed);
    app.state.update.update_slot->put({"1.9.1", ""});
    frame(0.3);
    EXPECT_EQ(app.state.update.available_update->version, "1.9.1");
    EXPECT_FALSE(app.state.dialogs.update_dismissed);
}

TEST_F(AppTest, UpdateCheckEverySixHoursOfRunningTime) {
    build();
    EXPECT_EQ(fakes.update_checks, 1);  // construction's
    // Six hours are 21,600 s. Construction's check plus one at 21,600 and one at 43,200 make 3;
    // the frames at 21,599 and 43,199, one second early, and the one at 30,000 add none.
    for (double t : {1.0, 21'599.0, 21'600.0, 30'000.0, 43'199.0, 43'200.0})
        frame(t);
    EXPECT_EQ(fakes.update_checks, 3);
}

TEST_F(AppTest, TimedRefreshKeepsTheLastAnswerWhileLoading) {
    // The first request gets the ready answer with 12 members, and later ones get the loading
    // answer, because the fake repeats its last entry.
    fakes.clan_answers = {json{{"ready", true}, {"members", 12}}, json{{"loading", true}}};
    build({"agent"}, {{"TIDEBELL_VIEW", "clan"}});
    frame(1.0);
    // One second is before the first timed refresh, so nothing has been asked yet.
    EXPECT_FALSE(app.state.clan.clan_dashboard.answer.has_value());
    frame(2.0);
    EXPECT_EQ(app.state.clan.clan_dashboard.answer->value("members", 0), 12);
    frame(3.0);  // too soon
    // The refresh due here is answered with loading, which must not replace the 12 members already
    // shown; the one at 6.0 repeats the check.
    frame(4.0);
    frame(6.0);
    EXPECT_EQ(app.state.clan.clan_dashboard.answer->value("members", 0), 12);

    // The first answer is taken even when it is loading.
    fakes.clan_answers = {json{{"loading", true}}};
    app.state.clan.clan_dashboard = {};
    frame(8.0);
    EXPECT_EQ(app.state.clan.clan_dashboard.answer, json({{"loading", true}}));
    EXPECT_TRUE(app.state.clan.clan_dashboard.record->loading);
}

TEST_F(AppTest, TheOpenEndScreenTakesEveryAnswerOfItsGameALoadingOneToo) {
    build({"agent"}, {{"TIDEBELL_VIEW", "cblive"}});
    std::vector<json> details = {json{{"ready", true}, {"roster", "[]"}}, json{{"loading", true}}};
    std::vector<std::int64_t> asked;
    // Replacing the command after build() works because frame() passes this member by reference.
    // The lambda refers to the local vectors, so they must live as long as frames are run.
    commands.clan.request_cb_detail = [&](std::int64_t game) {
        asked.push_back(game);
        json next = details.front();
        if (details.size() > 1) details.erase(details.begin());
        return next;
    };
    CbGame game;
    game.id = 7;
    // Selecting a game is what opens its end screen; the requests below carry its id, 7.
    app.state.clan.cb_selected = game;
    frame(2.0);
    ASSERT_TRUE(app.state.clan.cb_detail.answer);
    EXPECT_EQ(app.state.clan.cb_detail.answer->value("ready", false), true);
    frame(4.0);
    // Unlike the clan dashboard, where a loading answer is dropped once there is data, here it
    // replaces the ready one.
    EXPECT_EQ(app.state.clan.cb_detail.answer, json({{"loading", true}}));
    EXPECT_EQ(asked, (std::vector<std::int64_t>{7, 7}));
}

TEST_F(AppTest, HistoryRefreshReplacesTheListAndAsksForOutcomes) {
    build({"agent"}, {{"TIDEBELL_VIEW", "report"}});
    fakes.history = {{"battles", json::array({{{"file", "a.wowsreplay"}}})}};
    frame(2.0);
    EXPECT_EQ(app.state.report.history.answer, fakes.history);
    // The fake reports how many files it was asked about: one battle in the list gives 1.
    EXPECT_EQ(app.state.report.player_lookups.answer, json({{"asked", 1}}));
    // A list that does not decode names no battle to ask about.
    fakes.history = {{"battles", json::array({{{"file", "a.wowsreplay"}}, {{"file", 3}}})}};
    frame(4.0);
    // The second entry has a number where a file name belongs, which makes the whole list
    // undecodable. The valid first entry is then not asked about either, and the earlier lookup
    // answer is replaced by null.
    EXPECT_TRUE(app.state.report.player_lookups.answer->is_null());
    fakes.history = {{"battles", json::array({{{"file", "a.wowsreplay"}}})}};
    frame(6.0);
    EXPECT_EQ(app.state.report.player_lookups.answer, json({{"asked", 1}}));
    // In demo mode the listed battles have no outcomes to look up, so the answer becomes null
    // although the list itself is unchanged.
    fakes.demo = true;
    frame(8.0);
    EXPECT_TRUE(app.state.report.player_lookups.answer->is_null());
}

TEST_F(AppTest, HistoryListIsReadAgainAsSoonAsTheDemoSwitches) {
    build({"agent"}, {{"TIDEBELL_VIEW", "report"}});
    const json demo_list = {{"battles", json::array({{{"file", "demo"}}})}};
    const json real_list = {{"battles", json::array({{{"file", "a.wowsreplay"}}})}};
    fakes.demo = true;
    fakes.history = demo_list;
    frame(0.5);
    EXPECT_EQ(app.state.report.history.answer, demo_list);
    // Demo off, well before the timed refresh: the demo battle is not shown as a replay.
    fakes.demo = false;
    fakes.history = real_list;
    // Only 0.1 s has passed since the last frame, too little for the two-second refresh, so only
    // the switch can have caused this read. The last frame checks the other direction in the same
    // way.
    frame(0.6);
    EXPECT_EQ(app.state.report.history.answer, real_list);
    fakes.demo = true;
    fakes.history = demo_list;
    frame(0.7);
    EXPECT_EQ(app.state.report.history.answer, demo_list);
}

TEST_F(AppTest, TheFirstRunDemoHistoryCarriesTheSampleDataBanner) {
    build({"agent"}, {{"TIDEBELL_VIEW", "report"}});
    fakes.demo = true;
    fakes.history = {{"battles", json::array({{{"file", "demo"}}})}};
    bool first_run = false;
    // Captures the flag by reference, so setting first_run later changes the answer without
    // replacing the command again.
    commands.shell.first_run_demo_mode = [&first_run] { return first_run; };
    PaintRecorder recorder;
    frame(0.5);
    EXPECT_EQ(recorder.find_text("SAMPLE BATTLE"), nullptr);  // the Demo switch: no banner
    first_run = true;
    // Drops the texts of the first frame; what is found afterwards was drawn by the second one.
    recorder.clear();
    frame(0.6);
    EXPECT_NE(recorder.find_text("SAMPLE BATTLE"), nullptr);
}

TEST_F(AppTest, HistoryRefreshKeepsTheOpenReportOnItsBattle) {
    build({"agent"}, {{"TIDEBELL_VIEW", "report"}, {"TIDEBELL_REPORT_INDEX", "1"}});
    // Builds a history answer from file names, in the order the rows are shown.
    auto battles = [](std::initializer_list<const char*> files) {
        json list = json::array();
        for (const char* file : files)
            list.push_back({{"file", file}});
        return json{{"battles", std::move(list)}};
    };
    fakes.history = battles({"a", "b", "c"});
    frame(0.1);
    EXPECT_EQ(app.state.report.report_file, "b");

    // A new replay arrives on top: the selection follows "b" to its new place.
    fakes.history = battles({"new", "a", "b", "c"});
    // More than two seconds after the first frame, so the list is read again. Row 1 now holds "a",
    // while "b" has moved to row 2.
    frame(2.5);
    EXPECT_EQ(app.state.nav.report_index, 2u);
    EXPECT_EQ(app.state.report.report_file, "b");
    // Had the report followed the old row number even for one frame, it would have asked for "a".
    for (const std::string& asked : fakes.intel_requests)
        EXPECT_EQ(asked, "b");

    // The shown file is gone: back to the first row.
    fakes.history = battles({"newer", "new", "a", "c"});
    frame(5.0);
    // The selection falls back in the frame that reads the list, but report_file changes one frame
    // later, hence the extra frame before the next check.
    EXPECT_EQ(app.state.nav.report_index, 0u);
    frame(5.1);  // the report follows the selection from the next frame on
    EXPECT_EQ(app.state.report.report_file, "newer");
}

TEST_F(AppTest, HistoryClampsTheIndexAndResetsOnAnotherBattle) {
    build({"agent"}, {{"TIDEBELL_VIEW", "report"}, {"TIDEBELL_REPORT_INDEX", "7"}});
    fakes.history = {{"battles", json::array({{{"file", "a"}}, {{"file", "b"}}, {{"file", "c"}}})}};
    frame(0.1);
    // Index 7 is past the end of three battles, so it is clamped to the last row, 2, which is "c".
    EXPECT_EQ(app.state.report.report_file, "c");
    EXPECT_EQ(fakes.intel_requests, std::vector<std::string>{"c"});
    EXPECT_EQ(window.repaint_delays().front(), 0.2);  // the report loads

    fakes.intel_answer = {{"file", "c"}, {"ready", true}};
    frame(0.2);
    frame(0.3);
    // The frame at 0.2 asks because the previous answer was loading and now receives the ready
    // one; the frame at 0.3 has no reason to ask. That makes two requests in total.
    EXPECT_EQ(fakes.intel_requests.size(), 2u);  // asked again only while loading
    store_report_answer(app.state.report, app.state.report.replay_chat, json{{"ready", true}},
                        decode_replay_chat);
    app.state.report.chat_file = "c";

    // Selecting another row must drop what was loaded for "c", such as the chat stored above, or
    // it would appear under battle "a".
    app.state.nav.report_index = 0;
    frame(0.4);
    EXPECT_EQ(app.state.report.report_file, "a");
    EXPECT_TRUE(app.state.report.chat_file.empty());
    EXPECT_FALSE(app.state.report.replay_chat.answer.has_value());

    // Empties the list directly in the state. The fake still names three battles, but the timed
    // refresh is not due at 0.5, so the frame works with the empty list and clears the report
    // data.
    store_report_answer(app.state.report, app.state.report.history,
                        json{{"battles", json::array()}}, decode_history_list);
    store_report_answer(app.state.report, app.state.report.replay_pr, json{{"ready", true}},
                        decode_replay_ratings);
    frame(0.5);
    EXPECT_TRUE(app.state.report.report_file.empty());
    EXPECT_FALSE(app.state.report.battle_intel.answer.has_value());
    EXPECT_FALSE(app.state.report.replay_pr.answer.has_value());
}

TEST_F(AppTest, RecordedBuildsAreAskedForOnlyWithConsent) {
    for (bool consent : {false, true}) {
        fakes = Fakes();
        fakes.consent = consent;
        build({"agent"}, {{"TIDEBELL_VIEW", "report"}});
        fakes.history = {{"battles", json::array({{{"file", "a"}}})}};
        // An open player detail is what makes the report want the recorded builds of its battle.
        app.state.dialogs.player_detail = ResultRow{};
        app.state.dialogs.player_detail->player.name = "Bob";
        frame(0.1);
        frame(0.2);
        EXPECT_EQ(app.state.report.builds_file, "a");
        if (consent) {
            // The fake keeps answering with loading, so each of the two frames asks again.
            EXPECT_EQ(fakes.builds_requests, (std::vector<std::string>{"a", "a"}));
            EXPECT_EQ(app.state.report.replay_builds.answer, json({{"loading", true}}));
        } else {
            EXPECT_TRUE(fakes.builds_requests.empty());
            EXPECT_FALSE(app.state.report.replay_builds.answer.has_value());
        }
    }
}

TEST_F(AppTest, TrayRequests) {
    build();
    // The third event is a raw code that has no name here; it must end in a close and in
    // quit_requested, as checked below.
    fakes.tray_events = {TrayEvent::Open, TrayEvent::CheckForUpdates, static_cast<TrayEvent>(7)};
    frame(0.1);
    // The settings window that opens draws its running check, which asks for repaints.
    std::vector<std::string> requests = window.requests();
    std::erase(requests, "repaint");
    // Open and the update check each show and focus the window, in that order, and the last event
    // closes it.
    EXPECT_EQ(requests, (std::vector<std::string>{"show", "focus", "show", "focus", "close"}));
    EXPECT_TRUE(app.state.dialogs.settings_open);
    EXPECT_EQ(fakes.manual_checks, 1);
    ASSERT_TRUE(app.state.update.update_check.has_value());
    // The slot exists as soon as the check is queued; the fake never puts a result into it, so the
    // copy is empty.
    EXPECT_FALSE((*app.state.update.update_check)->copy().has_value());  // no result yet
    EXPECT_TRUE(app.quit_requested);
}

TEST_F(AppTest, TrayHandlersRaiseTheWindowOnTheNextFrame) {
    fakes.tray = true;
    build();
    frame(0.1);
    window.clear();
    // The second field tells whether the window is to be raised. With false nothing is requested,
    // not even a close: the event itself travels through take_tray_events, which the fake leaves
    // empty here.
    fakes.tray_sink(TrayRequest{TrayEvent::Quit, false});
    frame(0.2);
    EXPECT_TRUE(window.requests().empty());
    fakes.tray_sink(TrayRequest{TrayEvent::Open, true});
    frame(0.3);
    EXPECT_EQ(window.requests(), (std::vector<std::string>{"show", "focus"}));
}

TEST_F(AppTest, CloseHidesToTheTrayOnlyWithTraySettingAndNoQuit) {
    const struct {
        bool tray;
        bool setting;
        bool quit;
        bool hides;
    } cases[] = {
        {true, true, false, true},
        {true, true, true, false},  // the tray's Quit closes for real
        {true, false, false, false},
        {false, true, false, false},
    };
    for (const auto& c : cases) {
        fakes = Fakes();
        fakes.tray = c.tray;
        fakes.settings.minimize_to_tray = c.setting;
        build();
        // The quit event and the close request arrive in the same frame, so the quit must be
        // handled before the decision to hide.
        if (c.quit) fakes.tray_events = {TrayEvent::Quit};
        window.clear();
        input.close_requested = true;
        frame(0.1);
        // Looks for the two names rather than comparing the whole list, because a frame may hold
        // other requests too, such as the close from the quit event.
        const auto requests = window.requests();
        const bool hid = std::find(requests.begin(), requests.end(), "hide") != requests.end();
        const bool cancelled =
            std::find(requests.begin(), requests.end(), "cancel_close") != requests.end();
        EXPECT_EQ(hid, c.hides);
        EXPECT_EQ(cancelled, c.hides);
    }
}

// The program's own tray on a real session bus: without a StatusNotifier host the window keeps its
// tray-less rules (a hidden start comes back and minimises, a close ends the program); with one it
// starts hidden, a close hides it, and a click on the icon, sent over the bus as a host sends it,
// brings it back on the next frame.
TEST_F(AppTest, TheSystemTrayDecidesHidingOnASessionBus) {
    // Declared first among the locals, so the folder is removed last, after the bus and the
    // program's commands are gone.
    testing::TempSettings folder;
    testing::PrivateSessionBus bus;
    ASSERT_EQ(bus.error(), "");
    const AppCommands program = program_app_commands(nullptr);
    testing::TrayRequestLog raised;
    auto use_program_tray = [&] {
        commands.shell.take_tray_events = program.shell.take_tray_events;
        commands.shell.create_tray = [&](TrayRequestSink sink) {
            // The log hands each request to the application's sink first and records it
            // afterwards. Once wait_for() has seen a request, the application has therefore
            // already received it.
            return program.shell.create_tray(raised.sink(std::move(sink)));
        };
    };
    const std::vector<std::string> args = {"agent", "--minimized"};
    fakes.settings.minimize_to_tray = true;

    {
        commands = fakes.commands();
        use_program_tray();
        app = build_app("1.8.26", commands, args,
                        [](const char*) { return std::optional<std::string>(); });
        EXPECT_FALSE(app.tray);
        EXPECT_FALSE(app.state.prefs.tray_available);
        frame(0.1);
        // The tray was wanted but could not be set up, so the hidden start is undone before the
        // window is minimised.
        EXPECT_EQ(window.requests(), (std::vector<std::string>{"show", "focus", "minimise"}));
        window.clear();
        input.close_requested = true;
        frame(0.2);
        EXPECT_TRUE(window.requests().empty()) << "the close goes through";
    }

    // Started only now, so the part above ran without a watcher; the second build_app finds it and
    // can register the icon.
    testing::TestStatusNotifierWatcher watcher(bus.address());
    ASSERT_EQ(watcher.error(), "");
    // Empties the program's event queue, so nothing left from the first part is handled by the
    // second application.
    take_tray_events();
    window.clear();
    commands = fakes.commands();
    use_program_tray();
    app = build_app("1.8.26", commands, args,
                    [](const char*) { return std::optional<std::string>(); });
    ASSERT_TRUE(app.tray) << testing::read_file(folder.file("crash.log"));
    EXPECT_TRUE(app.state.prefs.tray_available);
    frame(0.1);
    EXPECT_TRUE(window.requests().empty()) << "it stays hidden in the tray";
    input.close_requested = true;
    frame(0.2);
    EXPECT_EQ(window.requests(), (std::vector<std::string>{"cancel_close", "hide"}));
    window.clear();

    // Must be made after build_app: it reaches the first item the watcher has taken, and before
    // that there is none.
    testing::TrayHost host(bus.address(), watcher);
    ASSERT_EQ(host.error(), "");
    ASSERT_TRUE(host.click_icon("Activate")) << host.error();
    // The click is handled on the tray's thread, so the test waits for the request; running the
    // next frame at once could come too early.
    EXPECT_EQ(raised.wait_for(1), (std::vector<TrayRequest>{{TrayEvent::Open, true}}));
    frame(0.3);
    // Raised by the handler, then opened by the frame's code 0.
    EXPECT_EQ(window.requests(), (std::vector<std::string>{"show", "focus", "show", "focus"}));
    // app belongs to the fixture and would otherwise outlive the bus, the watcher and the log,
    // which are locals of this test.
    app = MainApp();  // the icon goes before the bus
}

TEST_F(AppTest, SplashHoldsTheDrawingButNotThePolls) {
    build();
    // Put before the first frame, so the notes are ready while the splash is still up. The text is
    // shown as it stands; the version stored afterwards is the program's own, 1.8.26.
    app.release_notes->put("What's new in 1.8.27");
    frame(2.5, 1.0);
    EXPECT_EQ(fakes.poll_times, std::vector<double>{2.5});
    const auto requests = window.requests();
    // The splash asks for the next frame at once, since otherwise nothing would move it on without
    // input.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "repaint"), requests.end());
    EXPECT_TRUE(toasts().empty());  // results wait for the first real frame

    // 1.6 s after construction the splash is over, and this first real frame collects the waiting
    // result.
    frame(2.6, 1.6);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0].text, "What's new in 1.8.27");
    EXPECT_EQ(toasts()[0].kind, ToastKind::Success);
    EXPECT_EQ(toasts()[0].lifetime, kToastLifetime);
    // Stored once by construction (first start) and once when the notes were shown.
    EXPECT_EQ(fakes.stored_versions, (std::vector<std::string>{"1.8.26", "1.8.26"}));
}

TEST_F(AppTest, ASettingsNoticeIsShownOnceAsAFailureToast) {
    build();
    fakes.settings_notices = {
        "Your settings file could not be read: it is not valid JSON "
        "(error at byte 9). Settings started afresh; the old file is kept "
        "as /cfg/config.json.bad.1."};
    // The first frame takes the notice out of the queue and the second finds none, so a single
    // toast remains.
    frame(0.1);
    frame(0.2);
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, ToastKind::Failure);
    EXPECT_NE(shown[0].text.find("/cfg/config.json.bad.1"), std::string::npos);
    EXPECT_EQ(shown[0].lifetime, kSettingsNoticeLifetime);
}

TEST_F(AppTest, BackgroundResultsBecomeToasts) {
    build();
    fakes.drift = true;
    fakes.report_link = "https://example.test/r/1";
    fakes.record =
        RecordNotice{"New damage record: 250,000", "20260101_000000_ship_map.wowsreplay"};
    // The picture is 2 by 1 pixels with four bytes each, which gives the 8 bytes of the vector.
    fakes.share_card =
        ShareCardResult{"", "/tmp/card.png", 2, 1, std::vector<std::uint8_t>(8, 200)};
    frame(0.1);
    const auto shown = toasts();
    // The four results arrive in the same frame, and the checks below rely on their order: game
    // notice, report link, record, share card.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text,
              "Game 13.5 post-battle data looks new — an agent update may be needed for full "
              "stats. Live line-ups still work.");
    EXPECT_EQ(shown[0].kind, ToastKind::Started);
    EXPECT_EQ(shown[1].text, "Link copied — battle report opened in your browser.");
    EXPECT_EQ(window.clipboard_text(), "https://example.test/r/1");
    EXPECT_EQ(shown[2].kind, ToastKind::PersonalBest);
    EXPECT_EQ(shown[2].lifetime, kActionToastLifetime);
    EXPECT_EQ(shown[2].action,
              (ToastAction{ToastAction::Kind::OpenReport, "20260101_000000_ship_map.wowsreplay"}));
    EXPECT_EQ(shown[3].text, "Card saved — paste it anywhere.");
    EXPECT_EQ(shown[3].action, (ToastAction{ToastAction::Kind::RevealFile, "/tmp/card.png"}));
    const auto png = window.clipboard_png();
    ASSERT_GE(png.size(), 8u);
    // A PNG file carries the letters PNG from its second byte on, so this shows that the raw
    // pixels were encoded before they were copied.
    EXPECT_EQ(png[1], 'P');

    // The game notice comes once per run; a failed card says why.
    dismiss_toast(*fakes.toasts, shown[0].text);
    // Only the error is given; a result with an error becomes a failure toast.
    fakes.share_card = ShareCardResult{"disk full"};
    frame(0.2);
    const auto later = toasts();
    EXPECT_EQ(later.back().text, "Share card failed: disk full");
    EXPECT_EQ(later.back().kind, ToastKind::Failure);
    // fakes.drift is still true and the first notice was dismissed, so a repeated one would be
    // counted here. rfind with position 0 matches only at the start of the text.
    EXPECT_EQ(std::count_if(later.begin(), later.end(),
                            [](const Toast& t) { return t.text.rfind("Game ", 0) == 0; }),
              0);

    // A desktop without xclip: the card is saved, and the toast does not promise a paste.
    window.fail_clipboard_png("cannot copy the image: xclip is not installed");
    // A different path from the first card, so the last toast can be told from the earlier one.
    fakes.share_card =
        ShareCardResult{"", "/tmp/card2.png", 2, 1, std::vector<std::uint8_t>(8, 200)};
    frame(0.3);
    EXPECT_EQ(toasts().back().text, "Card saved — it could not be copied to the clipboard.");
    EXPECT_EQ(toasts().back().action,
              (ToastAction{ToastAction::Kind::RevealFile, "/tmp/card2.png"}));
}

TEST_F(AppTest, RepaintDelays) {
    build();
    frame(0.1);
    EXPECT_EQ(window.repaint_delays(), std::vector<double>{0.5});
    // The delays pile up from frame to frame, so without this the list would still hold the first
    // 0.5.
    window.clear();
    push_toast(*fakes.toasts, ToastKind::Success, "Saved", kToastLifetime);
    frame(0.2);
    // The idle delay is still requested; a visible toast adds a shorter one of 0.06 s.
    EXPECT_EQ(window.repaint_delays(), (std::vector<double>{0.5, 0.06}));
}

TEST_F(AppTest, ToastActions) {
    build();
    // A strip takes clicks as soon as one of its toasts has an action; with plain toasts only,
    // clicks are left alone.
    EXPECT_FALSE(toast_strip_takes_clicks({Toast{ToastKind::Success, "plain"}}));
    const Toast share{ToastKind::PersonalBest, "Record!",
                      ToastAction{ToastAction::Kind::OpenReport, "b.wowsreplay"}};
    EXPECT_TRUE(toast_strip_takes_clicks({Toast{ToastKind::Success, "plain"}, share}));

    push_toast(*fakes.toasts, share.kind, share.text, kActionToastLifetime, share.action);
    fakes.history = {
        {"battles", json::array({{{"file", "a.wowsreplay"}}, {{"file", "b.wowsreplay"}}})}};
    // Called directly, without a frame, so the switch of view, the reading of the list and the
    // search for the file happen inside the call. "b.wowsreplay" is the second entry, hence index
    // 1.
    apply_toast_action(app.state, commands, share);
    EXPECT_EQ(app.state.nav.view, AppView::History);
    EXPECT_EQ(app.state.report.pending_report, "b.wowsreplay");
    EXPECT_EQ(app.state.nav.report_index, 1u);
    EXPECT_TRUE(toasts().empty());

    const Toast card{ToastKind::Success, "Card saved — paste it anywhere.",
                     ToastAction{ToastAction::Kind::RevealFile, "/tmp/card.png"}};
    push_toast(*fakes.toasts, card.kind, card.text, kActionToastLifetime, card.action);
    // Hands the path to reveal_path and, like the report action, removes the toast that was
    // clicked.
    apply_toast_action(app.state, commands, card);
    EXPECT_EQ(fakes.revealed, std::vector<std::string>{"/tmp/card.png"});
    EXPECT_TRUE(toasts().empty());
}

TEST_F(AppTest, GlobalKeys) {
    build();
    // Both keys act in the same frame: F1 toggles the help, and digit 3 opens the third view.
    input.keys = {KeyEvent{Key::F1}, KeyEvent{Key::Digit3}};
    frame(0.1);
    EXPECT_TRUE(app.state.dialogs.help_open);
    EXPECT_EQ(app.state.nav.view, AppView::Clan);
    input.keys = {KeyEvent{Key::F1}, KeyEvent{Key::Digit7}};
    input.wants_text_input = true;  // typing a digit into a field switches nothing
    frame(0.2);
    // F1 still closes the help while a field takes text; only the digit is ignored.
    EXPECT_FALSE(app.state.dialogs.help_open);
    EXPECT_EQ(app.state.nav.view, AppView::Clan);
    // frame() does not reset this flag, so the digits below would be ignored without it.
    input.wants_text_input = false;
    // There are seven views, so digit 8 changes nothing and digit 7 opens the last one.
    input.keys = {KeyEvent{Key::Digit8}, KeyEvent{Key::Digit7}};
    frame(0.3);
    EXPECT_EQ(app.state.nav.view, AppView::Armory);
}

TEST_F(AppTest, PlaceholderPanelsDrawEveryView) {
    build();
    push_toast(*fakes.toasts, ToastKind::PersonalBest, "Record!", kActionToastLifetime,
               ToastAction{ToastAction::Kind::OpenReport, "a"});
    // Ordered by the numeric value of AppView, because the loop casts its index to the enum; a new
    // or moved view needs the same change here.
    const char* names[] = {"Battle",      "Battle History",       "Clan Dashboard",
                           "CB Live",     "Matchmaking Analysis", "What-if Simulator",
                           "Armor Viewer"};
    for (int view = 0; view < 7; ++view) {
        PaintRecorder recorder;
        app.state.nav.view = static_cast<AppView>(view);
        // 2.0 s after construction is past the splash. The input time stays below 2.5, so no poll
        // runs and the idle message from construction remains on screen.
        EXPECT_NO_THROW(frame(0.1 * (view + 1), 2.0));
        EXPECT_NE(recorder.find_text(names[view]), nullptr) << names[view];
        EXPECT_NE(recorder.find_text("Looking for World of Warships..."), nullptr);
        EXPECT_NE(recorder.find_text("Record!"), nullptr);
        EXPECT_TRUE(recorder.widget_rect("window_control/2").has_value());
    }
    // During the splash only the splash is drawn.
    PaintRecorder recorder;
    frame(1.0, 0.5);
    EXPECT_NE(recorder.find_text("Tidebell Agent"), nullptr);
    EXPECT_EQ(recorder.find_text("Battle"), nullptr);
}

// --- The program ------------------------------------------------------------------------------

std::string read_all(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, so a log that does not exist yet simply
    // contains no match.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The OS names of the process's threads.
std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    // With the error code, a missing task directory gives an empty range instead of an exception.
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string name = read_all(task.path() / "comm");
        // The kernel ends the name with a newline. A thread that ended meanwhile may leave an
        // empty text, and back() must not be called on that.
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    return names;
}

// An empty result also covers a pipe that could not be opened, so a caller can search the text
// without a separate check.
std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    // Longer lines arrive in pieces of up to 255 characters and are joined again by appending.
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    ::pclose(pipe);
    return output;
}

TEST(Program, StartsItsServicesAndShowsItsWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under Xvfb (scripts/test)";
    tidebell::testing::FakeStatsService service;
    tidebell::testing::TempSettings settings;
    // copy_file does not create folders, so the settings folder has to exist first.
    std::filesystem::create_directories(settings.dir());
    std::filesystem::copy_file(
        std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ship_db" / "ships.v4.json",
        settings.dir() / "ships.v4.json");
    auto& env = settings.env();
    // The environment must be complete before the spawn: the child gets a copy, and later changes
    // here would not reach it.
    env.set("BRINEDEX_API_URL", service.base_url());
    env.set("TIDEBELL_WG_PROXY_URL", service.wg_proxy_url());
    env.unset("TIDEBELL_REPLAYS_PATH");
    env.set("TIDEBELL_WIN_SIZE", "1024x700");
    // Start-up places a desktop launcher: keep it inside the test's own folders.
    tidebell::testing::TempDir home;
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home.path() / ".config").string());

    const char* argv[] = {TIDEBELL_AGENT_PATH, nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno, so 0 means success.
    // The null arguments let the child inherit the open files and default attributes.
    ASSERT_EQ(::posix_spawn(&pid, TIDEBELL_AGENT_PATH, nullptr, nullptr,
                            const_cast<char* const*>(argv), environ),
              0);

    // The program needs a few seconds under the sanitizers; poll with a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // All three are worked out anew in each pass, so the loop ends early only when they hold
    // together in one pass.
    bool started = false;
    bool threads = false;
    bool shown = false;
    while (std::chrono::steady_clock::now() < deadline && !(started && threads && shown)) {
        // The version is part of the searched text, so this line has to change with the program's
        // version.
        started = read_all(settings.file("crash.log"))
                      .find("| startup | Tidebell Agent 1.8.26 starting") != std::string::npos;
        const auto names = thread_names(pid);
        auto has = [&](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        // Linux keeps at most 15 characters of a thread name, which is why the last one is cut off
        // after "wor".
        threads = has("battle-reader") && has("hidden-pump") && has("tidebell-bg-wor");
        // xwininfo reports IsViewable only for a mapped window. While there is none it prints an
        // error, which is discarded, and the search fails until the next pass.
        shown = command_output("xwininfo -name 'Tidebell Agent' 2>/dev/null").find("IsViewable") !=
                std::string::npos;
        int status = 0;
        // With WNOHANG the result is 0 while the child is running. Any other value ends the test
        // at once instead of polling on until the deadline.
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(threads);
    EXPECT_TRUE(shown);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    // Waits without a limit and collects the child, so none is left behind. How it ended is not
    // checked.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

}  // namespace
}  // namespace tidebell::ui
