/*
 * Draws the window's title bar each frame and acts on its clicks in the same pass. draw_top_bar
 * paints the bar's frame, registers the drag area, then sets the logo from the left and the
 * controls from the right; the tab strip gets the space left between them. The drag area has to
 * come before the widgets that lie on it, or it would compete with them for clicks. Controls write
 * to AppState, call AppCommands and store the answers, or pass window changes to WindowRequests.
 * The choices of search layout, hover text and colours sit in small functions that draw nothing.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/chrome/top_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <string>

#include "ui/chrome/modals.hpp"
#include "ui/icons.hpp"
#include "ui/status/folder_answer.hpp"
#include "ui/theme.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kBarFill = rgb(0x0d141f);
constexpr Colour kConnected = rgb(0x5cb892);
constexpr Colour kOffline = rgb(0xe06b63);
constexpr float kControlSpacing = 8;
constexpr float kTabStripHeight = 32;  // 26-point tabs in a frame with 3-point margins
constexpr float kSearchFieldWidth = 160;
constexpr float kClearSearchWidth = 22;  // the clear button's part of the field's width

const Shadow kTopBarShadow{ImVec2(0, 3), 11, 0, premultiplied(0, 0, 0, 48)};

// The order must match the AppView enumerators, because view_tab_strip casts the view to an index
// into this list and the picked index back to a view.
const std::array<std::string, 7> kTabLabels = {"Battle",      "History", "Clan",  "CB Live",
                                               "Matchmaking", "What-if", "Armory"};

// Takes the first "/" of the frame pressed without modifiers that nothing acted on yet.
// Takes the first unconsumed press of `key` without modifier keys.
bool take_plain_key(FrameInput& input, Key key) {
    for (KeyEvent& event : input.keys) {
        const KeyModifiers& m = event.modifiers;
        // A press with a modifier is passed over and left unconsumed, so Ctrl with "/" stays
        // available to other handlers.
        if (event.consumed || event.key != key || m.ctrl || m.shift || m.alt || m.super) continue;
        // Marking the event keeps later handlers of this frame from acting on it too. Only one
        // press is taken per call.
        event.consumed = true;
        return true;
    }
    return false;
}

bool take_slash(FrameInput& input) {
    return take_plain_key(input, Key::Slash);
}

// The free part of the bar, registered before anything is drawn on it so the bar's widgets take
// their own clicks: a drag moves the window, a double click maximises or restores it.
void title_bar_area(const Rect& area, WindowRequests& window) {
    ImGui::SetCursorScreenPos(area.min);
    const ImGuiID id = ImGui::GetID("##title_bar");
    const ImRect bb(area.min, area.max);
    ImGui::ItemSize(area.size());
    record_widget("title_bar", area);
    // ItemAdd returns false when the area is clipped away, and then there is nothing to drag or
    // click.
    if (!ImGui::ItemAdd(bb, id)) return;
    bool hovered = false;
    bool held = false;
    // The overlap flag, with SetItemAllowOverlap after it, lets widgets submitted later on top of
    // this area take the hover and the click from it.
    ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_AllowItemOverlap);
    ImGui::SetItemAllowOverlap();
    // IsMouseDragging waits until the pointer has passed ImGui's drag threshold, so a plain click
    // or the first half of a double click does not start a move.
    if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        // The window manager takes the pointer from here on.
        ImGui::ClearActiveID();
        window.start_moving();
    } else if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        window.set_maximised(!window.is_maximised());
    }
}

// The logo mark, the name with its pill and the version; returns the block's right edge.
float draw_logo_block(const Rect& content, const std::string& version) {
    const Painter painter = Painter::window();
    const float mid = content.centre().y;
    // The mark is 34 high, so starting 17 above the middle centres it.
    ImGui::SetCursorScreenPos(ImVec2(content.left(), mid - 17));
    paint_logo_mark(34);

    const RichText name = strong_text("Tidebell", 15.5f);
    const TextStyle pill_text{FontFamily::Semibold, 9.5f, palette::kAccent};
    const TextStyle version_style{FontFamily::Proportional, 9.5f, palette::kMutedText};
    const std::string version_text = "v" + version;
    const ImVec2 name_size = text_size(name.text, name.style);
    const ImVec2 pill_size(46, 15);
    // The row is at least as high as the pill, so the pill fits even beside a lower name.
    const float row_height = std::max(name_size.y, pill_size.y);
    const ImVec2 version_size = text_size(version_text, version_style);
    // The column is 4 points of lead, the name row, the style's spacing and the version line. With
    // a row of 20, a spacing of 3 and a version of 12 it is 39 high, and the name row starts 15.5
    // above the middle.
    const float column_height = 4 + row_height + ImGui::GetStyle().ItemSpacing.y + version_size.y;

    // Past the 34-point mark and a gap of 10.
    const float left = content.left() + 34 + 10;
    float y = mid - column_height * 0.5f + 4;
    painter.text(ImVec2(left, y + row_height * 0.5f), name.text, name.style, ImVec2(0, 0.5f));
    const Rect pill = Rect::from_size(
        ImVec2(left + name_size.x + 6, y + (row_height - pill_size.y) * 0.5f), pill_size);
    painter.rect_filled(pill, palette::kAccent * 0.16f, 4);
    painter.rect_stroke(pill, palette::kAccent * 0.55f, 1, 4);
    painter.text(pill.centre(), "AGENT", pill_text, ImVec2(0.5f, 0.5f));
    y += row_height + ImGui::GetStyle().ItemSpacing.y;
    painter.text(ImVec2(left, y), version_text, version_style);
    // The wider of the two lines counts, so a long version string pushes the tab strip right
    // instead of running under it.
    return std::max(pill.right(), left + version_size.x);
}

// Places items from the right edge of the controls area leftwards, each centred vertically.
class ControlsFromRight {
  public:
    // `right_` is where the next item's right edge goes. From 1000, an item 34 wide covers 966 to
    // 1000 and leaves `right_` at 958, one spacing further left.
    ControlsFromRight(float right, float mid) : right_(right), mid_(mid) {}
    // Moves the cursor to where the next item of `size` goes; returns its rectangle.
    Rect place(ImVec2 size) {
        const Rect rect = Rect::from_size(ImVec2(right_ - size.x, mid_ - size.y * 0.5f), size);
        ImGui::SetCursorScreenPos(rect.min);
        right_ = rect.left() - kControlSpacing;
        return rect;
    }
    // Adds to the normal spacing, and left() afterwards counts this extra space as part of the
    // last item.
    void space(float points) { right_ -= points; }
    // The left edge of the last item placed.
    float left() const { return right_ + kControlSpacing; }

  private:
    float right_;
    float mid_;
};

void search_field(AppState& state, ControlsFromRight& controls, FrameInput& input) {
    // The inline field replaces the overlay, so an overlay left open from a narrow window is
    // closed once the bar is wide.
    state.dialogs.search_open = false;
    const TextStyle field_text{FontFamily::Proportional, 13, palette::kBodyText};
    const ImVec2 padding(10, 7);
    const Rect field =
        controls.place(ImVec2(kSearchFieldWidth, text_size("", field_text).y + padding.y * 2));
    // The focus call applies to the next widget submitted, so it has to stay ahead of the input
    // field. While a text field has the keyboard, "/" is left to be typed.
    if (!input.wants_text_input && take_slash(input)) ImGui::SetKeyboardFocusHere();
    // Read before the field is drawn, because the field gives up its active id when it handles
    // Escape itself, and the check below would then miss that the user was typing.
    const bool editing = ImGui::GetActiveID() == ImGui::GetID("##player_search");
    // A filter in force keeps a clear button at the field's right end, in the field's width.
    const bool filtering = !state.dialogs.search_query.empty();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    // The field shrinks from 160 to 138 while a filter is set, and the clear button takes the
    // other 22. Its id stays the same, so typing goes on undisturbed.
    ImGui::SetNextItemWidth(filtering ? kSearchFieldWidth - kClearSearchWidth : kSearchFieldWidth);
    {
        FontScope font(field_text.family, field_text.size);
        ImGui::InputTextWithHint("##player_search", "Search players…  ( / )",
                                 &state.dialogs.search_query);
    }
    ImGui::PopStyleVar();
    // Escape clears the search while typing and also after Enter left the field (the field
    // alone would only undo this visit's typing); with a dialog open, Escape is the dialog's.
    if ((editing || (filtering && !any_dialog_open(state))) && take_plain_key(input, Key::Escape))
        state.dialogs.search_query.clear();
    // Records the full 160-point rectangle, clear button included.
    record_widget("player_search", field);
    if (filtering) {
        const Rect clear = Rect::from_size(ImVec2(field.right() - kClearSearchWidth, field.top()),
                                           ImVec2(kClearSearchWidth, field.height()));
        const Response response = interact(clear, "clear_search");
        const float arm = 4.0f;
        const ImVec2 c = clear.centre();
        const Colour colour = response.hovered ? palette::kBrightText : palette::kMutedText;
        const Painter painter = Painter::window();
        painter.line(c + ImVec2(-arm, -arm), c + ImVec2(arm, arm), colour, 1.5f);
        painter.line(c + ImVec2(-arm, arm), c + ImVec2(arm, -arm), colour, 1.5f);
        hover_text(response, "Clear the search  (Esc)");
        if (response.clicked) state.dialogs.search_query.clear();
    }

    // Items are placed leftwards, so the glyph lands to the left of the field.
    const Rect glyph = controls.place(ImVec2(16, 16));
    const float inset = glyph.width() * 0.12f;
    const float s = glyph.width() - 2 * inset;
    const ImVec2 corner = glyph.min + ImVec2(inset, inset);
    const Painter painter = Painter::window();
    // The ring reaches about 0.42 + 0.26 × 0.71 = 0.60 of the way along the diagonal, so the
    // handle, starting at 0.62, begins just outside it.
    painter.circle(corner + ImVec2(0.42f * s, 0.42f * s), 0.26f * s, palette::kMutedText, 1.4f);
    painter.line(corner + ImVec2(0.62f * s, 0.62f * s), corner + ImVec2(0.86f * s, 0.86f * s),
                 palette::kMutedText, 1.4f);
}

void search_button(AppState& state, ControlsFromRight& controls, FrameInput& input) {
    controls.place(ImVec2(34, 34));
    if (icon_button(IconKind::Search, "Search players  ( / )", false).clicked) {
        // Closing the overlay by the button also clears the query, so no filter stays in force
        // with its field out of sight.
        if (state.dialogs.search_open) {
            state.dialogs.search_open = false;
            state.dialogs.search_query.clear();
        } else {
            state.dialogs.search_open = true;
            state.dialogs.search_focus_pending = true;
        }
    }
    // The key only opens: pressed again with the overlay open and no text field active, it asks
    // for the focus once more instead of closing it.
    if (!input.wants_text_input && take_slash(input)) {
        state.dialogs.search_open = true;
        state.dialogs.search_focus_pending = true;
    }
}

void connection_dot_box(const BattleStatus& battle_status, ControlsFromRight& controls) {
    const ConnectionDot dot = connection_dot(battle_status);
    // The box is 14 wide and the dot 10, which gives the pointer a little more to hit.
    const Rect box = controls.place(ImVec2(14, 14));
    // place() only moves the cursor and the painter reserves nothing, so the layout has to be told
    // the size.
    ImGui::ItemSize(box.size());
    Painter::window().disc(box.centre(), 5, dot.colour);
    hover_text(interact(box, "connection_dot", false), dot.tooltip);
}

void demo_chip(LiveBattle& live, const AppCommands& commands, ControlsFromRight& controls) {
    // Read once, so the look and the toggle below work from the same value.
    const bool demo = commands.shell.demo_mode();
    const DemoChipLook look = demo_chip_look(demo);
    const TextStyle text_style{FontFamily::Semibold, 12, look.text};
    const ImVec2 text = text_size("Demo", text_style);
    const Margins margins{11, 11, 6, 6};
    // Left margin, a 7-point cell for the dot, a gap of 6, the text and the right margin: a text
    // 32 wide makes a chip 67 wide. The height follows the taller of dot cell and text.
    const ImVec2 size(margins.left + 7 + 6 + text.x + margins.right,
                      margins.top + std::max(7.0f, text.y) + margins.bottom);
    const Rect chip = controls.place(size);
    ImGui::ItemSize(size);
    const Response response = interact(chip, "demo_chip");
    const Painter painter = Painter::window();
    paint_chip_backdrop(painter, response, 10, look.fill, look.stroke, false);
    const float mid = chip.centre().y;
    // Half of the 7-point cell, so the dot is centred in it.
    painter.disc(ImVec2(chip.left() + margins.left + 3.5f, mid), 3.2f, look.dot);
    painter.text(ImVec2(chip.left() + margins.left + 7 + 6, mid), "Demo", text_style,
                 ImVec2(0, 0.5f));
    hover_text(response, "Load a synthetic demo battle for a walkthrough");
    if (response.clicked) {
        commands.shell.set_demo_battle(!demo);
        // The status is fetched straight after the switch, so the stored one does not wait for a
        // later update.
        store_battle_status(live.status, commands.battle.get_state(false));
    }
}

// The window buttons, icon buttons, search, dot and demo chip; returns the controls' left edge.
float draw_controls(AppState& state, const AppCommands& commands, WindowRequests& window,
                    FrameInput& input, const Rect& content, SearchLayout layout) {
    // The order of the calls below is the order on screen from right to left; moving a block moves
    // its control.
    ControlsFromRight controls(content.right(), content.centre().y);
    const auto fetch_status = [&] {
        store_battle_status(state.live.status, commands.battle.get_state(false));
    };
    const auto fetch_auth = [&] {
        store_sign_in_status(state.sign_in.auth_status, commands.settings.get_wg_auth_status());
    };

    const ImVec2 window_button(34, 30);
    controls.place(window_button);
    // The frame cycle's close handling decides between hiding to the tray and quitting.
    if (window_control_button(WindowControl::Close)) window.close();
    controls.place(window_button);
    if (window_control_button(WindowControl::Maximise))
        window.set_maximised(!window.is_maximised());
    controls.place(window_button);
    if (window_control_button(WindowControl::Minimise)) window.minimise();
    // With the normal spacing of 8 this sets the window buttons 14 apart from the icon buttons.
    controls.space(6);

    const ImVec2 icon(34, 34);
    controls.place(icon);
    if (icon_button(IconKind::Sliders, "Settings", false).clicked) {
        // Fetched before the dialog is flagged open, so it starts from the current sign-in status.
        // The Person button does the same.
        fetch_auth();
        state.dialogs.settings_open = true;
    }

    const double now = input.input_time;
    controls.place(icon);
    // The highlight is worked out before this click is known, so it shows from the next frame on.
    if (icon_button(IconKind::Refresh, "Refresh",
                    refresh_active(now, state.live.refresh_busy_until))
            .clicked) {
        commands.shell.refresh();
        fetch_status();
        // A click at 10.0 keeps the button lit until 10.7, and another click in between starts the
        // time afresh.
        state.live.refresh_busy_until = now + kRefreshHighlightSecs;
    }
    // Frames keep coming while the highlight lasts, so it ends on time without input.
    if (refresh_active(now, state.live.refresh_busy_until)) window.request_repaint();

    controls.place(icon);
    // Without a folder dialog the button's hover text says to type the path instead.
    if (icon_button(IconKind::Folder,
                    state.dialogs.no_folder_dialog ? kNoFolderDialogText : "Pick replays folder",
                    false)
            .clicked) {
        // The answer is kept as a flag that changes the button's hover text from the next frame.
        // The status is fetched whatever the answer was.
        state.dialogs.no_folder_dialog = no_folder_dialog(commands.shell.pick_folder());
        fetch_status();
    }

    controls.place(icon);
    if (icon_button(IconKind::Person, sign_in_tooltip(state.sign_in.auth_status.status), false)
            .clicked) {
        fetch_auth();
        state.dialogs.auth_open = true;
    }

    controls.place(icon);
    if (icon_button(IconKind::Info, "Keyboard shortcuts & about  (F1)", false).clicked)
        state.dialogs.help_open = true;

    // SearchLayout::None matches neither branch, and the dot then moves up beside the Info button.
    if (layout == SearchLayout::Wide)
        search_field(state, controls, input);
    else if (layout == SearchLayout::Narrow)
        search_button(state, controls, input);

    connection_dot_box(state.live.status.status, controls);
    demo_chip(state.live, commands, controls);
    controls.space(4);
    // After space(4), left() lies 4 left of the chip, and 4 more make a margin of 8 between the
    // chip and the tab strip.
    return controls.left() - 4;
}

void view_tab_strip(AppState& state, const Rect& area) {
    // Passing true intersects with the window's clip rectangle, so tabs that do not fit are cut
    // off at the area's edge instead of running under the controls.
    ImGui::PushClipRect(area.min, area.max, true);
    ImGui::SetCursorScreenPos(ImVec2(area.left(), area.centre().y - kTabStripHeight * 0.5f));
    // The result is empty unless a tab was picked, and the view is then left alone.
    if (auto picked = segmented_tabs(kTabLabels, static_cast<std::size_t>(state.nav.view), true))
        state.nav.view = static_cast<AppView>(*picked);
    ImGui::PopClipRect();
}

}  // namespace

// ---- The bars' frame ----

bool begin_bar_window(const char* id, const Rect& rect) {
    return begin_filled_window(id, rect, kBarFill, ImVec2(0, 0));
}

void paint_bar_frame(const Painter& painter, const Rect& bar, BarEdge separator,
                     const std::optional<Shadow>& shadow) {
    // The shadow goes first, so the bar's fill covers the part that lies under it.
    if (shadow) {
        // The shadow falls outside the bar's own window.
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        ImGui::PushClipRect(viewport.Pos, viewport.Pos + viewport.Size, false);
        paint_shadow(painter, bar, 0, *shadow);
        ImGui::PopClipRect();
    }
    painter.rect_filled(bar, kBarFill);
    // Moving the outline half a point inwards keeps the whole 1-point stroke within the bar, where
    // the window's clipping does not cut it.
    painter.rect_stroke(bar.expanded(-0.5f), palette::kBorder, 1);
    const Stroke line = dark_theme().noninteractive.background_stroke;
    // The same half point for the separator: a bar from 0 to 46 gets its bottom line at 45.5. It
    // is drawn last and covers the outline on that edge.
    const float y = separator == BarEdge::Top ? bar.top() + 0.5f : bar.bottom() - 0.5f;
    painter.line(ImVec2(bar.left(), y), ImVec2(bar.right(), y), line.colour, line.width);
}

// ---- Decisions ----

SearchLayout search_layout(AppView view, float content_width) {
    if (view != AppView::Battle && view != AppView::History) return SearchLayout::None;
    // The width is that of the content without the bar's margins, so a bar 1432 wide gives 1400
    // and the field, while 1431 gives the button.
    return content_width >= kWideSearchMinWidth ? SearchLayout::Wide : SearchLayout::Narrow;
}

std::string_view sign_in_tooltip(const SignInStatus& auth_status) {
    return auth_status.signed_in ? "Wargaming account (signed in)" : "Sign in with Wargaming";
}

ConnectionDot connection_dot(const BattleStatus& battle_status) {
    if (battle_status.source_connected) return {kConnected, "Game connected"};
    return {kOffline, "Offline"};
}

DemoChipLook demo_chip_look(bool demo_on) {
    // Both results list their colours in the order of DemoChipLook: dot, text, fill, stroke.
    if (demo_on)
        return {palette::kAmber, palette::kAmber, palette::kAmber * 0.14f, palette::kAmber * 0.55f};
    return {palette::kMutedText, palette::kBodyText, palette::kControlFill, palette::kBorder};
}

// ---- The bar ----

void draw_top_bar(AppState& state, const std::string& app_version, const AppCommands& commands,
                  WindowRequests& window, FrameInput& input) {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    // Hands over to the other overload with a bar across the full width of the main viewport.
    draw_top_bar(state, app_version, commands, window, input,
                 Rect::from_size(viewport.Pos, ImVec2(viewport.Size.x, kTopBarHeight)),
                 "##top_bar");
}

void draw_top_bar(AppState& state, const std::string& app_version, const AppCommands& commands,
                  WindowRequests& window, FrameInput& input, const Rect& bar,
                  const char* window_id) {
    if (begin_bar_window(window_id, bar)) {
        const Painter painter = Painter::window();
        paint_bar_frame(painter, bar, BarEdge::Bottom, kTopBarShadow);
        // Only the sides are inset by 16; the content keeps the bar's full height, so its bottom
        // is the bar's bottom.
        const Rect content{bar.min + ImVec2(kBarMargin, 0), bar.max - ImVec2(kBarMargin, 0)};
        title_bar_area(content, window);
        // Decided before the tab strip runs, so a tab picked in this frame changes the search
        // layout in the next one.
        const SearchLayout layout = search_layout(state.nav.view, content.width());
        const float logo_right = draw_logo_block(content, app_version);
        const float controls_left = draw_controls(state, commands, window, input, content, layout);
        const float tabs_left = logo_right + 20;
        // The tabs give way first: with the logo ending at 200 they would start at 220, and
        // controls reaching to 210 leave the strip out altogether.
        if (controls_left > tabs_left)
            view_tab_strip(state, Rect{ImVec2(tabs_left, content.top()),
                                       ImVec2(controls_left, content.bottom())});
        paint_wave_rule(painter, bar.left(), bar.right(), content.bottom() - 4.5f,
                        palette::kAccent);
    }
    // Outside the condition, because ImGui needs End even when the window's content was skipped.
    ImGui::End();
}

}  // namespace tidebell::ui
