// Map and battle-type names: turns the map fields ("mapId", "mapName", "mapDisplayName") and
// the "matchGroup" of an arena-info object (the live roster or a replay's first block) into
// the names the user sees, such as "Hotspot" and "Clan Battle".
//
// The map name is found in this order: the numeric map id, an exact match of the space name,
// a loose match without the number prefixes, and at last the text itself, tidied up when it
// looks like a space name.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tidebell {

// The map's display name; never empty: "Unknown Map" when nothing names it.
std::string map_display_name(const nlohmann::json& arena);

// The battle type of "matchGroup" ("Random Battle", "Clan Battle", ...); "Battle" for any
// group not in the table, a value that is not a text, or none.
std::string battle_type_name(const nlohmann::json& arena);

// The member as trimmed text: a text as it is, true as "True", a number as its JSON text, an
// array or object as compact JSON. Empty for a missing member, false, null, zero and empty
// arrays or objects.
std::string json_text_field(const nlohmann::json& value, std::string_view key);

// The text as a key of the known-map table: trimmed, "\" read as "/", a leading "spaces/"
// dropped (in any case), lower-cased.
std::string exact_map_key(std::string_view text);

// The text as a key of the loose index: trimmed, prefixes stripped, blanks as "_", lower-cased.
std::string loose_map_key(std::string_view text);

// Removes every "spaces/", trims, then the leading "00_C1_", "00_AB_" and "00_" forms in turn
// (each at most once).
std::string strip_map_prefixes(std::string_view text);

// Whether a trimmed, non-empty text reads as a space name rather than a display name.
bool looks_like_map_id(std::string_view text);

// A space name made readable: prefixes stripped, "_" as blanks, words title-cased;
// "Unknown Map" when nothing is left.
std::string map_display_form(std::string_view text);

}  // namespace tidebell
