// Layout pieces the toolkit lacks: soft shadows, frames whose background is painted under
// their content once its size is known, rows placed from the right or centred in a column,
// wrapped labels, the spinner, and the card frame most views put their content in.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

#include "core/function_ref.hpp"
#include "ui/colour.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {

class WindowRequests;

// Inner margins of a frame, in points.
struct Margins {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    static constexpr Margins all(float m) { return Margins{m, m, m, m}; }
    static constexpr Margins symmetric(float horizontal, float vertical) {
        return Margins{horizontal, horizontal, vertical, vertical};
    }
};

// A soft shadow: the shape moved by `offset`, grown by `spread`, its edge faded out over
// `blur` points (half inside the grown edge, half outside).
struct Shadow {
    ImVec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Colour colour;
};

// Paints the shadow of a rectangle with corner radius `radius`. The fade is a smooth ramp of
// vertex colours, so it shows no bands at any zoom. Recorded as PaintKind::Shadow with the
// shadowed rectangle, the offset as its one point, `blur` as width and `spread` as size.
void paint_shadow(const Painter& painter, const Rect& rect, float radius, const Shadow& shadow);

// How a frame looks. A stroke width of 0 draws no border.
struct FrameStyle {
    Colour fill = premultiplied(0, 0, 0, 0);
    Colour stroke = premultiplied(0, 0, 0, 0);
    float stroke_width = 0.0f;
    float radius = 0.0f;
    Margins margins;
    std::optional<Shadow> shadow;
    bool fill_width = false;  // the content first takes the full available width
};

// What a widget's rectangle did with the pointer this frame.
struct Response {
    Rect rect;
    bool hovered = false;
    bool pressed = false;  // held down by the primary button
    bool clicked = false;  // released over the rectangle after a press on it
    bool focused = false;  // holds keyboard focus (keyboard navigation)
};

// Lays `content` out inside `margins` at the cursor, then calls `backdrop` with the outer
// rectangle to paint into a slot beneath the content. Returns the outer rectangle, which is
// also the item the toolkit saw last.
Rect with_backdrop(const Margins& margins, bool fill_width, FunctionRef<void()> content,
                   FunctionRef<void(const Painter&, const Rect&)> backdrop);

// Paints a frame's shadow, fill and border beneath `content`; returns the outer rectangle.
Rect framed(const FrameStyle& style, FunctionRef<void()> content);
void paint_frame_background(const Painter& painter, const Rect& outer, const FrameStyle& style);

// The frame of controls and value tiles: fill #1e2a3a, 1-point border #273545.
FrameStyle control_frame_style(float radius, const Margins& margins);

// The card frame of the live views and the player detail window.
FrameStyle card_frame_style();
// The faint line along a card's top edge, painted after its content over its outer rectangle.
void paint_card_top_line(const Painter& painter, const Rect& outer);
// Lays `content` out as a group at least `min_height` tall.
void at_least_tall(float min_height, FunctionRef<void()> content);

// `count` columns of equal width side by side, the usual item spacing between them; nothing
// is clipped to its column, so card shadows reach over the gaps. `column` gets the index.
void equal_columns(const char* id, int count, FunctionRef<void(int)> column);

// A vertical scroll area taking all the remaining space, with no background of its own. With
// `keep_width` its content is as wide without a scroll bar as with one (the bar's width stays
// free), so content that grows long enough to scroll does not shift sideways.
void fill_scroll_area(const char* id, FunctionRef<void()> content, bool keep_width = false);

// A card: the card frame around `content`, then the card top line.
Rect card(FunctionRef<void()> content, bool fill_width = false);
// A card over the full available width, its content kept inside the right margin.
void section_card(FunctionRef<void()> content);

// Narrows the available width of the current window to `width` from the cursor while `content`
// runs, so full-width items, wrapped texts and right-aligned values stay inside a column or a
// frame's margins.
void within_width(float width, FunctionRef<void()> content);

// A frame over the full available width whose content keeps clear of its right margin.
Rect framed_full_width(FrameStyle style, FunctionRef<void()> content);

// Makes `rect` (already laid out) sense the pointer under `id`, records it for tests under
// `id`, and shows the pointing hand while it is hovered when `clickable`.
Response interact(const Rect& rect, std::string_view id, bool clickable = true);

// Attaches a hover text to a response: shown in a tooltip while it is hovered.
void hover_text(const Response& response, std::string_view text);

// Advances the cursor: vertical space added after the usual item spacing.
void vertical_space(float points);

// A label at the cursor; returns its rectangle.
Rect label(std::string_view text, const TextStyle& style);
Rect label(const RichText& text);
// A label of `text` as `measure_for_drawing` (or `measure_kept`) measured it in `style`.
Rect label(std::string_view text, const TextStyle& style, const MeasuredText& measured);

// Text wrapped to `width` (the available width when 0 or more than is available), each line
// placed by `align_x` (0 left, 0.5 centred, 1 right) inside a box of that width.
Rect wrapped_label(std::string_view text, const TextStyle& style, float width,
                   float align_x = 0.0f);
// The lines `text` breaks into at `width`.
std::vector<std::string_view> wrap_lines(std::string_view text, const TextStyle& style,
                                         float width);

// Items side by side with `spacing` between them, each centred vertically in `height`.
// Call place() with each item's size before drawing it.
class Row {
  public:
    Row(float spacing, float height);
    void place(ImVec2 item_size);
    // Leaves the cursor under the row.
    void finish();

  private:
    ImVec2 start_;
    float spacing_;
    float height_;
    float x_;
    bool placed_any_ = false;
    bool finished_ = false;
};

// Items placed from the right edge of the available width towards the left, top-aligned.
// Call place() with each item's size before drawing it, the right-most item first.
class RowFromRight {
  public:
    explicit RowFromRight(float spacing);
    void place(ImVec2 item_size);
    void finish();

  private:
    ImVec2 start_;
    float spacing_;
    float right_;
    float height_ = 0.0f;
};

// Puts the next item of `width` in the middle of the available width.
void centre_next(float width);
// A label in the middle of the available width.
void centred_label(std::string_view text, const TextStyle& style);

// The size `text` takes in `style` inside `margins`, as a pill or badge is measured before it
// is drawn.
ImVec2 padded_text_size(std::string_view text, const TextStyle& style, const Margins& margins);

// Keeps the current table cell's content from growing its row below `bottom`.
void cap_cell_height(float bottom);

// A spinner of `size` in `colour`, turning with the toolkit's time; asks `window` for the
// next frame so it keeps turning without input.
void spinner(float size, Colour colour, WindowRequests& window);

// The available height of the layout at the cursor, as views compute proportional spaces.
float available_height();

// Begins a borderless window over `rect` filled with `fill`, its content inset by `padding`; it
// stays behind windows begun later and does not scroll. Always pair with ImGui::End().
bool begin_filled_window(const char* id, const Rect& rect, Colour fill, ImVec2 padding);

// A vertical scroll area as tall as its content, between `min_size` and `max_height`, `width`
// wide (the rest of the line when 0). The content is measured as it is laid out and sets the
// height of the next frame; answers true when that height changed, so the caller asks for
// another frame at once.
bool fitted_scroll_area(const char* id, float width, float max_height, ImVec2 min_size,
                        FunctionRef<void()> content);
// `x` rounded to a multiple of 1/32 point.
float round_to_32nds(float x);

}  // namespace tidebell::ui
