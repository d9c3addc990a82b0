/*
 * Builds the whole Armory view each frame and writes the user's choices straight into `UiState`.
 * `show_armory` stops at a prompt without a game folder; otherwise it requests the ship list,
 * fills in a default ship and draws the picker bar. Only then does it fetch the mesh and build the
 * `ShellSpec`, so a choice made in the bar counts in the same frame. `armory_body` sets the armour
 * panel beside a column of cards that read the same mesh and shell. Group widths and the popup's
 * state stay in the toolkit's storage between frames, under ids that must stay the same.
 */
#include "ui/armory/armory_view.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "armory/shared_armor_service.hpp"
#include "armory/ship_list.hpp"
#include "core/unicode_case.hpp"
#include "ui/armory/armor_cards.hpp"
#include "ui/armory/armor_panel.hpp"
#include "ui/armory/pen_card.hpp"
#include "ui/armory/ship_badges.hpp"
#include "ui/format.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kSeparator = rgb(0x1b2532);
constexpr float kButtonWidth = 258.0f;
// Also the line height of the whole picker bar: `PickerRow` centres items on it and steps down by
// it when a group wraps.
constexpr float kButtonHeight = 30.0f;
constexpr float kListWidth = 304.0f;

// Lower-cases only `text`, so `query` must arrive in lower case already. `ship_search_popup` does
// that once per frame; a query of "BB" passed as it is would match nothing.
bool contains(const std::string& text, std::string_view query) {
    return unicode_lower(text).find(query) != std::string::npos;
}

}  // namespace

// ---- Model ----

std::optional<std::string> default_ship(const std::vector<ShipMeta>& ships) {
    // An empty list gives no ship, which also guards the `front()` at the end.
    if (ships.empty()) return std::nullopt;
    // One fixed ship is preferred wherever it stands in the list.
    for (const ShipMeta& ship : ships)
        if (ship.index == "PJSB018") return ship.index;
    // Failing that, the first tier 10 ship of class "BB" in list order, and after that simply the
    // first ship.
    for (const ShipMeta& ship : ships)
        if (ship.ship_class == "BB" && ship.tier == 10) return ship.index;
    return ships.front().index;
}

// The result points into `ships`, so it is good only while that vector lives unchanged. An index
// that is not in the list gives null, just as no selection does.
const ShipMeta* selected_ship(const std::vector<ShipMeta>& ships,
                              const std::optional<std::string>& index) {
    if (!index) return nullptr;
    for (const ShipMeta& ship : ships)
        if (ship.index == *index) return &ship;
    return nullptr;
}

std::string_view picker_placeholder(bool ships_loaded, bool list_failed) {
    // A loaded list wins over a failure, so an old error is not shown beside ships that can be
    // picked.
    if (ships_loaded) return "Select a ship";
    return list_failed ? "Ship list unavailable" : "Loading ships…";
}

// The rows are positions in `ships`, not copies, so they may only be used with the same vector.
ShipSearch search_ships(const std::vector<ShipMeta>& ships, std::string_view query) {
    ShipSearch search;
    for (std::size_t i = 0; i < ships.size(); ++i) {
        const ShipMeta& ship = ships[i];
        // An empty query accepts each ship at once, which spares lower-casing its name, class and
        // nation.
        const bool match = query.empty() || contains(ship.name, query) ||
                           contains(ship.ship_class, query) || contains(ship.nation, query);
        if (!match) continue;
        // Tested only once a further match turns up: exactly `kSearchRowCap` matches leave
        // `capped` false, and one more sets it and ends the search.
        if (search.rows.size() == kSearchRowCap) {
            search.capped = true;
            break;
        }
        search.rows.push_back(i);
    }
    return search;
}

bool preset_current(double calibre, double preset) {
    // The half-millimetre margin lets a dragged value count as the preset it is close to: 380.4
    // matches 380, while 380.5 does not.
    return std::abs(calibre - preset) < 0.5;
}

float side_column_width(float body_width) {
    // A body 1000 wide gives 280. Below about 929 the column stays at 260, and above about 1214 at
    // 340.
    return std::clamp(0.28f * body_width, 260.0f, 340.0f);
}

