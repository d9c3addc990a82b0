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

// TIDEBELL_DEMO: on when set and not exactly "0" (the empty text is on).
bool demo_enabled(const std::optional<std::string>& value);

// Deletes "tidebell_agent.old" and "tidebell_agent.new" beside the running executable, which a
// self-update leaves behind. Every failure is ignored.
void remove_update_leftovers();

// Runs the start-up steps before the window, in order: trims the logs and writes the start-up
// line, removes self-update leftovers, settles the settings (consent default, statistics key,
// application id, replays folder), starts the background workers and queues the calibration
// of the win-probability scale. Returns whether "config.json" was missing at start.
bool run_startup_steps();

// The start-up steps of the battle monitor, after run_startup_steps: the reader (with the
// program's own statistics provider), the demo decision (TIDEBELL_DEMO, else the first-run demo
// on a fresh install until "first_run_done"), and the "battle-reader" thread. The caller keeps
// the reader for the program's life.
std::shared_ptr<BattleReader> start_battle_reader(bool config_missing,
                                                  StatusListener listener = {});

}  // namespace tidebell
