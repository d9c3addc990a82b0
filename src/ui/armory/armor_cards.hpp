// The two armour cards of the Armory's side column: the armour profile (thickest plate, the
// usual bow and stern plating and which of them the chosen calibre overmatches) and the armour
// sections (each zone's thickest plate, where a click hides or shows the zone in the 3D view).
// Both are computed from the mesh on every frame.
//
// Sections: model · drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "armory/armor_service.hpp"
#include "armory/render/pen_rules.hpp"

namespace tidebell::ui {

// ---- Model ----

// A plate thickness rounded to whole millimetres (halves away from zero); negative and NaN give 0.
std::uint32_t rounded_thickness(float thickness);
// The smallest calibre that overmatches a plate of `mm`: ceil(mm × 14.3).
std::uint32_t overmatch_calibre(std::uint32_t mm);

// A bow or stern row of the profile card.
struct ExtremityRow {
    std::string_view label;   // "Bow plating" or "Stern plating"
    std::uint32_t thickness;  // the thickness most plates of the zone have
    std::uint32_t need;       // the calibre that overmatches it
    bool show_dot;            // AP only
    bool overmatched;         // AP with a calibre of at least `need`
};

struct ArmorProfile {
    std::uint32_t thickest = 0;
    std::vector<ExtremityRow> rows;
    std::string footer;
};
// The profile of the mesh for the shell. The usual plating of a zone is its most frequent
// rounded thickness over plates above 0.5 mm; a tie goes to the thinner plate.
ArmorProfile armor_profile(const ShipArmor& mesh, const ShellSpec& shell);

// One row of the sections card.
struct SectionRow {
    std::string zone;
    std::string label;
    std::uint32_t max = 0;  // the zone's thickest plate, rounded
    bool shown = true;
};
// One row per zone that has triangles, thickest first, then by zone name.
std::vector<SectionRow> armor_sections(const ShipArmor& mesh, const std::set<std::string>& hidden);
// Whether any zone of the mesh is hidden.
bool any_section_hidden(const ShipArmor& mesh, const std::set<std::string>& hidden);
// "Show all": the mesh's zones leave the hidden set; other ships' names stay.
void show_all_sections(const ShipArmor& mesh, std::set<std::string>& hidden);
// A click on a row: hides a shown zone, shows a hidden one.
void toggle_section(std::set<std::string>& hidden, const std::string& zone);

// The row label of a zone in the sections card.
std::string section_label(std::string_view zone);

// ---- Drawing ----

// The faint line along the top of a card, over the full available width, on the card's top edge
// above its first row; every card of the Armory draws it first, at the start of its content.
void card_hairline();

void armor_profile_card(const ShipArmor& mesh, const ShellSpec& shell);
void armor_sections_card(const ShipArmor& mesh, std::set<std::string>& hidden);

}  // namespace tidebell::ui
