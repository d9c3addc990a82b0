/*
 * Runs one frame of the floating player search: it decides whether the bar shows, lays it out,
 * then acts on a close asked for by the button or by Escape. The open flag, the query and the
 * pending focus live in `state.dialogs`, and the visibility check comes first because it also
 * closes an overlay left open in another view. Row filtering stands apart and works only from the
 * row and query it is handed.
 */
#include "ui/chrome/search_overlay.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "core/unicode_case.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr float kGlyphCell = 15;
constexpr float kGlyphStroke = 1.4f;
constexpr float kGlyphGap = 6;
constexpr float kSearchButtonGap = 4;
const ImVec2 kFieldPadding(8, 6);
constexpr float kSearchButtonHeight = 32;
constexpr float kButtonPaddingX = 13;
constexpr Colour kGlyphColour = rgb(0x7e8c9a);
constexpr const char* kSearchHint = "Search players…";
constexpr const char* kCloseLabel = "Close";

}  // namespace

bool search_view(AppView view) {
    return view == AppView::Battle || view == AppView::History;
}

void close_search_overlay(AppState& state) {
    state.dialogs.search_open = false;
    state.dialogs.search_query.clear();
}

bool search_overlay_visible(AppState& state) {
    if (!state.dialogs.search_open) return false;
    if (search_view(state.nav.view)) return true;
    close_search_overlay(state);
    return false;
}

void player_search(std::string& query, bool& focus_pending, bool& close) {
    const float field_height = ImGui::GetFontSize() + 2 * kFieldPadding.y;
    // The taller of field and button sets the row height: at a font size of 13 the field needs 13
    // + 2 × 6 = 25, so the button's 32 decides.
    Row row(0, std::max(field_height, kSearchButtonHeight));

    row.place(ImVec2(kGlyphCell, kGlyphCell));
    const Rect cell = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kGlyphCell, kGlyphCell));
    ImGui::Dummy(cell.size());
    paint_icon(Painter::window(), cell, IconKind::Search, kGlyphColour, kGlyphStroke);
    row.place(ImVec2(kGlyphGap, 0));

    row.place(ImVec2(kOverlaySearchFieldWidth, field_height));
    // The focus call applies to the next widget, so it must stay ahead of the field. Clearing the
    // flag makes it a single request; left set, it would pull the focus back every frame.
    if (focus_pending) {
        ImGui::SetKeyboardFocusHere();
        focus_pending = false;
    }
    ImGui::SetNextItemWidth(kOverlaySearchFieldWidth);
    // The same vertical padding went into `field_height`, so the two must change together for the
    // field to fill its cell.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kFieldPadding);
    ImGui::InputTextWithHint("##search_players", kSearchHint, &query);
    ImGui::PopStyleVar();
    record_widget("search_players", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    row.place(ImVec2(kSearchButtonGap, 0));

    const TextStyle button_text{FontFamily::Proportional, 13, rgb(0xb4c0cc)};
    // The style serves only to measure the label: a text 32 wide reserves 32 + 2 × 13 = 58.
    row.place(
        ImVec2(text_size(kCloseLabel, button_text).x + 2 * kButtonPaddingX, kSearchButtonHeight));
    if (secondary_button(kCloseLabel).clicked) close = true;
    row.finish();
}

void draw_search_overlay(AppState& state, FrameInput& input) {
    if (!search_overlay_visible(state)) return;
    bool close = false;
    const Rect viewport = snapped_viewport();
    if (begin_floating_surface("##player_search", search_overlay_frame_style(),
                               ImVec2(viewport.centre().x, viewport.top() + kSearchOverlayTopGap),
                               ImVec2(0.5f, 0.0f)))
        player_search(state.dialogs.search_query, state.dialogs.search_focus_pending, close);
    end_floating_surface();

    // With a dialog open, Escape belongs to the dialog.
    if (!close && !any_dialog_open(state)) {
        for (KeyEvent& event : input.keys) {
            const KeyModifiers& m = event.modifiers;
            // Only a plain Escape counts; one already taken or pressed with a modifier is left as
            // it was.
            if (event.consumed || event.key != Key::Escape || m.ctrl || m.shift || m.alt || m.super)
                continue;
            event.consumed = true;
            close = true;
            break;
        }
    }
    // The close waits until the bar is drawn, since the text field edits the query string in
    // place.
    if (close) close_search_overlay(state);
}

bool search_keeps_row(const PlayerRow& row, std::string_view query) {
    return player_row_matches(row, unicode_lower(query));
}

}  // namespace tidebell::ui
