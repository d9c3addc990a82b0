// The "settings" view: the settings window over an empty screen, in one named state given as
// --fixture NAME: "signed-out" (the default), "signed-in", "key-saved", "folder-refused",
// "no-dialog" (a folder found by itself; "Change replays folder" found no folder dialog),
// "update-checking", "update-latest", "update-failed", "update-available", "autostart-error".
// The "help" view: the help window, in the state "idle" (the default), "running",
// "finished-ok", "finished-warn", "finished-fail" or "detecting-version".
#include "ui/dialogs/settings.hpp"

#include <imgui.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "monitor/arena_info.hpp"
#include "render_view.hpp"
#include "settings/settings_defaults.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/dialogs/help.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

// State and commands for one modal dialog, used by both the settings and the help view. It lives
// on the heap at a fixed address, because the callbacks in bodies point back into it.
struct DialogView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    FrameInput input;
    StillWindow window;
    ModalBodies bodies;
};

// Reports a mistyped state on stderr and carries on, so the view is still drawn in its base state.
// An empty name means the default and is accepted silently.
void check_state(const char* view, const std::string& state, const std::set<std::string>& known) {
    if (!state.empty() && !known.contains(state))
        std::fprintf(stderr, "%s: unknown state \"%s\"\n", view, state.c_str());
}

// Fills in the base state first (dialog open, a configured replays folder, no tray), then lets the
// named state change a few fields on top. "signed-out" matches none of the branches below and so
// shows the base as it is.
std::shared_ptr<DialogView> settings_view(const std::string& state) {
    check_state(
        "settings", state,
        {"signed-out", "signed-in", "key-saved", "folder-refused", "no-dialog", "update-checking",
         "update-latest", "update-failed", "update-available", "autostart-error"});
    auto view = std::make_shared<DialogView>();
    AppState& s = view->app.state;
    s.dialogs.settings_open = true;
    s.prefs.share_battle_data = true;
    s.prefs.tray_available = false;
    view->app.version = "1.8.26";
    s.live.status.status.replays_path_configured =
        "/home/player/Games/world_of_warships/drive_c/Games/World_of_Warships/replays";
    view->commands.shell.stats_site_host = std::string(kStatsSiteName);
    if (state == "signed-in") {
        SignInStatus& sign_in = s.sign_in.auth_status.status;
        sign_in.signed_in = true;
        sign_in.display = "Captain_Brine";
        sign_in.region = "eu";
        s.prefs.streamer_mode = true;
        s.prefs.start_with_windows = true;
    }
    // This state also empties the configured folder, so it shows a saved key and an unset replays
    // path together.
    if (state == "key-saved") {
        s.prefs.stats_key_saved = true;
        s.live.status.status.replays_path_configured.clear();
    }
    if (state == "folder-refused") s.dialogs.folder_rejected = true;
    // With the configured path emptied, the watched path is the one folder left to show, which is
    // what separates a found folder from a chosen one.
    if (state == "no-dialog") {
        s.live.status.status.replays_path_configured.clear();
        s.live.status.status.replays_path_watched =
            "/home/player/.local/share/Steam/steamapps/common/World of Warships/replays";
        s.dialogs.no_folder_dialog = true;
    }
    // Any name with this prefix gets a slot, but the outcome is put in just for the three finished
    // states. "update-checking" leaves the slot empty, and an empty slot is how a check still
    // under way is represented.
    if (state.starts_with("update-")) {
        UpdateCheckSlot cell = make_slot<UpdateCheckOutcome>();
        if (state == "update-latest") cell->put(UpToDate{});
        if (state == "update-failed")
            cell->put(UpdateCheckFailed{"manifest request failed: connection refused"});
        if (state == "update-available") {
            UpdateManifest manifest;
            manifest.version = "1.9.0";
            cell->put(manifest);
        }
        s.update.update_check = cell;
    }
    // The raw message passes through autostart_error_text, so the picture shows the wording that
    // function builds rather than the bare system error.
    if (state == "autostart-error")
        s.prefs.autostart_error = autostart_error_text(
            "can't write the autostart entry (/home/player/.config/autostart: permission denied)");
    // The init-capture stores a raw pointer under the name view. Capturing the shared_ptr would
    // make the DialogView own itself through its own bodies, and it would never be freed. The
    // pointer stays valid because the draw callback holds the shared_ptr.
    view->bodies.settings = [view = view.get()](AppState& state, DialogFrame& frame) {
        settings_body(state, frame, view->commands, view->window);
    };
    return view;
}

