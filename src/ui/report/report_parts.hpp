// Pieces the report page's bodies share: the report cards and the notes with their information
// icon.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/function_ref.hpp"
#include "players/player_row.hpp"
#include "ui/colour.hpp"

namespace tidebell::ui {

// A card of the report (card frame and its top line) over the full available width, its content
// kept inside the card's margins so full-width items and right-aligned texts stay in it.
void report_card(FunctionRef<void()> content);

// A note: the 13-point information icon and the text at 11 points in `colour`, wrapping within
// the available width, `gap` points between them; at least one interaction height tall.
void report_note(std::string_view text, Colour colour, float gap);

}  // namespace tidebell::ui
