// The "settings" view: the settings window over an empty screen, in one named state given as
// --fixture NAME: "signed-out" (the default), "signed-in", "key-saved", "folder-refused",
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

struct DialogView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    FrameInput input;
    StillWindow window;
    ModalBodies bodies;
};

void check_state(const char* view, const std::string& state, const std::set<std::string>& known) {
    if (!state.empty() && !known.contains(state))
        std::fprintf(stderr, "%s: unknown state \"%s\"\n", view, state.c_str());
}

std::shared_ptr<DialogView> settings_view(const std::string& state) {
    check_state("settings", state,
                {"signed-out", "signed-in", "key-saved", "folder-refused", "update-checking",
                 "update-latest", "update-failed", "update-available", "autostart-error"});
    auto view = std::make_shared<DialogView>();
    AppState& s = view->app.state;
    s.dialogs.settings_open = true;
    s.prefs.share_battle_data = true;
    s.prefs.tray_available = false;
    view->app.version = "1.8.26";
    view->app.last_status = json{{"replays_path_configured",
                                  "/home/player/Games/world_of_warships/drive_c/Games/"
                                  "World_of_Warships/replays"}};
    view->commands.shell.stats_site_host = std::string(kStatsSiteName);
    s.sign_in.auth_status = json{{"signed_in", false}};
    if (state == "signed-in") {
        s.sign_in.auth_status =
            json{{"signed_in", true}, {"display", "Captain_Brine"}, {"region", "eu"}};
        s.prefs.streamer_mode = true;
        s.prefs.start_with_windows = true;
    }
    if (state == "key-saved") {
        s.prefs.stats_key_saved = true;
        view->app.last_status = json::object();
    }
    if (state == "folder-refused") s.dialogs.folder_rejected = true;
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
    if (state == "autostart-error")
        s.prefs.autostart_error = autostart_error_text(
            "can't write the autostart entry (/home/player/.config/autostart: permission denied)");
    view->bodies.settings = [view = view.get()](MainApp& app, DialogFrame& frame) {
        settings_body(app, frame, view->commands, view->window);
    };
    return view;
}

std::shared_ptr<DialogView> help_view(const std::string& state) {
    check_state(
        "help", state,
        {"idle", "running", "finished-ok", "finished-warn", "finished-fail", "detecting-version"});
    auto view = std::make_shared<DialogView>();
    view->app.state.dialogs.help_open = true;
    view->app.version = "1.8.26";
    AppCommands& c = view->commands;
    c.shell.stats_site_host = std::string(kStatsSiteName);
    json patch = json::object();
    json builds = json::object();
    json livestats = json::object();
    if (state == "running") {
        patch = {{"running", true}};
        builds = {{"running", true}};
        livestats = {{"running", true}};
    } else if (state == "finished-ok") {
        patch = {{"done", true},
                 {"overall", "ok"},
                 {"summary", "Ready for game 14.1: every replay of this patch read cleanly."}};
        builds = {{"done", true}, {"ok", true}, {"message", "Upload endpoint OK (HTTP 204)."}};
        livestats = {{"done", true}, {"ok", true}, {"message", "Live stats OK for 24 players."}};
    } else if (state == "finished-warn") {
        patch = {{"done", true},
                 {"overall", "warn"},
                 {"summary", "No replay of the current patch yet — play one battle to check."}};
        builds = {{"done", true},
                  {"ok", false},
                  {"message", "Upload rejected (HTTP 401): the API key was not accepted."}};
    } else if (state == "finished-fail") {
        patch = {{"done", true},
                 {"overall", "fail"},
                 {"summary", "Replays of game 14.1 could not be read: the format changed."}};
        livestats = {{"done", true},
                     {"ok", false},
                     {"message",
                      "Live stats failed: could not reach brinedex.app or api.worldofwarships.*."}};
    }
    const bool detecting = state == "detecting-version";
    const bool warns = state == "finished-fail";
    c.settings.patch_selftest_status = [patch] { return patch; };
    c.settings.builds_selftest_status = [builds] { return builds; };
    c.settings.livestats_selftest_status = [livestats] { return livestats; };
    c.shell.last_seen_game_version = [detecting]() -> SeenGameVersion {
        if (detecting) return std::nullopt;
        return std::array<std::uint32_t, 3>{14, 1, 0};
    };
    c.shell.replay_schema_drift = [warns] { return warns; };
    c.settings.game_version_status_text = [](const SeenGameVersion& version, bool drift) {
        std::optional<GameVersion> full;
        if (version) full = GameVersion{(*version)[0], (*version)[1], (*version)[2], 0};
        return game_version_status_text(full, drift);
    };
    view->bodies.help = [view = view.get()](MainApp& app, DialogFrame& frame) {
        help_body(app, frame, view->commands, view->window);
    };
    return view;
}

const ViewRegistration kSettings("settings", [](const RenderArgs& args) -> DrawFrame {
    auto view = settings_view(args.fixture);
    return [view] { draw_modal_dialogs(view->app, view->commands, view->input, view->bodies); };
});

const ViewRegistration kHelp("help", [](const RenderArgs& args) -> DrawFrame {
    auto view = help_view(args.fixture);
    return [view] { draw_modal_dialogs(view->app, view->commands, view->input, view->bodies); };
});

}  // namespace

}  // namespace tidebell::render_view
