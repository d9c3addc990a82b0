/*
 * Draws the sign-in card in a headless ImGui, one frame at a time, and checks both what it paints
 * and what it leaves in the app state. The first group of tests answers the card's commands from
 * plain fields, so a test sets an answer, draws a frame, then reads the counters and the recorded
 * painting. The last test puts the program's own sign-in commands behind the same card, with a run
 * on its own thread and a local HTTP callback to end it. Both groups share one frame helper that
 * clears the recorder first, so a check on painted text speaks of the latest frame alone.
 */
#include "ui/dialogs/sign_in_card.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/core_commands.hpp"
#include "commands/sign_in.hpp"
#include "support/joining_starter.hpp"
#include "support/neutral_commands.hpp"
#include "support/signin_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;

// Commands that answer from fields and count their calls.
struct FakeSignIn {
    // By default a sign-in starts and then stays pending. A test overwrites a field before the
    // frame that should read it.
    json finish = {{"ok", true}, {"pending", true}};
    json start = {{"ok", true}, {"pending", true}};
    json status = {{"signed_in", false}, {"login_phase", "idle"}};
    json diag = {{"running", false}, {"done", false}, {"ok", false}, {"message", ""}};
    int finishes = 0;
    int status_fetches = 0;
    int conn_resets = 0;
    std::vector<std::string> started_regions;

    // The lambdas hold a pointer to this object and read its fields when called. An answer changed
    // later is therefore seen by commands built earlier, but the object must outlive them and stay
    // where it is.
    AppCommands commands() {
        AppCommands c = tidebell::testing::neutral_app_commands();
        c.settings.finish_wg_login = [this] {
            ++finishes;
            return finish;
        };
        c.settings.start_wg_login = [this](const std::string& region) {
            started_regions.push_back(region);
            return start;
        };
        c.settings.get_wg_auth_status = [this] {
            ++status_fetches;
            return status;
        };
        c.settings.logout_wg = [] { return json{{"signed_in", false}}; };
        c.settings.conn_diag_status = [this] { return diag; };
        c.settings.reset_conn_diag_status = [this] { ++conn_resets; };
        return c;
    }
};

// One frame of the card alone in a 400-wide window, its painting recorded afresh.
void card_frame(HeadlessImGui& gui, PaintRecorder& recorder, SignInState& sign_in,
                const AppCommands& commands, testing::RecordingWindow& window) {
    // Without this, text from an earlier frame would still be found and the checks that something
    // is not shown would fail.
    recorder.clear();
    gui.frames(1, [&] {
        // A fixed place and size keep each widget's rectangle steady, so a position read in one
        // frame can be clicked in a later one.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("card");
        sign_in_card(sign_in, commands, gui.time(), window);
        ImGui::End();
    });
}

// The order of the members matters: commands is built from fake and points into it, so fake has to
// come first.
struct SignInCardTest : ::testing::Test {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;
    FakeSignIn fake;
    AppCommands commands = fake.commands();
    AppState state;
    testing::RecordingWindow window;

    void frame() { card_frame(gui, recorder, state.sign_in, commands, window); }
    // A click takes four frames: one to lay out and record the widget, one with the mouse over it,
    // one with the button down and one with it up, since an ImGui button acts on release by
    // default. Afterwards the recorder holds the release frame.
    void click(const std::string& id) {
        frame();
        // A failed assertion here leaves this helper only; the calling test goes on.
        const auto rect = recorder.widget_rect(id);
        ASSERT_TRUE(rect) << id;
        ImGui::GetIO().MousePos = rect->centre();
        frame();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
    }
    bool shows(std::string_view text) const { return recorder.find_text(text) != nullptr; }
};

