/*
 * Builds, writes, removes and repairs the autostart entry through the platform's shell object. One
 * function makes the command text, so writing an entry and judging an existing one use the same
 * string. At start-up the setting is read first, then the current entry is judged, and only a
 * Rewrite verdict leads back to the writer.
 */
#include "app/autostart.hpp"

#include <system_error>

#include "core/text_util.hpp"
#include "platform/platform.hpp"
#include "settings/config.hpp"

namespace tidebell {

namespace fs = std::filesystem;

std::string autostart_command(const fs::path& exe) {
    return platform::quote_exec_argument(exe.string()) + " --minimized";
}

std::string set_autostart(bool on) {
    platform::Shell& shell = *platform::current().shell;
    if (!on) {
        std::string error = shell.remove_autostart();
        return error.empty() ? std::string() : "can't remove the autostart entry (" + error + ")";
    }
    std::optional<fs::path> exe = platform::current().paths->executable_path();
    if (!exe) return "can't resolve exe path (the running executable cannot be found)";
    std::string error = shell.write_autostart(autostart_command(*exe));
    return error.empty() ? std::string() : "can't write the autostart entry (" + error + ")";
}

AutostartRepair decide_autostart_repair(const std::optional<std::string>& current,
                                        const fs::path& exe) {
    if (!current) return AutostartRepair::Rewrite;
    if (*current == autostart_command(exe)) return AutostartRepair::Keep;

    // The program the entry names: the quoted first argument, or the text before " --".
    std::string_view line = trim_ascii(*current);
    std::string path;
    if (!line.empty() && line.front() == '"') {
        path = platform::unquote_exec_argument(line);
    } else {
        // Without " --" find returns npos and substr takes the whole line; `/opt/a b --minimized`
        // gives `/opt/a b`.
        const std::size_t options = line.find(" --");
        path = std::string(line.substr(0, options));
    }
    path = std::string(trim_ascii(path));

    if (path.empty()) return AutostartRepair::Rewrite;
    // This program with other text around it (other arguments, other quoting).
    if (path == exe.string()) return AutostartRepair::Rewrite;
    std::error_code ec;
    // This overload reports errors through ec and returns false, so a path that cannot be examined
    // counts as absent.
    if (!fs::exists(fs::path(path), ec)) return AutostartRepair::Rewrite;
    return AutostartRepair::Keep;  // some other program the user chose
}

void apply_autostart_setting() {
    const nlohmann::json settings = load_config();
    const auto it = settings.find("start_with_windows");
    // A missing key or a value of another type counts as off. The type check must come before
    // get<bool>, which throws on a mismatch.
    if (it == settings.end() || !it->is_boolean() || !it->get<bool>()) return;
    std::optional<fs::path> exe = platform::current().paths->executable_path();
    if (!exe) return;
    if (decide_autostart_repair(platform::current().shell->read_autostart(), *exe) ==
        AutostartRepair::Rewrite) {
        (void)set_autostart(true);
    }
}

}  // namespace tidebell
