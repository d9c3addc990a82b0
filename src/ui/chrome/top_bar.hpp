// The top bar, which is also the window's title bar: dragging its free part moves the window,
// a double click maximises or restores it. It carries the logo block, the tab strip and, from
// the right edge, the window buttons, the icon buttons, the player search, the game-connection
// dot and the demo switch. The frame of both window bars is shared from here.
//
// Sections: the bars' frame · decisions · the bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "ui/colour.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

inline constexpr float kTopBarHeight = 46;
// Inner margin left and right of both window bars.
inline constexpr float kBarMargin = 16;

// ---- The bars' frame ----

// Begins a borderless, unmovable window over `rect` for a bar; always follow with ImGui::End().
bool begin_bar_window(const char* id, const Rect& rect);

// The edge of a bar that borders the central panel and carries the separator line.
enum class BarEdge : std::uint8_t { Top, Bottom };

// A bar's frame: fill #0d141f, 1-point stroke #273545, the separator line on `separator`, and
// the shadow when given.
void paint_bar_frame(const Painter& painter, const Rect& bar, BarEdge separator,
                     const std::optional<Shadow>& shadow);

// ---- Decisions ----

// Where the player search sits: an inline field on a wide Battle or History view, a button
// opening the search overlay on a narrow one, nothing on the other views.
enum class SearchLayout : std::uint8_t { None, Narrow, Wide };
inline constexpr float kWideSearchMinWidth = 1400;
SearchLayout search_layout(AppView view, float content_width);

// The sign-in button's hover text, signed in or not.
std::string_view sign_in_tooltip(const SignInStatus& auth_status);

struct ConnectionDot {
    Colour colour;
    std::string_view tooltip;
};
// Green "Game connected" only when the status's "source_connected" is the boolean true.
ConnectionDot connection_dot(const BattleStatus& battle_status);

struct DemoChipLook {
    Colour dot;
    Colour text;
    Colour fill;
    Colour stroke;
};
DemoChipLook demo_chip_look(bool demo_on);

// The Refresh button stays highlighted this long after its latest click.
inline constexpr double kRefreshHighlightSecs = 0.7;
inline bool refresh_active(double now, double busy_until) {
    return now < busy_until;
}

// ---- The bar ----

// Draws the bar for this frame and acts on its clicks and on the "/" key. `input` gives the
// clock, the keys (a "/" it acts on is consumed) and whether a text field has the keyboard.
void draw_top_bar(AppState& state, const std::string& app_version, const AppCommands& commands,
                  WindowRequests& window, FrameInput& input);
// The same over `bar`, in a window of its own name (pictures showing several bars at once).
void draw_top_bar(AppState& state, const std::string& app_version, const AppCommands& commands,
                  WindowRequests& window, FrameInput& input, const Rect& bar,
                  const char* window_id);

}  // namespace tidebell::ui
