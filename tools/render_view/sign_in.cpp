// The "Wargaming account" window in its states: "signin-out" (signed out, idle), "signin-waiting"
// (waiting for the browser), "signin-link" (waiting, the browser could not be opened: the link
// to copy), "signin-failed" (the error line), "signin-in" (signed in) and "signin-conn" (the
// connection report under the test button).
#include <imgui.h>

#include <memory>
#include <string>

#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/dialogs/sign_in_card.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

// The starting point of every sign-in picture; setups change single fields of it or leave it
// alone.
SignInStatus signed_out() {
    SignInStatus status;
    status.login_phase = "idle";
    return status;
}

struct SignInView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    FrameInput input;
    ModalBodies bodies;
    StillWindow window;
    // The connection test's answer, untouched by default: not running and not done. The status
    // command reads this member whenever it is polled.
    json diag = {{"running", false}, {"done", false}, {"ok", false}, {"message", ""}};
};

// Builds the signed-out window, lets setup alter it, then returns the draw callback. Setup runs
// after the defaults are in place, so it can override both state and commands; "signin-link"
// relies on this to replace finish_wg_login.
DrawFrame sign_in_view(const std::function<void(SignInView&)>& setup) {
    auto view = std::make_shared<SignInView>();
    view->app.state.dialogs.auth_open = true;
    view->app.state.sign_in.auth_status.status = signed_out();
    // The default poll answer says that the sign-in is still running and pending, so a waiting
    // window stays waiting instead of finishing or failing while it is drawn.
    view->commands.settings.finish_wg_login = [] {
        return json{
            {"signed_in", false}, {"login_phase", "running"}, {"ok", true}, {"pending", true}};
    };
    // Reads diag at call time instead of copying it now. That is why setup, which runs on the next
    // line, can still change the report that is shown.
    view->commands.settings.conn_diag_status = [view] { return view->diag; };
    setup(*view);
    view->bodies.sign_in = [view](SignInState& sign_in, DialogFrame& frame) {
        sign_in_body(sign_in, frame, view->commands, view->window);
    };
    return [view] { draw_modal_dialogs(view->app, view->commands, view->input, view->bodies); };
}

const ViewRegistration kOut("signin-out",
                            [](const RenderArgs&) { return sign_in_view([](SignInView&) {}); });

const ViewRegistration kWaiting("signin-waiting", [](const RenderArgs&) {
    // Sets the pending flag and a region; the default poll answer does the rest by never reporting
    // an end.
    return sign_in_view([](SignInView& view) {
        view.app.state.sign_in.login_pending = true;
        view.app.state.sign_in.region = "na";
    });
});

// The link reaches the card as a running sign-in's progress text, through the card's poll.
const ViewRegistration kLink("signin-link", [](const RenderArgs&) {
    return sign_in_view([](SignInView& view) {
        view.app.state.sign_in.login_pending = true;
        view.app.state.sign_in.login_polled_at = -1;  // the first frame polls
        // Takes the place of the default answer. The phase is still "running" and pending is still
        // true, so login_error here accompanies a sign-in that goes on, unlike the final error in
        // "signin-failed".
        view.commands.settings.finish_wg_login = [] {
            return json{
                {"signed_in", false},
                {"login_phase", "running"},
                {"login_error",
                 "Could not open your browser automatically. Open this link to sign in:\n"
                 "https://api.brinedex.app/api/auth/monitor/start?port=47821&region=eu&state="
                 "5f0c1a9e7b3d4c2a8e6f1b0d9c7a3e52"},
                {"ok", true},
                {"pending", true}};
        };
    });
});

const ViewRegistration kFailed("signin-failed", [](const RenderArgs&) {
    // The error is written straight into the sign-in state and login_pending is not raised, so the
    // text stands as the result of an attempt that is over.
    return sign_in_view([](SignInView& view) {
        view.app.state.sign_in.login_error =
            "Sign-in timed out. Finish signing in and granting access in the browser window, "
            "then try again.";
    });
});

const ViewRegistration kIn("signin-in", [](const RenderArgs&) {
    return sign_in_view([](SignInView& view) {
        // Edits the signed-out status in place, so login_phase remains "idle": being signed in is
        // told by signed_in, not by the phase.
        SignInStatus& status = view.app.state.sign_in.auth_status.status;
        status.signed_in = true;
        status.display = "[IRON] Kapitan (EU)";
        status.region = "eu";
    });
});

const ViewRegistration kConn("signin-conn", [](const RenderArgs&) {
    return sign_in_view([](SignInView& view) {
        // Replaces the whole report with a finished one. One of its two probes succeeds and the
        // other fails, so ok is false although done is true. The long message with its line breaks
        // and blank lines also shows how the report wraps under the button.
        view.diag = {{"running", false},
                     {"done", true},
                     {"ok", false},
                     {"message",
                      "Region: eu\nWG app-id: built-in default (32 chars)\nSystem proxy: none "
                      "detected\n\nStats API  (https://wg-relay.brinedex.app/\u2026/eu):\n  OK "
                      "\u2014 reachable, app-id accepted\nLogin API  "
                      "(https://api.worldoftanks.eu):\n  FAILED \u2014 Could not connect to the "
                      "server.\n\n\u2192 A FAILED line means your machine can't reach Wargaming "
                      "directly. If you're on a company/school network or VPN, that's the cause "
                      "\u2014 try without the VPN, or set a system proxy (the app now uses it)."}};
    });
});

}  // namespace

}  // namespace tidebell::render_view
