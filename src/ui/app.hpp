// The application object: its construction from the settings, the environment and the command
// layer, and its update once per frame (polling, tab data, background results as toasts, the
// window's panels). The window drives it through `AppClient`.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_commands.hpp"
#include "ui/chrome/toasts.hpp"
#include "ui/state.hpp"
#include "ui/window.hpp"

namespace tidebell::ui {

// Reads one environment variable: its text when set and valid, else none.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_env(const char* name);

// The view state construction starts the window with: the defaults, overridden by the
// sign-in status, the settings and the TIDEBELL_* switches.
AppState initial_app_state(const nlohmann::json& wg_status, const StartSettings& settings,
                           const EnvLookup& env);

// Builds the application object before the first frame: fonts, theme, view state, the first
// background work, the tray icon, the background state pass, the start-minimised decision and
// the first (lite) battle status. `args` is the command line, program path included.
MainApp build_app(const std::string& version, const AppCommands& commands,
                  const std::vector<std::string>& args, const EnvLookup& env = process_env);

// One frame of the application.
void app_update(MainApp& app, const AppCommands& commands, FrameContext& context);

// --- Steps of the frame that decide without drawing (tests call them directly) -----------------

// The steps before anything is drawn: first-frame minimise, tray requests, close to tray, the
// heartbeat, the status poll with the data-sharing check, the new-release check, the periodic
// update check, the open tab's data and timed refresh, and the repaint schedule.
void frame_steps(MainApp& app, const AppCommands& commands, WindowRequests& window,
                 const FrameInput& input);

// Finished background work turned into toasts, in order: release notes, the game update notice,
// a published report's link, a personal record, a share card.
void results_to_toasts(MainApp& app, const AppCommands& commands, WindowRequests& window);

// The window's client: the application object and the commands it calls.
class AppClient final : public FrameClient {
  public:
    AppClient(MainApp app, AppCommands commands)
        : app_(std::move(app)), commands_(std::move(commands)) {}
    void frame(FrameContext& context) override { app_update(app_, commands_, context); }
    MainApp& app() { return app_; }

  private:
    MainApp app_;
    AppCommands commands_;
};

// The application creator the window calls once its context exists: construction on the
// program's commands.
ClientFactory app_creator(AppCommands commands, std::vector<std::string> args);

}  // namespace tidebell::ui
