// Toast cards: the short messages stacked at the window's bottom-right corner. Each card fades
// in and out by its age, shows its kind's icon and text, and may offer one action button; a
// click on it fills a request slot that the frame acts on after the stack is drawn.
#pragma once

#include <imgui.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/app_commands.hpp"
#include "commands/toast_list.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

using ToastClock = std::chrono::steady_clock;

// A clicked "Share battle": the replay file and the text of the toast that offered it.
struct ShareBattleRequest {
    std::string replay_file;
    std::string toast_text;
};

// A clicked "Open folder": the saved file and the text of the toast that offered it.
struct OpenFolderRequest {
    std::string path;
    std::string toast_text;
};

// The two slots a frame hands the stack; at most one is filled per frame.
struct ToastRequests {
    std::optional<ShareBattleRequest> share_battle;
    std::optional<OpenFolderRequest> open_folder;
};

// How visible a card is at `now`: rises over 0.16 s after the push, falls over the last 0.4 s
// of the lifetime, 0…1. A clock that reads earlier than the push counts as the push instant.
float toast_opacity(const Toast& toast, ToastClock::time_point now);

// The colour of a kind: accent bar, icon and (dimmed) border.
Colour toast_kind_colour(ToastKind kind);

// Draws every card at the cursor, in list order, top to bottom.
void draw_toast_stack(const std::vector<Toast>& toasts, ToastClock::time_point now,
                      ToastRequests& requests);

// One card's content, `width` wide: the message row and the action button.
void toast_card_body(const Toast& toast, float opacity, float width, ToastRequests& requests);

// The kind icon and the text wrapped to fit `width`.
void toast_message_row(const Toast& toast, float opacity, float width);

// The area the stack floats in: 380 wide, its bottom-right corner 14 in from the viewport's
// right edge and 34 up from its bottom. Clicks reach it only when a toast offers an action;
// otherwise they fall through to the view beneath.
void draw_toast_area(const ImGuiViewport& viewport, const std::vector<Toast>& toasts,
                     ToastClock::time_point now, ToastRequests& requests);

// Whether the toast area takes clicks (at least one toast offers an action).
bool toast_strip_takes_clicks(const std::vector<Toast>& toasts);

// Acts on a filled slot: dismisses the toast by its text, then reveals the file, or opens the
// History view at the battle and leaves the file for the report toolbar to share.
void apply_toast_requests(AppState& state, const AppCommands& commands,
                          const ToastRequests& requests);

// The same for the action of `toast`, as if its button had been clicked.
void apply_toast_action(AppState& state, const AppCommands& commands, const Toast& toast);

}  // namespace tidebell::ui
