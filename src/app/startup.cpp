#include "app/startup.hpp"

#include "analysis/win_scale_calibration.hpp"
#include "core/crash_log.hpp"
#include "core/env.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"
#include "core/worker_pool.hpp"
#include "game/paths.hpp"
#include "monitor/battle_monitor.hpp"
#include "platform/platform.hpp"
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
    std::error_code ec;
    std::filesystem::remove(exe->parent_path() / "tidebell_agent.old", ec);
    std::filesystem::remove(exe->parent_path() / "tidebell_agent.new", ec);
}

bool run_startup_steps() {
    std::filesystem::path folder = config_dir();
    trim_crash_log();
    trim_log_file(folder / "wg_auth.log", kLogTrimLimit);
    log_error("startup", std::string(kAppName) + " " + kVersion + " starting");

    remove_update_leftovers();

    std::error_code ec;
    const bool config_missing = !std::filesystem::exists(config_path(), ec) || ec;
    ensure_share_default(config_missing);
    migrate_stats_settings();
    ensure_wg_application_id();
    init_replays_path();

    // Taking the pool starts its workers; the calibration reads the whole match log, so it
    // runs there and never delays the window.
    submit_background_job(*bg_worker_pool(), [] { calibrate_win_scale(); });
    return config_missing;
}

std::shared_ptr<BattleReader> start_battle_reader(bool config_missing, StatusListener listener) {
    auto reader = new_battle_reader(std::move(listener));
    if (demo_enabled(env_text("TIDEBELL_DEMO"))) {
        set_demo_battle(*reader, true);
    } else if (config_missing && !is_first_run_done()) {
        reader->first_run_demo = true;
        set_demo_battle(*reader, true);
    }
    spawn_monitor_thread(reader);
    return reader;
}

}  // namespace tidebell
