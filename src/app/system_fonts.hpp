// Where the window finds the font files that are not compiled into the program: the platform's
// system font look-up, for the window layer (which does not reach the platform itself).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tidebell {

// A font file by its system name ("segoeui.ttf", "DejaVuSansMono.ttf"), when present.
std::optional<std::filesystem::path> system_font_path(const std::string& file_name);

}  // namespace tidebell
