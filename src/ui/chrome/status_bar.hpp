// The status bar along the bottom of the window: the game-connection dot and the battle
// monitor's message on the left; the most urgent background activity, the running version and
// the shortcut reminder on the right.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "app/update.hpp"
#include "ui/colour.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

inline constexpr float kStatusBarHeight = 24;

// One label of the bar.
struct StatusText {
    std::string text;
    Colour colour;
    friend bool operator==(const StatusText&, const StatusText&) = default;
};

// What the bar shows, decided from the battle status and the update records.
struct StatusBarModel {
    bool connected = false;
    std::string message;
    StatusText activity;   // at the right edge
    StatusText version;    // left of the activity
    StatusText shortcuts;  // leftmost of the right-hand labels
};

// The activity text, the first that applies: a running self-update's state, a replay upload in
// flight, "Live stats" with no update found, else the update found.
StatusText status_activity(const std::optional<UpdateState>& install, std::uint64_t uploads,
                           const std::optional<UpdateManifest>& available);

StatusBarModel status_bar_model(const BattleStatus& status,
                                const std::optional<UpdateState>& install, std::uint64_t uploads,
                                const std::optional<UpdateManifest>& available,
                                std::string_view version);

// The bar as a bottom panel of the main viewport.
void draw_status_bar(const StatusBarModel& model);
// The same over `bar`, in a window of its own name (pictures showing several bars at once).
void draw_status_bar(const StatusBarModel& model, const Rect& bar, const char* window_id);

// The bar of this frame: its model from the live battle, the self-update state, the running
// version and the uploads in flight, then the panel.
void draw_status_bar(const LiveBattle& live, const SelfUpdateState& update,
                     std::string_view app_version, const ShellCommands& shell);

}  // namespace tidebell::ui
