// The window's working area between the top bar and the status bar: the start-up splash, the
// quiet background every view sits on, the title row of the History, Clan, Matchmaking,
// What-if and Armory views, and the History view's empty states. Deciding functions come first
// (no drawing), then the drawing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_commands.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

// ---- Start-up splash ----

// How long the splash takes the whole window after the application object is built.
inline constexpr std::chrono::nanoseconds kSplashDuration = std::chrono::milliseconds(1600);

// Whether the splash still shows `since_start` after construction.
bool splash_showing(std::chrono::nanoseconds since_start);

// The splash's animation at `t` seconds: the opacity everything is drawn at (fading in over the
// first quarter second and out over the last 0.3 s) and the 0…1 pulse of the glow discs.
struct SplashLook {
    float fade = 0.0f;
    float pulse = 0.0f;
};
SplashLook splash_look(double t);

// Draws the splash over `area` at `t` seconds, with the running version under the name.
void draw_splash(const Rect& area, double t, std::string_view version);

// ---- Background ----

// Where the background grid's lines fall along an edge `extent` long: every 76 points from the
// start, strictly inside.
std::vector<float> grid_line_offsets(float extent);

// One outline of the darkened edge: inset from the content rectangle on every side, black at
// `alpha`. Outlines that would be fully transparent are left out.
struct VignetteOutline {
    float inset = 0.0f;
    std::uint8_t alpha = 0;
};
std::vector<VignetteOutline> vignette_outlines();

// Paints the gradient, grid, vignette, radar rings and ticks over the content rectangle.
void paint_central_background(const Painter& painter, const Rect& content);

// ---- View headers ----

// The title of each view's header row; Battle and CB Live, which have none, give their names.
std::string_view view_title(AppView view);

// The History header's right-hand line: "N recent battles" (" · from replays" unless the demo
// battle is on); none unless the list holds at least one battle.
std::optional<std::string> history_count_line(const std::optional<HistoryList>& history, bool demo);

// The Matchmaking header's region chip: the decoded answer's region upper-cased; none when empty.
std::optional<std::string> region_chip_text(const std::optional<MatchmakingAnswer>& matchmaking);

// The signed-in chip's text for a sign-in status: "Signed in · " and the display name; none
// unless signed in.
std::optional<std::string> signed_in_chip_text(const SignInStatus& sign_in);

// A green "Signed in · name" chip for a sign-in status; nothing when not signed in.
void signed_in_chip(const SignInStatus& sign_in);

// The title row of the History, Clan, Matchmaking, What-if and Armory views: accent bar, title,
// the view's extras, and its right-hand extras placed from the row's right edge. The sign-in
// chip reads the sign-in status of the battle status last polled.
void view_header(AppView view, const AppState& state, bool demo);

// ---- History body ----

// What the History view shows below its header.
enum class HistoryBody {
    Battles,        // the list is available and holds battles
    NoBattles,      // the replays folder is there, no battle yet
    FolderMissing,  // no answer yet, or the folder could not be read
};
HistoryBody history_body(const std::optional<HistoryList>& history);

// The number of battles the history list holds (0 without a list).
std::size_t listed_battle_count(const std::optional<HistoryList>& history);

// The selected battle kept when it is still listed, else the first.
std::uint64_t report_index_within(std::uint64_t index, std::size_t battle_count);

// ---- The panel ----

class WindowRequests;

// What the panel needs besides the view state.
struct CentralPanelInputs {
    bool demo = false;                      // the battle monitor shows the demo battle
    std::function<void()> pick_folder;      // opens the replays-folder picker
    WindowRequests* window = nullptr;       // repaint requests of the Armory's spinner and drags
    const AppCommands* commands = nullptr;  // the Battle tab's commands and settings
};

// Draws the central panel over `panel`: background, then the current view with its header or
// empty state. Resets `state.nav.report_index` when it is past the listed battles.
void draw_central_panel(const Rect& panel, AppState& state, const CentralPanelInputs& inputs);

}  // namespace tidebell::ui
