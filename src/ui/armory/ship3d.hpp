// The armour view in a panel of the Armory: turns the orbit camera with the pointer, renders the
// ship through the software rasteriser when an input changed, shows the image as the texture
// "armor_ship" over the sky-and-sea bands, and reports the plate under the pointer.
#pragma once

#include <imgui.h>

#include <optional>

#include "armory/armor_service.hpp"
#include "armory/render/pen_rules.hpp"
#include "armory/render/ship3d_core.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

// The texture the armour image is uploaded as.
inline constexpr const char* kArmorTextureName = "armor_ship";

// One frame of the armour view in `rect`, which the caller laid out and made to sense clicks and
// drags (`response`). Updates the camera, key and texture fields of `state`; paints background,
// image, the hovered plate's outline and the panel outline. Returns the hovered plate.
std::optional<ArmorHover> render_armor_view(const Rect& rect, const Response& response,
                                            const ShipArmor& mesh, UiState& state,
                                            const ShellSpec& shell);

// Appends one vertical gradient rectangle to `list` (the toolkit's white texel as texture).
void fill_background_band(ImDrawList& list, float left, float right, float top, Colour top_colour,
                          float bottom, Colour bottom_colour);

}  // namespace tidebell::ui
