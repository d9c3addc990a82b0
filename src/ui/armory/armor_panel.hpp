// The 3D armour panel of the Armory: the framed area that asks for a ship, shows a spinner while
// the armour service loads it (or its failure with a way to try again), and otherwise draws the
// rasterised ship with its name, counts, legend, usage hint and the hovered plate's tooltip.
//
// Sections: zone labels · model · drawing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armory/armor_service.hpp"
#include "armory/render/pen_rules.hpp"
#include "armory/render/ship3d_core.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Zone labels ----

// A space before every character after the first that is an upper-case letter (ASCII or with
// the Unicode Uppercase property): "TurretBarbette" gives "Turret Barbette".
std::string split_words(std::string_view text);
// The display label of an armour zone: the known zones by name, any other split into words.
std::string zone_label(std::string_view zone);

// ---- Model ----

// The panel's height for the height the layout offers: held to 420 … 760 points.
float armor_panel_height(float offered);

// Where a thickness sits on the legend's nonlinear scale, 0 … 1.
float thickness_scale(float thickness);
inline constexpr float kScaleBarWidth = 240.0f;

// What the panel shows this frame.
enum class ArmorPanelMode { NoShip, Loading, Failed, Mesh };
ArmorPanelMode armor_panel_mode(bool ship_selected, bool mesh_present, bool failed);

// The spinner's caption while the mesh is on its way.
std::string_view armor_loading_text(bool reading_game_data);

// "N plates · M sections".
std::string armor_counts_text(const ShipArmor& mesh);

// The word naming an outcome in the tooltip ("OVERMATCH", "NO PENETRATION", …).
std::string_view outcome_word(PenResult result);

// One entry of the penetration legend.
struct LegendEntry {
    std::string_view label;
    Colour colour;
};
std::array<LegendEntry, 5> penetration_legend();

// The hovered plate's tooltip as text blocks, top to bottom: thickness, zone (and material),
// the plate behind, the outcome. Missing blocks are empty.
struct TooltipText {
    RichText thickness;
    RichText zone;
    std::optional<RichText> behind;
    std::optional<RichText> outcome;
};
TooltipText armor_tooltip_text(const ArmorHover& hover, bool pen_view);

// The tooltip's top-left corner: 16 points right of and below the anchor, moved left or up so
// it ends 6 points inside the panel.
ImVec2 tooltip_position(ImVec2 anchor, ImVec2 size, const Rect& panel);

// ---- Drawing ----

// The framed panel at the cursor, `width` wide and as high as the layout offers (held to its
// limits); `mesh` is the selected ship's mesh when the service has it.
void armor_panel(UiState& state, const ShellSpec& shell, const ShipArmor* mesh,
                 const ArmorService& service, float width, float offered, WindowRequests& window);

}  // namespace tidebell::ui
