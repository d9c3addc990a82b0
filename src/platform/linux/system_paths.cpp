#include <unistd.h>

#include "platform/linux/linux_platform.hpp"

namespace tidebell::platform::linux_impl {

namespace fs = std::filesystem;

std::optional<fs::path> LinuxSystemPaths::executable_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return self;
}

std::optional<fs::path> LinuxSystemPaths::font_path(const std::string& file_name) {
    // Plain file names only: a name from elsewhere never walks out of the fonts folder.
    if (file_name.empty() || file_name.find('/') != std::string::npos || file_name == "." ||
        file_name == "..") {
        return std::nullopt;
    }
    std::vector<fs::path> roots;
    if (auto exe = executable_path()) {
        roots.push_back(exe->parent_path() / "assets" / "fonts");
        roots.push_back(exe->parent_path().parent_path().parent_path() / "assets" / "fonts");
    }
    roots.emplace_back("/usr/share/tidebell-agent/fonts");
    for (const auto& root : roots) {
        std::error_code ec;
        if (fs::is_regular_file(root / file_name, ec)) return root / file_name;
    }
    return std::nullopt;
}

}  // namespace tidebell::platform::linux_impl
