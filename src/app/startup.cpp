/*
 * Settles the program's files first, then wires its running services around one shared
 * `BattleReader`. `run_startup_steps` reports whether the settings file was missing, and its
 * caller hands that answer on to `start_program_services`, where it helps to choose the demo. The
 * same reader goes to the command layer's state, the demo decision and the monitor thread, so all
 * three work on one object.
 */
#include "app/startup.hpp"

#include "analysis/win_scale_calibration.hpp"
#include "app/autostart.hpp"
#include "app/shortcut.hpp"
#include "app/window_options.hpp"
#include "commands/api_state.hpp"
#include "commands/uploads.hpp"
#include "core/crash_log.hpp"
#include "core/env.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"
#include "core/worker_pool.hpp"
#include "game/paths.hpp"
#include "monitor/battle_monitor.hpp"
#include "platform/platform.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"

namespace tidebell {

bool demo_enabled(const std::optional<std::string>& value) {
    return value.has_value() && *value != "0";
}

void remove_update_leftovers() {
    auto* paths = platform::current().paths;
    if (paths == nullptr) return;
    auto exe = paths->executable_path();
    if (!exe) return;
    // The overloads taking an error code don't throw, and an absent file is no error to them. A
    // failure on the first file doesn't stop the second removal.
    std::error_code ec;
    std::filesystem::remove(exe->parent_path() / "tidebell_agent.old", ec);
    std::filesystem::remove(exe->parent_path() / "tidebell_agent.new", ec);
}

bool run_startup_steps() {
    remove_update_leftovers();

    std::error_code ec;
    // Sampled before the settings steps, so the answer describes the folder as this start found
    // it. A look-up that fails counts as missing.
    const bool config_missing = !std::filesystem::exists(config_path(), ec) || ec;
    ensure_share_default(config_missing);
    migrate_stats_settings();
    ensure_wg_application_id();
    init_replays_path();
    ensure_desktop_shortcut();
    apply_autostart_setting();
    return config_missing;
}

void apply_start_demo(BattleReader& reader, bool config_missing,
                      const std::optional<std::string>& demo_value) {
    if (demo_enabled(demo_value)) {
        set_demo_battle(reader, true);
    } else if (config_missing && !is_first_run_done()) {
        // The value "0" lands here just like an unset variable, so it doesn't suppress the
        // first-run demo.
        reader.first_run_demo = true;
        set_demo_battle(reader, true);
    }
}

ProgramServices start_program_services(bool config_missing, StatusListener listener) {
    ProgramServices services;
    services.reader = new_battle_reader(std::move(listener));
    // The command layer queues its jobs on the background pool; its workers start now.
    bg_worker_pool();
    services.api = api_state_new(services.reader);
    // Decided before the monitor thread is spawned, so that thread starts on a reader whose demo
    // state is already set.
    apply_start_demo(*services.reader, config_missing, env_text("TIDEBELL_DEMO"));
    spawn_monitor_thread(services.reader,
                         default_monitor_hooks({
                             .upload_finished_replay = upload_finished_replay,
                             .upload_battle_builds = upload_battle_builds,
                             .wg_auth_status = [] { return wg_auth_status_json(false); },
                         }));
    // The calibration reads the whole match log, so it runs on a worker and never delays the
    // window.
    submit_background_job(*bg_worker_pool(), [] { calibrate_win_scale(); });
    return services;
}

std::shared_ptr<BattleReader> start_battle_reader(bool config_missing, StatusListener listener) {
    return start_program_services(config_missing, std::move(listener)).reader;
}

bool start_hidden(const std::vector<std::string>& args) {
    return has_minimized_argument(args) && minimize_to_tray_enabled();
}

}  // namespace tidebell