ShellSpec shell_spec(const UiState& state) {
    ShellSpec shell;
    shell.calibre = state.armory_calibre;
    shell.penetration = state.armory_penetration;
    shell.he_divisor = state.armory_he_divisor;
    // The stored number is cast only when it is 0 to 2, and anything higher counts as AP. The
    // first three values of `ShellKind` must therefore keep the order of the picker's tabs.
    shell.kind =
        state.armory_shell <= 2 ? static_cast<ShellKind>(state.armory_shell) : ShellKind::AP;
    shell.ifhe = state.armory_ifhe;
    return shell;
}

// ---- Drawing ----

void card_frame(const std::function<void()>& content) {
    FrameStyle style = card_frame_style();
    style.fill_width = true;
    framed(style, [&] {
        // The content's available width ends at the frame's right margin, so rows that take the
        // full width stay inside the card.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The region belongs to the window, not to this card. Without putting it back, each
        // further card in the same window would come out narrower by one margin.
        const float saved = window->ContentRegionRect.Max.x;
        window->ContentRegionRect.Max.x -= style.margins.right;
        content();
        window->ContentRegionRect.Max.x = saved;
    });
}

namespace {

// The picker bar's items sit side by side, 10 points apart, each centred on its line's 30-point
// height. The items come in groups that stay together (a label with its field); a group that
// would pass the bar's right edge starts a new line 8 points lower, so a narrow window shows the
// bar on two or three lines rather than cutting it off. A group's width is the one it took in the
// last frame (the toolkit keeps it under the group's id); a group never measured yet stays on the
// line. A separator stands between two groups on the same line only.
class PickerRow {
  public:
    // Reads the cursor and the free width once, so the row must be created where the bar starts.
    // The members are initialised in the order they are declared, which is why `left_` stands
    // before `right_` and `first_top_` before `top_`.
    PickerRow()
        : left_(ImGui::GetCursorScreenPos().x),
          right_(left_ + ImGui::GetContentRegionAvail().x),
          first_top_(ImGui::GetCursorScreenPos().y),
          top_(first_top_),
          x_(left_) {}

    void begin_group(const char* id, bool separated) {
        // The stored width hangs on this id, so each group needs its own and must pass the same
        // one every frame.
        group_id_ = ImGui::GetID(id);
        const float width = ImGui::GetStateStorage()->GetFloat(group_id_, 0.0f);
        // A group already at the line's start never wraps, so one wider than the bar does not
        // leave an empty line above it.
        const bool line_start = x_ <= left_;
        const float separator_width = separated && !line_start ? kSeparatorWidth + 10.0f : 0.0f;
        // With the right edge at 600 and `x_` at 500, a separated group 120 wide needs 500 + 11 +
        // 120 = 631, so it moves down 38 points and drops its separator.
        if (!line_start && x_ + separator_width + width > right_) {
            top_ += kButtonHeight + 8.0f;
            x_ = left_;
        } else if (separated && !line_start) {
            separator();
        }
        // Taken after the wrap or the separator, so the stored width covers the group's items
        // alone.
        group_left_ = x_;
    }
    // `x_` stands 10 points past the last item, and that gap is not part of the group: from 100 to
    // an item ending at 220, `x_` is 230 and 120 is stored. The value is read in the next frame,
    // so a group that changes its width wraps correctly one frame later.
    void end_group() { ImGui::GetStateStorage()->SetFloat(group_id_, x_ - 10.0f - group_left_); }

    // Must come before each item is drawn, since the toolkit's own cursor has moved on after the
    // last one. A 20-point item lands 5 points below the line's top.
    void next(float item_height) {
        ImGui::SetCursorScreenPos(ImVec2(x_, top_ + (kButtonHeight - item_height) * 0.5f));
    }
    // After an item was drawn: the next one starts 10 points right of it.
    void advance() { x_ = ImGui::GetItemRectMax().x + 10.0f; }
    // For painted shapes and rectangles whose right edge is known, where the toolkit's last item
    // may be something else.
    void advance_to(float right) { x_ = right + 10.0f; }
    // The items were placed by absolute position, so the bar's height is claimed here in one
    // piece: 30 points for one line, 68 for two.
    void finish() {
        ImGui::SetCursorScreenPos(ImVec2(left_, first_top_));
        ImGui::Dummy(ImVec2(0.0f, top_ + kButtonHeight - first_top_));
    }

