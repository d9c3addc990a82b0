// Build icons (commander skills, upgrades, consumables) downloaded once per run on the icon
// download pool, for the build viewer.
#pragma once

#include <optional>
#include <string_view>

#include "ui/textures.hpp"

namespace tidebell::ui {

// The texture of one build icon of `kind` ("skill_icons", "modernization_icons",
// "consumable_icons", …) and `file_name`, or nothing while it is being downloaded or failed.
// Called on the UI thread; queues the download on first use.
std::optional<Texture> request_build_icon(std::string_view kind, std::string_view file_name);

}  // namespace tidebell::ui
