// Start-up: the steps that run before the window exists (logs, self-update leftovers, settings,
// replays folder, background jobs), and the demo-mode switch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/battle_reader.hpp"

namespace tidebell {

struct ApiState;

// TIDEBELL_DEMO: on when set and not exactly "0" (the empty text is on).
bool demo_enabled(const std::optional<std::string>& value);

// Deletes "tidebell_agent.old" and "tidebell_agent.new" beside the running executable, which a
// self-update leaves behind. Every failure is ignored.
void remove_update_leftovers();

// Runs the start-up steps that settle the program's files, after the crash handler has trimmed
// the logs and written the start-up line (init_crash_logging), in order: removes self-update
// leftovers, settles the settings (consent default,
// statistics key, application id, replays folder), places the desktop launcher once and keeps
// the autostart entry in step with the setting. Returns whether "config.json" was missing at
// start.
bool run_startup_steps();

// The demo decision: the demo battle when TIDEBELL_DEMO (`demo_value`) is on; otherwise, on a
// fresh install whose "first_run_done" is not true, the first-run demo that ends by itself.
void apply_start_demo(BattleReader& reader, bool config_missing,
                      const std::optional<std::string>& demo_value);

// The battle monitor and the command layer, started after run_startup_steps.
struct ProgramServices {
    std::shared_ptr<BattleReader> reader;
    std::shared_ptr<ApiState> api;
};

// The start-up steps that bring the program's services up, in order: the reader (with the
// program's own statistics provider), the command layer's state with the background workers,
// the demo decision (TIDEBELL_DEMO, else the first-run demo on a fresh install until
// "first_run_done"), the "battle-reader" thread with the uploads and the sign-in status it
// calls, and the calibration of the win-probability scale on a worker. The caller keeps both
// for the program's life.
ProgramServices start_program_services(bool config_missing, StatusListener listener = {});

// The reader of start_program_services, for callers without a window.
std::shared_ptr<BattleReader> start_battle_reader(bool config_missing,
                                                  StatusListener listener = {});

// Whether the window starts hidden: "--minimized" among the arguments (the program path
// included) and the setting "minimize_to_tray" on. The setting is read only with the argument.
bool start_hidden(const std::vector<std::string>& args);

}  // namespace tidebell