  private:
    static constexpr float kSeparatorWidth = 1.0f;

    // The line is painted and is no toolkit item, so the row moves on by its known edge rather
    // than through `advance`.
    void separator() {
        next(22.0f);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        Painter::window().rect_filled(Rect::from_size(p, ImVec2(kSeparatorWidth, 22.0f)),
                                      kSeparator);
        advance_to(p.x + kSeparatorWidth);
    }

    float left_;
    float right_;
    // The top of the bar, fixed; `top_` below is the top of the current line and moves down with
    // each wrap.
    float first_top_;
    float top_;
    // Where the next item starts. Equal to `left_` it means that the line is still empty.
    float x_;
    // Holds the open group's id from `begin_group` to `end_group`, so groups cannot be nested.
    ImGuiID group_id_ = 0;
    float group_left_ = 0.0f;
};

void small_label(PickerRow& row, std::string_view text, Colour colour) {
    const TextStyle style{FontFamily::Proportional, 11.0f, colour};
    row.next(text_size(text, style).y);
    // Uses the right edge that `label` returns, so it does not matter which toolkit item came
    // last.
    row.advance_to(label(text, style).right());
}

// One row of the search list; true when clicked.
bool search_row(const ShipMeta& ship, bool current) {
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kListWidth, 28.0f));
    // Claims the row's space in the list, while `interact` senses the same rectangle under an id
    // made from the ship's index, so ships that share a name stay apart.
    ImGui::Dummy(rect.size());
    const Response response = interact(rect, "ship:" + ship.index);
    const Painter painter = Painter::window();
    const float cy = rect.centre().y;
    // The selected row keeps its own fill under the pointer; the hover fill is only for the
    // others.
    if (current)
        painter.rect_filled(rect, premultiplied(41, 11, 14, 46), 7.0f);
    else if (response.hovered)
        painter.rect_filled(rect, palette::kControlFill, 7.0f);
    nation_flag(painter,
                Rect{ImVec2(rect.left() + 6.0f, cy - 7.0f), ImVec2(rect.left() + 26.0f, cy + 7.0f)},
                ship.nation);
    painter.text(ImVec2(rect.left() + 32.0f, cy), ship.name,
                 {FontFamily::Semibold, 12.5f, current ? palette::kBrightText : palette::kBodyText},
                 ImVec2(0.0f, 0.5f));
    painter.text(ImVec2(rect.right() - 8.0f, cy), tier_numeral(ship.tier),
                 {FontFamily::Semibold, 11.5f, palette::kMutedText}, ImVec2(1.0f, 0.5f));
    class_icon(painter, Rect::from_size(ImVec2(rect.right() - 44.0f, cy - 7.0f), ImVec2(15, 15)),
               ship.ship_class);
    return response.clicked;
}

std::optional<std::string> ship_search_list(const std::vector<ShipMeta>& ships,
                                            std::string_view query,
                                            const std::optional<std::string>& selected) {
    std::optional<std::string> chosen;
    const ShipSearch search = search_ships(ships, query);
    // Without spacing the 28-point rows touch, so the pointer finds no dead strip between them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    for (const std::size_t i : search.rows) {
        const ShipMeta& ship = ships[i];
        // The loop goes on after a click, so the remaining rows are still drawn in that frame and
        // the list keeps its height.
        if (search_row(ship, selected && *selected == ship.index)) chosen = ship.index;
    }
    ImGui::PopStyleVar();
    if (search.capped) {
        // Painted like the rows, so that it is there for tests whether or not scrolled to.
        const std::string_view text = "… keep typing to narrow it down";
        const TextStyle style{FontFamily::Proportional, 10.0f, palette::kFaint};
        const ImVec2 size = text_size(text, style);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        Painter::window().text(ImVec2(at.x, at.y + 4.0f), text, style);
        ImGui::Dummy(ImVec2(size.x, size.y + 8.0f));
    }
    return chosen;
}

