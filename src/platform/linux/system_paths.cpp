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

std::vector<fs::path> font_search_roots(const std::optional<fs::path>& executable) {
    // assets/fonts beside the executable or above it (the build tree sits inside the source
    // tree: build/<preset>/, build/<preset>/tests/, build/<preset>/tools/<tool>/).
    std::vector<fs::path> roots;
    if (executable) {
        fs::path dir = executable->parent_path();
        for (int level = 0; level < 5 && !dir.empty(); ++level) {
            roots.push_back(dir / "assets" / "fonts");
            if (dir == dir.parent_path()) break;
            dir = dir.parent_path();
        }
    }
    roots.emplace_back("/usr/share/tidebell-agent/fonts");
    // fonts-inter, fonts-dejavu-core and fonts-droid-fallback.
    roots.emplace_back("/usr/share/fonts/opentype/inter");
    roots.emplace_back("/usr/share/fonts/truetype/dejavu");
    roots.emplace_back("/usr/share/fonts/truetype/droid");
    return roots;
}

std::optional<fs::path> LinuxSystemPaths::font_path(const std::string& file_name) {
    // Plain file names only: a name from elsewhere never walks out of the fonts folder.
    if (file_name.empty() || file_name.find('/') != std::string::npos || file_name == "." ||
        file_name == "..") {
        return std::nullopt;
    }
    // The two Windows system faces are stood in for by the faces shipped with the program.
    std::string shipped = file_name;
    if (file_name == "segoeui.ttf") shipped = "Inter-Regular.otf";
    if (file_name == "seguisb.ttf") shipped = "Inter-SemiBold.otf";
    for (const auto& root : font_search_roots(executable_path())) {
        std::error_code ec;
        if (fs::is_regular_file(root / shipped, ec)) return root / shipped;
    }
    return std::nullopt;
}

}  // namespace tidebell::platform::linux_impl
