// Pieces the report page's bodies share: the notes with their information icon, and the lenient
// reading of a roster from a report object or a History entry.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"

namespace tidebell::ui {

// The rows of the JSON array of `PlayerRow` objects under `key`; an empty list when the key is
// missing or the array cannot be read.
std::vector<PlayerRow> roster_from_json(const nlohmann::json& object, const char* key);

// A note: the 13-point information icon and the text at 11 points in `colour`, wrapping within
// the available width, `gap` points between them; at least one interaction height tall.
void report_note(std::string_view text, Colour colour, float gap);

}  // namespace tidebell::ui