std::optional<std::string> ship_search_popup(float width, UiState& state, bool opened_now,
                                             const std::vector<ShipMeta>& ships,
                                             WindowRequests& window) {
    // The caller passes at most the button's 258 points, so in practice the floor of 320 sets the
    // width.
    const float content = std::max(width, 320.0f);
    // An item without height that stretches the self-sizing popup to this width.
    ImGui::Dummy(ImVec2(content, 0.0f));
    // Applies to the next widget, so it must stand right before the search field. Done only on
    // opening, as repeating it would pull the focus back every frame.
    if (opened_now) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##ship_search", "Search ships, class or nation…",
                             &state.armory_search);
    vertical_space(6.0f);
    // Lower-cased once here, because `contains` expects that and would otherwise repeat it for
    // each ship.
    const std::string query = unicode_lower(state.armory_search);
    std::optional<std::string> chosen;
    // The list is 304 points wide, beside room for the scroll bar, and at most 400 points high;
    // in a low window it ends above the window's bottom edge, so its last rows can be scrolled
    // to rather than lying off screen.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // With the window's bottom at 720, the cursor at 300 and a padding of 8, 404 points are left
    // and the list gets 400. With only 84 left it still gets 120.
    const float room = viewport->Pos.y + viewport->Size.y - ImGui::GetCursorScreenPos().y -
                       ImGui::GetStyle().WindowPadding.y - 8.0f;
    const float list_height = std::clamp(room, 120.0f, 400.0f);
    // The list is drawn inside this call, and a click there fills `chosen` through the captured
    // reference, so it can only be read afterwards.
    if (fitted_scroll_area("##ship_list", kListWidth + ImGui::GetStyle().ScrollbarSize, list_height,
                           ImVec2(0.0f, 1.0f),
                           [&] { chosen = ship_search_list(ships, query, state.armory_ship); }))
        window.request_repaint();
    // The choice goes straight into the state; returning it as well tells the button to close the
    // popup.
    if (chosen) state.armory_ship = *chosen;
    return chosen;
}