// The first poll comes at once at 10.0. At 10.39 only 0.39 s have passed, so the count stays at 1;
// at 10.4 the full 0.4 s are over and it becomes 2.
TEST_F(SignInCardTest, PollsEveryFourTenthsOfASecondUntilTheSignInEnds) {
    state.sign_in.login_pending = true;
    gui.set_time(10.0);
    frame();
    EXPECT_TRUE(shows("Waiting for browser sign-in\u2026"));
    EXPECT_FALSE(shows("Sign in with Wargaming"));
    EXPECT_EQ(fake.finishes, 1);
    gui.set_time(10.39);
    frame();
    EXPECT_EQ(fake.finishes, 1);  // too early
    gui.set_time(10.4);
    fake.finish = {{"ok", false}, {"error", "Sign-in cancelled"}};
    fake.status = {{"signed_in", false}, {"login_phase", "idle"}};
    frame();
    EXPECT_EQ(fake.finishes, 2);
    EXPECT_FALSE(state.sign_in.login_pending);
    EXPECT_EQ(state.sign_in.login_error, "Sign-in cancelled");
    // A count of one also shows that the pending answer at 10.0 fetched no status; the fetch
    // belongs to the end of the sign-in.
    EXPECT_EQ(fake.status_fetches, 1);
    // One more frame is drawn before looking for the error, so the check does not depend on
    // whether the card polls before or after it paints that line.
    frame();
    const PaintRecord* error = recorder.find_text("Sign-in cancelled");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, rgb(0xe06b63));
}

// An error in the status wins over the one kept in the field, and with neither the line is empty.
TEST_F(SignInCardTest, ErrorLinePrecedenceAndARefusedStart) {
    SignInStatus from_status;
    from_status.login_error = "from status";
    EXPECT_EQ(sign_in_error_line(from_status, "field"), "from status");
    EXPECT_EQ(sign_in_error_line(SignInStatus{}, "field"), "field");
    EXPECT_EQ(sign_in_error_line(SignInStatus{}, ""), "");

    fake.start = {{"ok", false}, {"error", "Sign-in already in progress"}};
    state.sign_in.region = "asia";
    click("Sign in with Wargaming");
    EXPECT_EQ(fake.started_regions, std::vector<std::string>{"asia"});
    EXPECT_FALSE(state.sign_in.login_pending);
    // No frame is drawn after the click, so the refusal must already be painted in the frame of
    // the release.
    EXPECT_TRUE(shows("Sign-in already in progress"));
    EXPECT_FALSE(shows("Waiting for browser sign-in\u2026"));
}

TEST_F(SignInCardTest, SignedInStatusesAndSigningOutWhileWaiting) {
    // Null, a number and an object without "signed_in" are all read as signed out, so the card
    // goes on offering the button.
    for (const json& odd : {json(nullptr), json(5), json{{"display", "x"}}}) {
        store_sign_in_status(state.sign_in.auth_status, odd);
        frame();
        EXPECT_TRUE(shows("Sign in with Wargaming")) << odd;
    }
    store_sign_in_status(state.sign_in.auth_status,
                         {{"signed_in", true}, {"account_id", 7}, {"region", "asia"}});
    // The fake's finish answer is still pending, so a poll leaves this flag set and it is the
    // sign-out that clears it.
    state.sign_in.login_pending = true;
    frame();
    EXPECT_TRUE(shows("Signed in as "));
    EXPECT_TRUE(shows("Region \u00b7 ASIA"));
    click("Sign out");
    EXPECT_FALSE(state.sign_in.login_pending);
    // The logout command's answer replaces the stored status whole, and the decoded record beside
    // it follows.
    EXPECT_EQ(state.sign_in.auth_status.answer, (json{{"signed_in", false}}));
    EXPECT_FALSE(state.sign_in.auth_status.status.signed_in);
}

TEST_F(SignInCardTest, ClosingForgetsTheWaitTheErrorAndTheReport) {
    state.dialogs.auth_open = true;
    state.sign_in.login_pending = true;
    state.sign_in.login_error = "old";
    EXPECT_TRUE(close_dialog(state, Dialog::SignIn, commands));
    EXPECT_FALSE(state.sign_in.login_pending);
    EXPECT_EQ(state.sign_in.login_error, "");
    EXPECT_EQ(fake.conn_resets, 1);

    // The card is drawn directly here, whatever the dialog's open flag says. A finished report
    // leaves the test button in place, while a running one replaces it with a progress text.
    fake.diag = {{"running", false},
                 {"done", true},
                 {"ok", true},
                 {"message", "Region: eu\n\u2192 All good"}};
    frame();
    EXPECT_TRUE(recorder.widget_rect("Test connection"));
    EXPECT_NE(recorder.find_text("Region: eu"), nullptr);
    fake.diag = {{"running", true}, {"done", false}, {"ok", false}, {"message", "Testing"}};
    frame();
    EXPECT_TRUE(shows("Testing connection\u2026"));
    EXPECT_FALSE(recorder.widget_rect("Test connection"));
}

