/*
 * Passes a font's file name to the platform's path service; without such a service the answer is
 * none.
 */
#include "app/system_fonts.hpp"

#include "platform/platform.hpp"

namespace tidebell {

std::optional<std::filesystem::path> system_font_path(const std::string& file_name) {
    platform::SystemPaths* paths = platform::current().paths;
    if (paths == nullptr) return std::nullopt;
    return paths->font_path(file_name);
}

}  // namespace tidebell
