// Small painted marks that identify a ship in the Armory: a stylised nation flag, a side-view
// class silhouette, the full class name and the tier as a Roman numeral. All are plain vector
// shapes in a rectangle the caller chooses, so no image files are needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/paint.hpp"

namespace tidebell::ui {

// The nation text with every character that is not an ASCII letter removed, lower-cased:
// "U.K." gives "uk", "Pan Asia" gives "panasia", the dash of a missing nation gives "".
std::string nation_key(std::string_view nation);

// The flag designs the nation keys map to; every unknown key draws the neutral field.
enum class FlagDesign : std::uint8_t {
    Cross,
    Europe,
    Usa,
    Soviet,
    PanAsia,
    Japan,
    Italy,
    Spain,
    France,
    Germany,
    Netherlands,
    Americas,
    Neutral,
};
FlagDesign flag_design(std::string_view nation);

// Paints the nation's flag into `rect`, outlined 1 point.
void nation_flag(const Painter& painter, const Rect& rect, std::string_view nation);
// Three equal bands, top to bottom or left to right.
void flag_bands_horizontal(const Painter& painter, const Rect& rect, Colour first, Colour second,
                           Colour third);
void flag_bands_vertical(const Painter& painter, const Rect& rect, Colour first, Colour second,
                         Colour third);
// A gold five-pointed star, point up, of outer radius `r`.
void flag_star(const Painter& painter, ImVec2 centre, float r);

// Paints the class silhouette into the square `rect` in the class colour.
void class_icon(const Painter& painter, const Rect& rect, std::string_view ship_class);

// "Battleship", "Aircraft Carrier", "Destroyer", "Submarine"; "Cruiser" for every other text.
std::string_view class_full_name(std::string_view ship_class);

// "I" to "XII" for tiers 1 to 12, "" for 0, "?" above 12.
std::string_view tier_numeral(std::uint32_t tier);

}  // namespace tidebell::ui