// The card over the program's own sign-in commands, with a browser that cannot be opened: the
// link to open by hand shows, selectable, while the run still waits for its callback.
struct SignInCardRunTest : tidebell::testing::SignInTest {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;
    AppState state;
    testing::RecordingWindow window;
    tidebell::testing::JoiningStarter threads;
    tidebell::testing::BrowserHook browser;
    // Jobs handed to this state run at once on the calling thread, so no background pool takes
    // part in the poll.
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [](BackgroundJob job) {
        job();
        return std::string();
    });
    AppCommands commands = tidebell::testing::neutral_app_commands();

    SignInCardRunTest() {
        WgLoginOptions options = default_wg_login_options();
        // Ports of their own: the sign-in tests hold the program's ones.
        options.first_port = 47851;
        options.last_port = 47859;
        options.wait = std::chrono::seconds(20);  // a failed test's run ends by itself
        browser.install(options, false);
        // The command keeps its own copy of the options, taken after the browser hook was
        // installed with them.
        commands.settings.start_wg_login = [this, options](const std::string& region) {
            return start_wg_login(region, threads.starter(), options);
        };
        commands.settings.finish_wg_login = [this] { return finish_wg_login(api); };
        commands.settings.get_wg_auth_status = [this] { return get_wg_auth_status(*api); };
    }
    // The run's thread must end before the members it uses are destroyed. The test may have joined
    // it already, and joining twice throws, hence the check. After an early failure this can block
    // until the run's 20 s wait is over.
    ~SignInCardRunTest() override {
        for (auto& thread : threads.threads)
            if (thread.joinable()) thread.join();
    }

    // Times are given by hand to steer the 0.4 s poll: 1.0 polls, 1.1 only repaints, 2.0 polls
    // again.
    void frame(double at) {
        gui.set_time(at);
        card_frame(gui, recorder, state.sign_in, commands, window);
    }
    // Looks inside each painted text, for messages that carry more than the words asked for.
    bool shows_part(std::string_view part) const {
        for (const PaintRecord& record : recorder.of_kind(PaintKind::Text))
            if (record.text.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SignInCardRunTest, ShowsTheLinkWhileTheRunWaits) {
    start_sign_in(state.sign_in, commands);
    ASSERT_TRUE(state.sign_in.login_pending);
    const std::string address = browser.address();  // the run tried the browser, and failed
    ASSERT_TRUE(address.starts_with(fake_service.base_url() + "/api/auth/monitor/start?port="));
    // The run stores the link as its progress just after the browser call returns, on its own
    // thread: the card's poll must come after that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop ends on the link's arrival or on the deadline; the assertion after it tells the two
    // apart.
    while (login_progress_snapshot().error.empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(login_progress_snapshot().error.empty());

    frame(1.0);  // the poll brings the run's status
    frame(1.1);
    EXPECT_TRUE(shows_part("Waiting for browser sign-in"));
    EXPECT_TRUE(shows_part("Could not open your browser automatically."));
    EXPECT_TRUE(recorder.widget_rect("sign-in-link"));
    // The link travels in the progress's error text, yet the phase stays "running": a non-empty
    // error does not mean that the run has ended.
    EXPECT_EQ(login_progress_snapshot().phase, "running");

    // The user opens the link by hand; here its callback ends the run.
    const std::string port = address.substr(address.find("port=") + 5, 5);
    // The port is cut as exactly five digits, which fits 47851 to 47859. The state is everything
    // up to the end, so it has to be the link's last parameter.
    const std::string state_param = address.substr(address.find("state=") + 6);
    httplib::Client callback("127.0.0.1", std::stoi(port));
    ASSERT_TRUE(callback.Get("/wg/callback?error=closed&state=" + state_param));
    for (auto& thread : threads.threads)
        thread.join();
    // The thread is joined before this frame, so the poll at 2.0 finds the run's final outcome.
    frame(2.0);
    EXPECT_FALSE(state.sign_in.login_pending);
    EXPECT_EQ(state.sign_in.login_error, "closed");
    frame(2.1);
    EXPECT_FALSE(recorder.widget_rect("sign-in-link"));
}

}  // namespace
}  // namespace tidebell::ui
