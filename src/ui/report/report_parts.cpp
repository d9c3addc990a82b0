/*
 * Lays out a card and an information note by measuring the available width first and then fitting
 * the content to it. Both start from ImGui's current cursor and content region, so they belong
 * inside an open window or column.
 */
#include "ui/report/report_parts.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {

void report_card(FunctionRef<void()> content) {
    const FrameStyle style = card_frame_style();
    // The margins come off both sides: 600 points available with margins of 12 leave 576 for the
    // content.
    const float inner = ImGui::GetContentRegionAvail().x - style.margins.left - style.margins.right;
    card([&] { within_width(inner, content); }, true);
}

void report_note(std::string_view text, Colour colour, float gap) {
    constexpr float kIcon = 13.0f;
    const TextStyle style{FontFamily::Proportional, 11.0f, colour};
    const float line = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Never below 1, so a very narrow column still gives the text a positive wrap width.
    const float text_width = std::max(ImGui::GetContentRegionAvail().x - kIcon - gap, 1.0f);
    const float text_height = text_size(text, style, text_width).y;
    // A short note is centred in its row; the icon sits in the middle of the first line.
    const float text_top = start.y + std::max(0.0f, (line - text_height) * 0.5f);
    // Measuring an empty text yields the height of one line, which keeps the icon beside the first
    // line however far the note wraps.
    const float first_line = text_size("", style).y;
    const Rect icon = Rect::from_size(ImVec2(start.x, text_top + (first_line - kIcon) * 0.5f),
                                      ImVec2(kIcon, kIcon));
    paint_icon(Painter::window(), icon, IconKind::Info, colour, 1.4f);
    ImGui::SetCursorScreenPos(ImVec2(start.x + kIcon + gap, text_top));
    wrapped_label(text, style, text_width);
    // Goes back to the start and reserves the full block, so the next item begins below the taller
    // of the text and one row.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(kIcon + gap + text_width, std::max(line, text_height)));
}

}  // namespace tidebell::ui