// The picker button and its popup.
void picker_button(PickerRow& row, UiState& state, const std::vector<ShipMeta>& ships,
                   const ArmorService& service, WindowRequests& window) {
    row.next(kButtonHeight);
    const Rect rect =
        Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kButtonWidth, kButtonHeight));
    ImGui::Dummy(rect.size());
    const Response response = interact(rect, "ship-picker");
    row.advance_to(rect.right());
    const Painter painter = Painter::window();
    painter.rect_filled(rect, response.hovered ? palette::kHoveredFill : palette::kControlFill,
                        10.0f);
    painter.rect_stroke(rect, response.hovered ? palette::kHoveredBorder : palette::kBorder, 1.0f,
                        10.0f);
    const float cy = rect.centre().y;
    const float left = rect.left();
    const float right = rect.right();
    // Also fails while the list is not loaded yet, even with a ship selected, so the placeholder
    // can show in that case.
    if (const ShipMeta* ship = selected_ship(ships, state.armory_ship)) {
        nation_flag(painter, Rect{ImVec2(left + 9.0f, cy - 7.0f), ImVec2(left + 29.0f, cy + 7.0f)},
                    ship->nation);
        // Cuts a long name off 8 points before the class icon, which starts 56 points from the
        // right edge.
        ImGui::PushClipRect(ImVec2(left, rect.top()), ImVec2(right - 64.0f, rect.bottom()), true);
        painter.text(ImVec2(left + 35.0f, cy), ship->name,
                     {FontFamily::Semibold, 13.0f, palette::kBrightText}, ImVec2(0.0f, 0.5f));
        ImGui::PopClipRect();
        class_icon(painter, Rect::from_size(ImVec2(right - 56.0f, cy - 8.0f), ImVec2(16, 16)),
                   ship->ship_class);
        painter.text(ImVec2(right - 34.0f, cy), tier_numeral(ship->tier),
                     {FontFamily::Semibold, 12.0f, palette::kBodyText}, ImVec2(0.0f, 0.5f));
    } else {
        const ArmorFlags flags = armor_flags(service);
        // A failure counts only as long as no list is loaded.
        const bool failed = !flags.ships_loaded && ship_list_failure(service).has_value();
        painter.text(ImVec2(left + 9.0f, cy), picker_placeholder(flags.ships_loaded, failed),
                     {FontFamily::Semibold, 13.0f, palette::kMutedText}, ImVec2(0.0f, 0.5f));
    }
    // This stroke and the next meet at the bottom and form a small arrow pointing down.
    painter.line(ImVec2(right - 16.0f, cy - 2.0f), ImVec2(right - 12.0f, cy + 2.0f),
                 palette::kMutedText, 1.4f);
    painter.line(ImVec2(right - 12.0f, cy + 2.0f), ImVec2(right - 8.0f, cy - 2.0f),
                 palette::kMutedText, 1.4f);

    // The popup's state is kept by the toolkit under the button's id, so the view itself keeps
    // nothing between frames.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The keys and the storage are taken before the popup's `Begin`, because inside it both would
    // belong to the popup's window instead of the view's.
    const ImGuiID open_key = ImGui::GetID("ship-picker-open");
    const ImGuiID min_x = ImGui::GetID("ship-popup-min-x");
    const ImGuiID min_y = ImGui::GetID("ship-popup-min-y");
    const ImGuiID max_x = ImGui::GetID("ship-popup-max-x");
    const ImGuiID max_y = ImGui::GetID("ship-popup-max-y");
    bool open = storage->GetBool(open_key, false);
    bool opened_now = false;
    // The button's own click is handled first and apart from the closing tests, so the click that
    // opens the popup is not also read as one outside it.
    if (response.clicked) {
        open = !open;
        opened_now = open;
    } else if (open) {
        // The popup's rectangle as saved in the last frame, since this frame's window has not been
        // laid out yet.
        const Rect popup{ImVec2(storage->GetFloat(min_x), storage->GetFloat(min_y)),
                         ImVec2(storage->GetFloat(max_x), storage->GetFloat(max_y))};
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The `false` turns key repeat off, so holding Escape counts as one press.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            open = false;
        else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !rect.contains(mouse) &&
                 !popup.contains(mouse))
            open = false;
    }
    if (open) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // Set every frame, so the popup stays under the button when the bar wraps or the view
        // scrolls.
        ImGui::SetNextWindowPos(ImVec2(rect.left(), rect.bottom()));
        // Only in the opening frame; later it would keep taking the focus from whatever the user
        // turned to.
        if (opened_now) ImGui::SetNextWindowFocus();
        // This is an ordinary window dressed as a popup, so the popup's background, rounding and
        // border are pushed in place of the window's own.
        ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_PopupBg]);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
        constexpr ImGuiWindowFlags kFlags =
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
        if (ImGui::Begin("##ship_popup", nullptr, kFlags)) {
            if (opened_now) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            const float width = std::max(0.0f, kButtonWidth - 2.0f * style.WindowPadding.x);
            // Takes effect in the next frame: the popup is already being drawn in this one, and
            // the flag is stored further down.
            if (ship_search_popup(width, state, opened_now, ships, window)) open = false;
            // Read before `End`, while the popup is the current window. `storage` still points at
            // the view's storage, where the next frame looks for the rectangle.
            const ImVec2 pos = ImGui::GetWindowPos();
            const ImVec2 size = ImGui::GetWindowSize();
            storage->SetFloat(min_x, pos.x);
            storage->SetFloat(min_y, pos.y);
            storage->SetFloat(max_x, pos.x + size.x);
            storage->SetFloat(max_y, pos.y + size.y);
        }
        // The toolkit wants `End` after each `Begin`, whatever that returned, so it stands outside
        // the condition. The pops must match the two variables and one colour pushed above.
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
    }
    storage->SetBool(open_key, open);

    // A failed list can be asked for again from beside the button.
    if (!armor_flags(service).ships_loaded && ship_list_failure(service)) {
        row.next(ImGui::GetFrameHeight());
        // Clearing is all that happens here; `show_armory` calls `request_ship_list` again in the
        // next frame.
        if (secondary_button("Try again").clicked) clear_ship_list_failure(service);
        row.advance();
    }
}

