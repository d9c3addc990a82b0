// The widget kit every view is built from: chips and badges, buttons, the segmented tab strip,
// icon and close buttons, status pills, banners, value cards, the empty-state and sign-in
// panels, name and ship lines, table cells, section decorations, the window's title-bar
// buttons, and the two text styles. Each draws at the layout cursor during the frame and keeps
// no state between frames.
//
// Sections: text styles · palette · chips · buttons and tabs · banners and cards · full-panel
// states · lines and table cells · decorations · small rows · built-in armour presets ·
// title-bar buttons.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/format.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/status/sign_in_status.hpp"

namespace tidebell {}

namespace tidebell::ui {

class WindowRequests;

// ---- Text styles ----

// Titles of panels, cards and dialogs: "semibold" at `size`, bright text.
RichText strong_text(std::string_view text, float size);
// Small captions over values and sections: "semibold" 11, muted.
RichText caption_text(std::string_view text);

// ---- Palette ----

namespace palette {
inline constexpr Colour kControlFill = rgb(0x1e2a3a);
inline constexpr Colour kHoveredFill = rgb(0x28374a);
inline constexpr Colour kPressedFill = rgb(0x151e2b);
inline constexpr Colour kBorder = rgb(0x273545);
inline constexpr Colour kHoveredBorder = rgb(0x3b4c60);
inline constexpr Colour kAccent = rgb(0xe23d4d);
inline constexpr Colour kAccentBorder = rgb(0xb82a39);
inline constexpr Colour kBrightText = rgb(0xeef2f6);
inline constexpr Colour kBodyText = rgb(0xb4c0cc);
inline constexpr Colour kMutedText = rgb(0x7e8c9a);
inline constexpr Colour kTextOnAccent = rgb(0xfff1f2);
inline constexpr Colour kAmber = rgb(0xd6b05c);
// What the views mean by colour: the two teams, a battle's outcome, faint text and hairlines.
inline constexpr Colour kAlly = rgb(0x52bf9f);
inline constexpr Colour kEnemy = rgb(0xe06b63);
inline constexpr Colour kVictory = rgb(0x5cb892);
inline constexpr Colour kDefeat = rgb(0xe06b63);
inline constexpr Colour kFaint = rgb(0x687684);
inline constexpr Colour kHairline = premultiplied(40, 43, 46, 40);
// A figure that is good or bad for the user (a check passed, a change for the better, a shell
// that overmatches): the outcome colours under the names the views mean them by.
inline constexpr Colour kPositive = kVictory;
inline constexpr Colour kNegative = kDefeat;
// Pure white (a texture drawn in its own colours) and pure black (the base of shadows).
inline constexpr Colour kWhite = rgb(0xffffff);
inline constexpr Colour kBlack = rgb(0x000000);
}  // namespace palette

// ---- Chips ----

// A chip's backdrop, painted beneath its content: fill and 1-point stroke (both brightened
// by 1.3 while hovered), an optional highlight line along the top, a focus ring.
void paint_chip_backdrop(const Painter& painter, const Response& response, float radius,
                         Colour fill, Colour stroke, bool highlight);

Response tinted_chip(std::string_view text, Colour colour);
Response badge_with_tooltip(std::string_view text, Colour colour, std::string_view hover);
Response choice_chip(std::string_view text, bool selected);
Response status_chip(std::string_view text, Colour colour);
// The sizes the two chips take for `text`, for rows that place items before drawing them.
ImVec2 tinted_chip_size(std::string_view text);
ImVec2 status_chip_size(std::string_view text);

// ---- Buttons and tabs ----

Response secondary_button(std::string_view text);
Response primary_button(std::string_view text);
// The sizes the two buttons take for `text`, for rows that place items before drawing them.
ImVec2 secondary_button_size(std::string_view text);
ImVec2 primary_button_size(std::string_view text);
// The index of the tab clicked this frame (the current one included), if any.
std::optional<std::size_t> segmented_tabs(std::span<const std::string> labels, std::size_t current,
                                          bool key_hint);
// A 34-point square button with an icon; `hover` is its id and, unless `show_hover` is false
// (its panel is open beneath it, say), its hover text.
Response icon_button(IconKind kind, std::string_view hover, bool active, bool show_hover = true);
// True when clicked with the primary button this frame.
bool close_button();

// A filled button with its own text style, fill and corner radius, at least `min_size`. A
// disabled one shows the same shape but neither reacts to the pointer nor reports clicks.
struct FilledButtonLook {
    TextStyle text;
    Colour fill;
    float radius = 0.0f;
    ImVec2 min_size;
};
Response filled_button(std::string_view text, const FilledButtonLook& look, bool enabled = true);

// ---- Banners and cards ----

void notice_banner(std::string_view text);
// A value tile: the value over its caption, a coloured stripe at the left.
void titled_card(std::string_view caption, std::string_view value, Colour colour, bool fill_width,
                 float value_size);

// One item of a stat card row.
struct StatCard {
    std::string caption;
    std::string value;
    Colour colour;
};
// A row of equal-width columns, each holding a full-width value tile at 23 points.
void stat_card_row(std::span<const StatCard> cards);

// ---- Folder pickers ----

// Shown where a folder button is when no folder dialog can start (no picker program installed).
inline constexpr std::string_view kNoFolderDialogText =
    "No folder dialog available — type the path instead";

// kNoFolderDialogText in amber, wrapped to the available width, `align_x` 0 left, 0.5 centred.
void no_folder_dialog_note(float align_x = 0.0f);

// The path a typed folder submits: the input trimmed; none when nothing is left.
std::optional<std::string> submitted_folder(std::string_view input);

// A typed folder: a path field (at most 330 points wide) and "Use path" in one row, Enter in
// the field doing the same. The trimmed path goes to `use_path` (the command that checks and
// stores a typed replays folder); the error of its answer, empty once a path was taken, is kept
// in `message` and shown in red under the row. `align_x` 0 puts the row at the left, 0.5 centres
// it and its message.
void folder_path_row(std::string& input, std::string& message,
                     const std::function<nlohmann::json(const std::string&)>& use_path,
                     float align_x = 0.0f);

// ---- Full-panel states ----

// True when the action button was clicked.
bool empty_state_card(IconKind icon, std::string_view title, std::string_view body,
                      std::optional<std::string_view> action);

// What answer_banner reads and changes of the application state.
struct SignInSlots {
    SignInStatusCache& wg_status;  // the sign-in status; fetched anew when "Sign in" is clicked
    bool& show_wg_auth;            // opens the sign-in dialog
    const std::function<nlohmann::json()>& fetch_status;  // a fresh sign-in status answer
};
// Takes over the panel while the view's answer is loading or failed: the loading row while
// `loading`, else the error card for a non-empty `error`, offering the sign-in unless signed in;
// true when it drew.
bool answer_banner(SignInSlots app, bool loading, std::string_view error, IconKind icon,
                   std::string_view title, WindowRequests& window);

// ---- Lines and table cells ----

void player_name_line(std::string_view clan_tag, std::string_view name,
                      std::span<const Badge> badges);

// How many of `badges`, from the first, fit side by side in `width` points, each after a gap of
// `gap`: the later ones give way first, so a row never runs into the next column.
std::size_t badges_that_fit(std::span<const Badge> badges, float width, float gap);

struct ShipNote {
    std::string text;
    Colour colour;
};
void ship_label(std::string_view tier, std::string_view class_code, Colour class_colour,
                std::string_view ship_name, const std::optional<ShipNote>& note);

// A header cell; a stat code ("PR", "WR", …) shows its meaning on hover.
void table_header_cell(std::string_view text, bool right_aligned);
void table_header_with_tooltip(std::string_view text, std::string_view hover);
void table_cell_text(std::string_view text, Colour colour);
// The same cell of a text whose record keeps its measure.
void table_cell_text(std::string_view text, Colour colour, KeptMeasure& kept);

// ---- Decorations ----

// A 3 × 18 accent bar before a view title; the next item follows on the same line, 9 points on.
void accent_bar();
// A short ticked rule under a section caption; nothing in a column under 24 points wide.
void accent_rule();
// The opening of a titled card: the caption, its rule and 8 points; nothing for an empty title.
void card_heading(std::string_view title);

// ---- Small rows ----

// One row of a keyboard-shortcut list, 12 points between its items: a 62 × 23 key cap (a
// raised key with its text in "semibold" 11.5), then the description at 12.5; 7 points of
// space below.
void shortcut_row(std::string_view key, std::string_view description);

// A loading placeholder in the middle of a panel: 18 % of the available height (at most 100,
// snapped to 1/32 point), a 24-point accent spinner, 10 points, then the message in muted 13.
void loading_row(std::string_view message, WindowRequests& window);

// ---- Built-in armour presets ----

struct ArmorPreset {
    std::string name;
    std::string class_code;  // "BB", "CA", …
    std::string note;
    std::array<std::uint32_t, 12> values{};
};
// The built-in presets in their fixed order; the first gives the default armour profile.
std::vector<ArmorPreset> armor_presets();

// ---- Title-bar buttons ----

enum class WindowControl { Minimise = 0, Maximise = 1, Close = 2 };
// True when clicked with the primary button this frame.
bool window_control_button(WindowControl kind);

}  // namespace tidebell::ui