// Picks the three self-test answers from the state name, then installs commands that return them.
// The dialog therefore reads its state by polling commands, as JSON, rather than from fields set
// on the app.
std::shared_ptr<DialogView> help_view(const std::string& state) {
    check_state(
        "help", state,
        {"idle", "running", "finished-ok", "finished-warn", "finished-fail", "detecting-version"});
    auto view = std::make_shared<DialogView>();
    view->app.state.dialogs.help_open = true;
    view->app.version = "1.8.26";
    AppCommands& c = view->commands;
    c.shell.stats_site_host = std::string(kStatsSiteName);
    // The answers in the commands' own shapes: every member of a diagnostics slot, the patch
    // check's running value or its result.
    const auto diag = [](bool running, bool done, bool ok, std::string message) {
        // The builds and live-stats checks share this shape: ok has a meaning once done is true.
        return json{{"running", running}, {"done", done}, {"ok", ok}, {"message", message}};
    };
    // The patch check reports a graded overall ("ok", "warn", "fail") and a summary instead of ok
    // and message, so it can't use diag. A result built here is by definition finished.
    const auto patch_result = [](std::string overall, std::string summary) {
        return json{{"running", false}, {"done", true}, {"overall", overall}, {"summary", summary}};
    };
    // Neither running nor done: the values that "idle" and "detecting-version" keep, and that any
    // check not named in a branch below falls back to.
    json patch = json{{"running", false}, {"done", false}};
    json builds = diag(false, false, false, "");
    json livestats = diag(false, false, false, "");
    if (state == "running") {
        patch = {{"running", true}, {"done", false}};
        builds = diag(true, false, false, "");
        livestats = diag(true, false, false, "");
    } else if (state == "finished-ok") {
        patch = patch_result("ok", "Ready for game 14.1: every replay of this patch read cleanly.");
        builds = diag(false, true, true, "Upload endpoint OK (HTTP 204).");
        livestats = diag(false, true, true, "Live stats OK for 24 players.");
    } else if (state == "finished-warn") {
        // The patch check warns and the builds check fails, while live stats stays idle, so
        // finished and unstarted rows appear in one picture.
        patch =
            patch_result("warn", "No replay of the current patch yet — play one battle to check.");
        builds =
            diag(false, true, false, "Upload rejected (HTTP 401): the API key was not accepted.");
    } else if (state == "finished-fail") {
        // The reverse mix: patch and live stats have failed and the builds check has not been
        // started.
        patch = patch_result("fail", "Replays of game 14.1 could not be read: the format changed.");
        livestats =
            diag(false, true, false,
                 "Live stats failed: could not reach brinedex.app or api.worldofwarships.*.");
    }
    const bool detecting = state == "detecting-version";
    // Schema drift is raised together with the failed patch check, so the version line and the
    // check result tell the same story.
    const bool warns = state == "finished-fail";
    // Each command captures its answer by value and returns a copy on every poll, so a "running"
    // check stays running however many frames are drawn.
    c.settings.patch_selftest_status = [patch] { return patch; };
    c.settings.builds_selftest_status = [builds] { return builds; };
    c.settings.livestats_selftest_status = [livestats] { return livestats; };
    // The return type is spelled out because the two returns, nullopt and an array, have different
    // types and could not be deduced to one. No value means that no game version has been seen
    // yet.
    c.shell.last_seen_game_version = [detecting]() -> SeenGameVersion {
        if (detecting) return std::nullopt;
        return std::array<std::uint32_t, 3>{14, 1, 0};
    };
    c.shell.replay_schema_drift = [warns] { return warns; };
    // The seen version has three parts and GameVersion four, so the last is filled with 0: {14, 1,
    // 0} becomes {14, 1, 0, 0}. Without a seen version, full stays empty and the text function is
    // given that.
    c.settings.game_version_status_text = [](const SeenGameVersion& version, bool drift) {
        std::optional<GameVersion> full;
        if (version) full = GameVersion{(*version)[0], (*version)[1], (*version)[2], 0};
        return game_version_status_text(full, drift);
    };
    view->bodies.help = [view = view.get()](SettingsMirror& prefs, std::string_view app_version,
                                            DialogFrame& frame) {
        help_body(prefs, app_version, frame, view->commands, view->window);
    };
    return view;
}

const ViewRegistration kSettings("settings", [](const RenderArgs& args) -> DrawFrame {
    auto view = settings_view(args.fixture);
    // Capturing the shared_ptr here is what keeps the raw pointer inside bodies valid during each
    // frame.
    return [view] { draw_modal_dialogs(view->app, view->commands, view->input, view->bodies); };
});

const ViewRegistration kHelp("help", [](const RenderArgs& args) -> DrawFrame {
    auto view = help_view(args.fixture);
    return [view] { draw_modal_dialogs(view->app, view->commands, view->input, view->bodies); };
});

}  // namespace

}  // namespace tidebell::render_view
