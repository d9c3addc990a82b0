#include "app/shortcut.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/files.hpp"
#include "platform/platform.hpp"

namespace tidebell {

namespace fs = std::filesystem;

void ensure_desktop_shortcut() {
    std::error_code ec;
    const fs::path marker = config_dir() / ".desktop_shortcut";
    if (fs::exists(marker, ec)) return;
    // The marker goes first, so a launcher that cannot be made is not tried on every start.
    fs::create_directories(marker.parent_path(), ec);
    { std::ofstream touch(marker, std::ios::binary | std::ios::trunc); }

    const std::optional<fs::path> exe = platform::current().paths->executable_path();
    if (!exe) return;
    const std::optional<fs::path> desktop = platform::current().shell->desktop_folder();
    if (!desktop || !fs::is_directory(*desktop, ec)) return;
    const fs::path link = *desktop / "Tidebell Agent.desktop";
    if (fs::exists(fs::symlink_status(link, ec))) return;  // never replaced, whatever it is
    (void)platform::current().shell->write_shortcut(link, *exe, "");
}

}  // namespace tidebell
