// The card pieces the player detail window's two columns share: the detail card frame, the
// value-over-caption cell and the label/value row of the statistics cards, wrapped rows of chips
// and icons, and the community build's entries, share rows and placeholder card.
#pragma once

#include <imgui.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/layout.hpp"
#include "ui/status/ship_builds.hpp"

namespace tidebell::ui {

class WindowRequests;

// One chip of a wrapped chip row.
struct ChipItem {
    std::string text;
    Colour colour;
    friend bool operator==(const ChipItem&, const ChipItem&) = default;
};

// The entries highest share first with ties in list order, at most `count` of them.
std::vector<BuildEntry> top_entries(std::span<const BuildEntry> entries, std::size_t count);
// The filled width of a share bar `width` wide: share clamped to 0 … 100; 0 when not over 0.5.
float share_bar_fill(float width, double pct);

// Items laid out left to right, continuing on a new line when the next does not fit the
// available width. Call place() with each item's size before drawing it.
class WrappedRow {
  public:
    WrappedRow(float spacing_x, float spacing_y);
    void place(ImVec2 item_size);
    // Leaves the cursor under the last line.
    void finish();

  private:
    ImVec2 start_;
    float right_;
    float spacing_x_;
    float spacing_y_;
    float x_;
    float y_;
    float line_height_ = 0.0f;
    bool placed_any_ = false;
};

// The detail card frame: fill #151e2b, 1 px #273545, radius 13, margin 18, the soft shadow; the
// content first takes the full width. With `top_line` the faint top line follows.
Rect detail_card(const std::function<void()>& content, bool top_line);
// One value-over-caption cell: the value in "semibold" 22, the caption in 10 muted.
void labelled_stat(std::string_view caption, std::string_view value, Colour colour);
// One label/value row: the label in 11 muted, the value from the right in "semibold" 12.5.
void stat_line(std::string_view label_text, std::string_view value);
// A text on the left and one from the right edge of the available width, centred on one line.
void label_value_row(std::string_view left, const TextStyle& left_style, std::string_view right,
                     const TextStyle& right_style);
// A bar over the available width: the #1e2a3a track and the filled part from the left, drawn
// when wider than half a point; both with corner radius 2.
void share_bar(float height, float filled, Colour colour);
// A community-build row: the name, its share from the right, a 4 px bar, 9 of space.
void share_bar_row(std::string_view name, double pct);
// The META BUILD placeholder card: the caption and a spinner with "Loading community build…"
// while loading, else "No community build yet".
void meta_build_card(bool loading, WindowRequests& window);

}  // namespace tidebell::ui
