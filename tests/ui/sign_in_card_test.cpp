#include "ui/dialogs/sign_in_card.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/neutral_commands.hpp"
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
    json finish = {{"ok", true}, {"pending", true}};
    json start = {{"ok", true}, {"pending", true}};
    json status = {{"signed_in", false}, {"login_phase", "idle"}};
    json diag = {{"running", false}, {"done", false}, {"ok", false}, {"message", ""}};
    int finishes = 0;
    int status_fetches = 0;
    int conn_resets = 0;
    std::vector<std::string> started_regions;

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

struct SignInCardTest : ::testing::Test {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;
    FakeSignIn fake;
    AppCommands commands = fake.commands();
    AppState state;
    testing::RecordingWindow window;

    void frame() {
        recorder.clear();
        gui.frames(1, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("card");
            sign_in_card(state.sign_in, commands, gui.time(), window);
            ImGui::End();
        });
    }
    void click(const std::string& id) {
        frame();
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
    EXPECT_EQ(fake.status_fetches, 1);
    frame();
    const PaintRecord* error = recorder.find_text("Sign-in cancelled");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, rgb(0xe06b63));
}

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
    EXPECT_TRUE(shows("Sign-in already in progress"));
    EXPECT_FALSE(shows("Waiting for browser sign-in\u2026"));
}

TEST_F(SignInCardTest, SignedInStatusesAndSigningOutWhileWaiting) {
    for (const json& odd : {json(nullptr), json(5), json{{"display", "x"}}}) {
        store_sign_in_status(state.sign_in.auth_status, odd);
        frame();
        EXPECT_TRUE(shows("Sign in with Wargaming")) << odd;
    }
    store_sign_in_status(state.sign_in.auth_status,
                         {{"signed_in", true}, {"account_id", 7}, {"region", "asia"}});
    state.sign_in.login_pending = true;
    frame();
    EXPECT_TRUE(shows("Signed in as "));
    EXPECT_TRUE(shows("Region \u00b7 ASIA"));
    click("Sign out");
    EXPECT_FALSE(state.sign_in.login_pending);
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

}  // namespace
}  // namespace tidebell::ui