void calibre_presets(PickerRow& row, UiState& state) {
    const Painter painter = Painter::window();
    for (const double preset : kCalibrePresets) {
        const std::string text = fmt::format("{:.0f}", preset);
        // Follows the calibre itself rather than the last click, so a preset also lights up when
        // the field is dragged onto it.
        const bool current = preset_current(state.armory_calibre, preset);
        const TextStyle style{FontFamily::Proportional, 11.0f,
                              current ? palette::kTextOnAccent : palette::kBodyText};
        const ImVec2 size(text_size(text, style).x + 12.0f, 20.0f);
        row.next(size.y);
        const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
        ImGui::Dummy(size);
        // The id comes from the rounded text, so no two presets may round to the same whole
        // number.
        const Response response = interact(rect, "calibre:" + text);
        painter.rect_filled(rect, current ? premultiplied(203, 55, 69, 230) : palette::kControlFill,
                            7.0f);
        painter.text(rect.centre(), text, style, ImVec2(0.5f, 0.5f));
        if (response.clicked) state.armory_calibre = preset;
        row.advance_to(rect.right());
    }
}

// A tab strip as the picker bar places it; the clicked item, if any.
std::optional<std::size_t> picker_tabs(PickerRow& row, std::span<const std::string> items,
                                       std::size_t current) {
    // The strip's buttons are 26 points high inside 3 points of margin.
    row.next(32.0f);
    const auto clicked = segmented_tabs(items, current, false);
    // Goes by the last toolkit item, so the tab strip has to be that item when `segmented_tabs`
    // returns.
    row.advance();
    return clicked;
}

