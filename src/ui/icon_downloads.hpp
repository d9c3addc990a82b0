// Pictures the window downloads once per run: build icons (commander skills, upgrades,
// consumables), ship silhouettes and clan emblems, on one small pool of download threads.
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
