// The window's floating surfaces other than the search bar: the five modal dialogs (sign-in,
// player detail, in-game chat, help, settings), the update popup and the data-sharing prompt;
// when each shows, where it sits, its frame, how it closes, and what each body is handed. Also
// the window's global keys (F1 and the digit keys).
//
// Sections: the catalogue · closing and keys · player detail and chat inputs · update popup ·
// bodies · drawing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/streamer.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

// --- The catalogue ----------------------------------------------------------------------------

// The modal dialogs, in the order they are drawn; a later one sits above the earlier ones.
enum class Dialog : std::uint8_t { SignIn, PlayerDetail, Chat, Help, Settings };
inline constexpr std::array<Dialog, 5> kDialogs = {Dialog::SignIn, Dialog::PlayerDetail,
                                                   Dialog::Chat, Dialog::Help, Dialog::Settings};

// The toolkit window id of a dialog ("wg_auth", "player_detail", …).
const char* dialog_id(Dialog dialog);
// The fixed title handed to a dialog's body; the player detail's is computed per player.
const char* dialog_title(Dialog dialog);
// The width handed to a dialog's body (the player detail's is that of an ally).
float dialog_width(Dialog dialog);

// The four frames of the floating surfaces.
FrameStyle dialog_frame_style();
FrameStyle update_popup_frame_style();
FrameStyle share_prompt_frame_style();
FrameStyle search_overlay_frame_style();

inline constexpr float kUpdatePopupWidth = 420;
inline constexpr float kSharePromptWidth = 440;
inline constexpr float kSharePromptBottomGap = 44;
inline constexpr Colour kBackdropFill = premultiplied(0, 0, 0, 140);

bool dialog_open(const AppState& state, Dialog dialog);
bool any_dialog_open(const AppState& state);
bool update_popup_open(const AppState& state);

// --- Closing and keys -------------------------------------------------------------------------

// Closes the dialog with its closing effects, unless a dialog above it is open (only the
// top-most dialog answers Escape and backdrop clicks). True when it closed.
bool close_dialog(AppState& state, Dialog dialog, const AppCommands& commands);

// Whether the frame holds an Escape press no earlier handler took. The key stays untaken, so
// every open dialog sees it and only the top-most one acts.
bool escape_pressed(const FrameInput& input);

// F1 toggles the help window once per frame, even while a text field has the keyboard; the
// digits 1 to 7 pick a view when no text field wants the keyboard, the highest digit of the
// frame winning. Keys acted on are marked taken.
void handle_global_keys(AppState& state, FrameInput& input);

// --- Player detail and chat inputs ------------------------------------------------------------

inline constexpr float kDetailWidth = 1040;
inline constexpr float kEnemyDetailWidth = 560;
inline constexpr float kDetailMinInnerHeight = 360;

// What the player detail body is handed, computed each frame from the state.
struct PlayerDetailInputs {
    PlayerRow row;
    Colour class_colour;
    // The community build of the row's ship; nullptr when the stored answer has none.
    const CommunityBuild* meta_build = nullptr;
    bool meta_loading = false;
    // The builds recorded in the replay; nullptr before their answer.
    const ReplayBuilds* battle_builds = nullptr;
    std::string shown_name;
    // The player's real name, which the build viewer matches recorded builds on. In streamer
    // mode it is never shown.
    std::string build_match_name;
    std::string title;
    float width = kDetailWidth;
    bool show_build_column = true;
    float inner_height = kDetailMinInnerHeight;
    bool hide_profile_button = false;
};

// The inputs of the open player detail; none when `player_detail` is absent. They point into
// `state` and live as long as the frame that made them.
std::optional<PlayerDetailInputs> player_detail_inputs(const AppState& state,
                                                       float viewport_height);

// The open report's battle mask, which the chat window extends with the chat's senders.
StreamerMask chat_battle_mask(const AppState& state);

// --- Update popup -----------------------------------------------------------------------------

// Run every frame, shown or not: a failed installation gives its reason to `update_error` and
// is forgotten, so the popup offers the update again; any other status is answered for the
// popup's body.
std::optional<UpdateState> poll_update_install(AppState& state);

// --- Bodies -----------------------------------------------------------------------------------

// What the frame hands every dialog's body: its width, the snapped viewport, its title and the
// close flag the body sets to close it.
struct DialogFrame {
    float width = 0;
    Rect viewport;
    std::string title;
    bool close = false;
};

// The bodies of the surfaces, each handed the state groups it draws and changes (the settings
// window spans most of them, so it gets the whole view state). An empty entry draws the
// default: the dialog's header over an empty scroll area, and nothing for the popup and the
// prompt.
struct ModalBodies {
    std::function<void(SignInState&, DialogFrame&)> sign_in;
    std::function<void(const Dialogs&, DialogFrame&, const PlayerDetailInputs&)> player_detail;
    std::function<void(const HistoryReport&, DialogFrame&, const StreamerMask&)> chat;
    std::function<void(SettingsMirror&, std::string_view app_version, DialogFrame&)> help;
    std::function<void(AppState&, DialogFrame&)> settings;
    std::function<void(Dialogs&, SelfUpdateState&, const std::optional<UpdateState>&)> update_popup;
    std::function<void(Dialogs&, SettingsMirror&)> share_prompt;
};

// The layout dialog bodies share: min(width, viewport width − 80) wide; the title at 18 with a
// close button at the right end (a click sets the close flag); 10 of space; then `content` in
// a scroll area at most viewport height − 200 tall, as tall as its content and never smaller
// than `min_content`. Answers true when that height changed, so the caller asks for another
// frame at once.
bool modal_body_layout(DialogFrame& frame, const std::function<void()>& content,
                       ImVec2 min_content = ImVec2(0.0f, 0.0f));

// --- Drawing ----------------------------------------------------------------------------------

// Begins a floating surface: a window without title bar that cannot be moved, placed so that
// the point `pivot` of it (0,0 top-left … 1,1 bottom-right) lies at `anchor`, its frame painted
// beneath its content, raised above everything drawn before it. Its width is its content's, or
// `content_width` plus the margins. Always pair with end_floating_surface(); draw the content
// only when it answers true.
bool begin_floating_surface(const char* id, const FrameStyle& style, ImVec2 anchor, ImVec2 pivot,
                            std::optional<float> content_width = std::nullopt);
void end_floating_surface();

// The viewport with each edge snapped to the nearest 1/32 point.
Rect snapped_viewport();

// The update popup and the data-sharing prompt, each while open (no backdrop, no Escape).
void draw_update_popup(AppState& state, const ModalBodies& bodies = {});
void draw_share_prompt(AppState& state, const ModalBodies& bodies = {});

// The modal dialogs in order, each over its backdrop, with Escape and backdrop clicks closing
// the top-most one.
void draw_modal_dialogs(MainApp& app, const AppCommands& commands, const FrameInput& input,
                        const ModalBodies& bodies = {});

}  // namespace tidebell::ui