void armory_picker(UiState& state, const std::vector<ShipMeta>& ships, const ArmorService& service,
                   WindowRequests& window) {
    // Popped at the very end of the function, so no path may leave it early.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 8.0f));
    PickerRow row;
    row.begin_group("picker-ship", false);
    picker_button(row, state, ships, service, window);
    row.end_group();

    row.begin_group("picker-shell", true);
    // Static, so the strings are built once and not every frame. A clicked position is stored as
    // the shell number, so the order must follow `ShellKind`.
    static const std::array<std::string, 3> kShells = {"AP", "HE", "SAP"};
    if (const auto clicked =
            picker_tabs(row, kShells, std::min<std::size_t>(state.armory_shell, 2)))
        state.armory_shell = static_cast<std::uint8_t>(*clicked);
    row.end_group();

    row.begin_group("picker-calibre", false);
    small_label(row, "Caliber", palette::kMutedText);
    row.next(ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(84.0f);
    constexpr double kCalibreMin = 50.0;
    constexpr double kCalibreMax = 520.0;
    // The limits are passed by address and must have the data type named here, double. The clamp
    // flag holds typed values to 50 … 520 as well as dragged ones.
    ImGui::DragScalar("##calibre", ImGuiDataType_Double, &state.armory_calibre, 1.0f, &kCalibreMin,
                      &kCalibreMax, "%.0f mm", ImGuiSliderFlags_AlwaysClamp);
    row.advance();
    row.end_group();
    row.begin_group("picker-presets", false);
    calibre_presets(row, state);
    row.end_group();

    // Reads the shell the tabs above may just have changed, so the bar swaps its last field in the
    // same frame. Each variant has its own group id and so keeps its own measured width.
    if (state.armory_shell == static_cast<std::uint8_t>(ShellKind::HE)) {
        row.begin_group("picker-ifhe", false);
        row.next(ImGui::GetFrameHeight());
        ImGui::Checkbox("IFHE", &state.armory_ifhe);
        record_widget("IFHE", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        row.advance();
        row.end_group();
    } else {
        row.begin_group("picker-penetration", false);
        small_label(row, "Penetration",
                    state.armory_pen_view ? palette::kMutedText : palette::kFaint);
        row.next(ImGui::GetFrameHeight());
        ImGui::SetNextItemWidth(84.0f);
        constexpr double kPenMin = 0.0;
        constexpr double kPenMax = 1200.0;
        // The field is locked in the armour view but keeps its value for the way back. The
        // matching `EndDisabled` must run in both views.
        ImGui::BeginDisabled(!state.armory_pen_view);
        ImGui::DragScalar("##penetration", ImGuiDataType_Double, &state.armory_penetration, 2.0f,
                          &kPenMin, &kPenMax, "%.0f mm", ImGuiSliderFlags_AlwaysClamp);
        ImGui::EndDisabled();
        // Ending the disabled block adds no item, so the last item is still the field.
        record_widget("penetration", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        if (!state.armory_pen_view) {
            Response response;
            // A disabled item normally does not report being hovered; this flag lets the hint
            // appear over it. The response is put together by hand because the toolkit's field
            // gives none.
            response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
            hover_text(response,
                       "Used by the Penetration view — switch View to Penetration to test it.");
        }
        row.advance();
        row.end_group();
    }

    row.begin_group("picker-view", true);
    small_label(row, "View", palette::kMutedText);
    static const std::array<std::string, 2> kViews = {"Armor", "Penetration"};
    if (const auto clicked = picker_tabs(row, kViews, state.armory_pen_view ? 1 : 0))
        state.armory_pen_view = *clicked == 1;
    row.end_group();
    // Must come after the last group, when the number of lines is known.
    row.finish();
    ImGui::PopStyleVar();
}

void armory_side_column(UiState& state, const ShipArmor* mesh, const ShellSpec& shell,
                        const ArmorService& service) {
    // A local copy that lives through the function, because the ship card gets a pointer into it.
    const std::vector<ShipMeta> ships = ship_list_snapshot(service);
    card_frame([&] { ship_card(selected_ship(ships, state.armory_ship)); });
    vertical_space(10.0f);
    // The profile and the sections are read from the mesh, so they are left out until there is
    // one. The penetration card needs only the shell and always follows.
    if (mesh) {
        card_frame([&] { armor_profile_card(*mesh, shell); });
        vertical_space(10.0f);
        card_frame([&] { armor_sections_card(*mesh, state.armory_hidden_sections); });
        vertical_space(10.0f);
    }
    card_frame([&] { penetration_card(shell); });
}

void armory_body(float height, UiState& state, const ShellSpec& shell, const ShipArmor* mesh,
                 const ArmorService& service, WindowRequests& window) {
    const float width = ImGui::GetContentRegionAvail().x;
    // A body 1200 wide gives a side column of 336, and 1200 - 336 - 12 = 852 for the panel.
    const float side = side_column_width(width);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // Both columns draw straight into the view's window, so their shadows are not clipped.
    armor_panel(state, shell, mesh, service, width - side - 12.0f, height, window);
    // `armor_panel` leaves the cursor below itself, so this must be read before the cursor moves
    // to the second column.
    const float bottom = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + width - side, top_left.y));
    // Within the group new lines start at the column's left edge; without it they would fall back
    // to the window's.
    ImGui::BeginGroup();
    armory_side_column(state, mesh, shell, service);
    ImGui::EndGroup();
    // The view goes on below whichever column is taller.
    ImGui::SetCursorScreenPos(ImVec2(top_left.x, std::max(bottom, ImGui::GetCursorScreenPos().y)));
}

}  // namespace

