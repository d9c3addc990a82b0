// The player search bar that floats under the top bar in the Battle and History views: one
// text field on the player query, which the roster views filter their rows with, and a Close
// button. Closing it, or leaving those views, empties the query.
#pragma once

#include <string>
#include <string_view>

#include "players/player_row.hpp"
#include "ui/state.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

inline constexpr float kSearchOverlayTopGap = 54;
inline constexpr float kOverlaySearchFieldWidth = 220;

// Whether the overlay may show in a view: only Battle and History.
bool search_view(AppView view);

// Hides the overlay and empties the query.
void close_search_overlay(AppState& state);

// Whether the overlay shows this frame. An open overlay in another view is closed.
bool search_overlay_visible(AppState& state);

// The bar's row: the magnifier, the field on `query` (it takes the keyboard focus while
// `focus_pending` is set, which it then clears) and "Close", which sets `close`.
void player_search(std::string& query, bool& focus_pending, bool& close);

// The overlay step of the frame: the bar while it shows; then Escape closes it (taking the key)
// when no dialog is open; a close hides it and empties the query.
void draw_search_overlay(AppState& state, FrameInput& input);

// Whether a roster row passes the player query, matched without regard to letter case.
bool search_keeps_row(const PlayerRow& row, std::string_view query);

}  // namespace tidebell::ui
