#include "app/shortcut.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/files.hpp"
#include "platform/platform.hpp"

namespace tidebell {

namespace fs = std::filesystem;

namespace {

// Writes a launcher at `link` unless something is there already (whatever it is, even a
// dangling link: it is the user's). True when this call wrote one.
bool write_launcher_once(const fs::path& link, const fs::path& exe) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(link, ec))) return false;
    return platform::current().shell->write_shortcut(link, exe, "").empty();
}

}  // namespace

void ensure_desktop_shortcut() {
    std::error_code ec;
    const fs::path marker = config_dir() / ".desktop_shortcut";
    if (fs::exists(marker, ec)) return;

    const std::optional<fs::path> exe = platform::current().paths->executable_path();
    if (!exe) return;
    platform::Shell& shell = *platform::current().shell;
    bool written = false;
    // The menu's folder is created when missing: on a fresh home it often is.
    if (const std::optional<fs::path> menu = shell.applications_folder()) {
        fs::create_directories(*menu, ec);
        written |= write_launcher_once(*menu / "tidebell-agent.desktop", *exe);
    }
    // A desktop folder is never created: not every desktop shows one.
    const std::optional<fs::path> desktop = shell.desktop_folder();
    if (desktop && fs::is_directory(*desktop, ec))
        written |= write_launcher_once(*desktop / "Tidebell Agent.desktop", *exe);
    if (!written) return;

    fs::create_directories(marker.parent_path(), ec);
    std::ofstream touch(marker, std::ios::binary | std::ios::trunc);
}

}  // namespace tidebell