// Null means that nothing is selected or that the index is not in the list; both show the same
// note.
void ship_card(const ShipMeta* ship) {
    card_hairline();
    if (!ship) {
        label("No ship selected", {FontFamily::Proportional, 13.0f, palette::kMutedText});
        return;
    }
    const Painter painter = Painter::window();
    {
        const TextStyle name_style{FontFamily::Semibold, 17.0f, palette::kBrightText};
        const float height = text_size(ship->name, name_style).y;
        // `Row` is given its height up front and each item's size just before that item is drawn,
        // so the texts are measured first.
        Row line(5.0f, height);
        line.place(ImVec2(24.0f, 16.0f));
        const Rect flag = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(24.0f, 16.0f));
        ImGui::Dummy(flag.size());
        nation_flag(painter, flag, ship->nation);
        line.place(text_size(ship->name, name_style));
        label(ship->name, name_style);
        line.finish();
    }
    vertical_space(5.0f);
    {
        const std::string_view full = class_full_name(ship->ship_class);
        const TextStyle class_style{FontFamily::Proportional, 11.5f, palette::kBodyText};
        const std::string tier = std::string("Tier ") + std::string(tier_numeral(ship->tier));
        const ImVec2 chip = tinted_chip_size(tier);
        // The taller of the chip and the 18-point icon sets the line, so both fit on it.
        Row line(3.0f, std::max(chip.y, 18.0f));
        line.place(ImVec2(18.0f, 18.0f));
        const Rect icon = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(18.0f, 18.0f));
        ImGui::Dummy(icon.size());
        class_icon(painter, icon, ship->ship_class);
        hover_text(interact(icon, "class-icon", false), full);
        line.place(text_size(full, class_style));
        label(full, class_style);
        line.place(chip);
        tinted_chip(tier, palette::kMutedText);
        line.finish();
    }
}

void show_armory(UiState& state, const ArmoryInputs& inputs) {
    WindowRequests& window = *inputs.window;
    if (inputs.header) inputs.header();
    vertical_space(12.0f);
    const ArmorService& service = inputs.service();
    // Returns before anything is asked of the service, so without a folder neither ships nor
    // meshes are requested.
    if (!inputs.game_folder()) {
        // The card stands first in the condition so that it is drawn even when no folder callback
        // was given.
        if (empty_state_card(IconKind::Shield, "World of Warships install not found",
                             "The 3D armor inspector reads ship models straight from your game "
                             "files — point it at your game (or replays) folder.",
                             "Choose game folder") &&
            inputs.pick_folder)
            inputs.pick_folder();
        if (inputs.no_folder_dialog) {
            no_folder_dialog_note(0.5f);
            if (inputs.folder_path) {
                vertical_space(8.0f);
                inputs.folder_path();
            }
        }
        return;
    }
    // Asked in every frame, before the snapshot is taken. Until ships arrive the snapshot can be
    // empty; then `default_ship` gives nothing and the next frame tries again.
    request_ship_list(service);
    const std::vector<ShipMeta> ships = ship_list_snapshot(service);
    // Fills only an empty selection, so it does not replace the user's choice.
    if (!state.armory_ship) state.armory_ship = default_ship(ships);

    card_frame([&] {
        card_hairline();
        armory_picker(state, ships, service, window);
    });
    vertical_space(10.0f);

    // Holds a share of the mesh until the view is drawn, because everything below works with the
    // bare pointer.
    std::shared_ptr<const ShipArmor> mesh;
    // Comes after the picker, so a ship chosen in this frame is requested at once.
    if (state.armory_ship) mesh = get_or_request_armor(service, *state.armory_ship);
    const ShellSpec shell = shell_spec(state);
    // The same minimum as the panel's own: in a low window the body keeps 420 points and runs past
    // the space available.
    const float height = std::max(available_height(), 420.0f);
    armory_body(height, state, shell, mesh.get(), service, window);
}

ArmoryInputs program_armory_inputs(std::function<void()> header, std::function<void()> pick_folder,
                                   WindowRequests& window) {
    // The service and the folder are looked up whenever the view calls these functions, not when
    // the inputs are built. The values are given by position, and `window` is kept as a pointer,
    // so it must outlive the result.
    return ArmoryInputs{[]() -> ArmorService& { return shared_armor_service(); },
                        [] { return find_game_folder(); }, std::move(header),
                        std::move(pick_folder), &window};
}

}  // namespace tidebell::ui
