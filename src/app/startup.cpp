#include "app/startup.hpp"

#include <cmath>
#include <cstdlib>

#include "analysis/win_scale_calibration.hpp"
#include "core/crash_log.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"
#include "core/worker_pool.hpp"
#include "game/paths.hpp"
#include "platform/platform.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace {

// A whole-text decimal number (as the C locale reads it); nothing when anything is left over.
std::optional<float> parse_float(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // strtof accepts hexadecimal forms; the variables are decimal.
    if (copy.find_first_of("xX") != std::string::npos) return std::nullopt;
    return value;
}

}  // namespace

std::optional<WindowSize> parse_win_size(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto x = value->find('x');
    if (x == std::string::npos) return std::nullopt;
    auto width = parse_float(trim_unicode(std::string_view(*value).substr(0, x)));
    auto height = parse_float(trim_unicode(std::string_view(*value).substr(x + 1)));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

std::optional<float> parse_zoom(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto zoom = parse_float(trim_unicode(*value));
    if (!zoom || !(*zoom > 0.3f) || !(*zoom < 4.0f)) return std::nullopt;
    return zoom;
}

bool demo_enabled(const std::optional<std::string>& value) {
    return value.has_value() && *value != "0";
}

bool has_minimized_argument(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--minimized") return true;
    }
    return false;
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

WindowOptions make_window_options(const std::optional<WindowSize>& explicit_size, bool start_hidden,
                                  std::optional<float> zoom) {
    WindowOptions options;
    options.title = kAppName;
    options.app_id = kAppId;
    if (explicit_size) {
        options.inner_size = *explicit_size;
        options.maximized = false;
    }
    options.visible = !start_hidden;
    options.zoom = zoom;
    return options;
}

}  // namespace tidebell
