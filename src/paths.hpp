// Folder paths as the program stores and compares them.
#pragma once

#include <filesystem>

namespace tidebell {

// The path resolved to its final absolute form, links followed. A path that cannot be resolved
// (it does not exist, or cannot be reached) is answered unchanged.
std::filesystem::path canonical_path(const std::filesystem::path& path);

}  // namespace tidebell
