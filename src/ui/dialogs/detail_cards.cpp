// Sections: community build entries · wrapped rows · cards and rows.
#include "ui/dialogs/detail_cards.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kShareBar = premultiplied(158, 43, 54, 179);

}  // namespace

// --- Community build entries ------------------------------------------------------------------

std::vector<BuildEntry> top_entries(std::span<const BuildEntry> list, std::size_t count) {
    // Sorts a copy, so the caller's list keeps its order.
    std::vector<BuildEntry> entries(list.begin(), list.end());
    // The stable sort keeps equal shares in list order, which also decides who survives the cut:
    // 40, 55, 40 with a count of 2 gives 55 and the first 40.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BuildEntry& a, const BuildEntry& b) { return a.pct > b.pct; });
    if (entries.size() > count) entries.resize(count);
    return entries;
}

// Converts a percentage to a bar length: 25 on a width of 200 gives 50, and 130 is held to the
// full 200. A sliver of half a point or less becomes 0, so 0.2 on that width, 0.4 long, shows no
// fill.
float share_bar_fill(float width, double pct) {
    // NaN has to be caught before the clamp, which would pass it through because its comparisons
    // with the limits are false.
    const double share = std::isnan(pct) ? 0.0 : std::clamp(pct, 0.0, 100.0);
    const float filled = static_cast<float>(width * share / 100.0);
    return filled > 0.5f ? filled : 0.0f;
}

// --- Wrapped rows -----------------------------------------------------------------------------

WrappedRow::WrappedRow(float spacing_x, float spacing_y)
    : start_(ImGui::GetCursorScreenPos()),
      right_(start_.x + ImGui::GetContentRegionAvail().x),
      spacing_x_(spacing_x),
      spacing_y_(spacing_y),
      x_(start_.x),
      y_(start_.y) {}

// Moves the cursor to where the next item belongs, so the caller must draw that item straight
// afterwards. In a row 100 wide with spacing 4, items 32 wide start at 0 and 36; the third would
// end at 104, so it starts a new line at 0, 36 further down if the items are 32 tall.
void WrappedRow::place(ImVec2 item_size) {
    // The first item gets no spacing and never wraps, even when it is wider than the row.
    if (placed_any_) {
        if (x_ + spacing_x_ + item_size.x > right_) {
            x_ = start_.x;
            y_ += line_height_ + spacing_y_;
            // Starts the new line's height afresh, so a tall item above does not stretch the lines
            // below it.
            line_height_ = 0.0f;
        } else {
            x_ += spacing_x_;
        }
    }
    placed_any_ = true;
    ImGui::SetCursorScreenPos(ImVec2(x_, y_));
    x_ += item_size.x;
    line_height_ = std::max(line_height_, item_size.y);
}

void WrappedRow::finish() {
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(std::max(0.0f, right_ - start_.x), y_ + line_height_ - start_.y));
}

// --- Cards and rows ---------------------------------------------------------------------------

// A text on the left and one from the right edge of the available width, centred on one line.
void label_value_row(std::string_view left, const TextStyle& left_style, std::string_view right,
                     const TextStyle& right_style) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 left_size = text_size(left, left_style);
    const ImVec2 right_size = text_size(right, right_style);
    // The taller text sets the height and the other is moved down by half the difference.
    const float height = std::max(left_size.y, right_size.y);
    const Painter painter = Painter::window();
    painter.text(ImVec2(at.x, at.y + (height - left_size.y) * 0.5f), left, left_style);
    // The anchor's 1.0 puts the text's right edge at the given point, so values line up on the
    // right whatever their length.
    painter.text(ImVec2(at.x + width, at.y + (height - right_size.y) * 0.5f), right, right_style,
                 ImVec2(1.0f, 0.0f));
    ImGui::Dummy(ImVec2(width, height));
}

// A bar over the available width: the track, and the filled part from the left when wider
// than half a point.
void share_bar(float height, float filled, Colour colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Painter painter = Painter::window();
    painter.rect_filled(Rect::from_size(at, ImVec2(width, height)), palette::kControlFill, 2.0f);
    if (filled > 0.5f)
        painter.rect_filled(Rect::from_size(at, ImVec2(filled, height)), colour, 2.0f);
    ImGui::Dummy(ImVec2(width, height));
}

Rect detail_card(const std::function<void()>& content, bool top_line) {
    const Rect outer = framed_full_width(card_frame_style(), content);
    // Painted after the frame, because the card's outer rectangle is known only once its content
    // has been laid out.
    if (top_line) paint_card_top_line(Painter::window(), outer);
    return outer;
}

void labelled_stat(std::string_view caption, std::string_view value, Colour colour) {
    // The group makes value and caption count as a single item for the surrounding layout.
    ImGui::BeginGroup();
    label(value, TextStyle{FontFamily::Semibold, 22.0f, colour});
    label(caption, TextStyle{FontFamily::Proportional, 10.0f, palette::kMutedText});
    ImGui::EndGroup();
}

void stat_line(std::string_view label_text, std::string_view value) {
    label_value_row(label_text, TextStyle{FontFamily::Proportional, 11.0f, palette::kMutedText},
                    value, TextStyle{FontFamily::Semibold, 12.5f, palette::kBrightText});
}

// The text is rounded while the bar uses the exact share: 42.6 reads "43%" with the bar filled to
// 42.6 percent.
void share_bar_row(std::string_view name, double pct) {
    label_value_row(name, TextStyle{FontFamily::Proportional, 12.0f, palette::kBrightText},
                    fmt::format("{:.0f}%", pct),
                    TextStyle{FontFamily::Semibold, 11.0f, palette::kBodyText});
    vertical_space(3.0f);
    // Measures the same available width that share_bar uses for its track, so the filled part is
    // in scale with it.
    share_bar(4.0f, share_bar_fill(ImGui::GetContentRegionAvail().x, pct), kShareBar);
    vertical_space(9.0f);
}

void meta_build_card(bool loading, WindowRequests& window) {
    detail_card(
        [&] {
            // The minimum height keeps the card from shrinking below 120 when the short message
            // replaces the spinner and its text.
            at_least_tall(120.0f, [&] {
                label(caption_text("META BUILD"));
                vertical_space(30.0f);
                const TextStyle style{FontFamily::Proportional, 11.0f, palette::kMutedText};
                if (loading) {
                    centre_next(16.0f);
                    spinner(16.0f, palette::kAccent, window);
                    vertical_space(6.0f);
                    const std::string_view text = "Loading community build…";
                    // Centring needs the text's width before it is drawn, so the text is measured
                    // in the same style as the label.
                    centre_next(text_size(text, style).x);
                    label(text, style);
                } else {
                    const std::string_view text = "No community build yet";
                    centre_next(text_size(text, style).x);
                    label(text, style);
                }
            });
        },
        false);
}

}  // namespace tidebell::ui
