// The help window: the keyboard shortcuts, the statistics key, the game version with the game
// patch self-test, the two service diagnostics, the community links and the program's name and
// version, in one scrolling column.
//
// Sections: typed inputs · decisions · drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"
#include "ui/status/selftest_status.hpp"

namespace tidebell::ui {

class WindowRequests;

// --- Typed inputs -----------------------------------------------------------------------------

inline constexpr float kHelpWidth = 366;

// The game version as last seen (major, minor, patch).
using SeenGameVersion = std::optional<std::array<std::uint32_t, 3>>;

// What the help window shows, asked of the commands once a frame.
struct HelpInputs {
    PatchSelftestStatus patch;
    SelftestStatus builds;
    SelftestStatus livestats;
    SeenGameVersion game_version;
    std::string version_status;  // "Game 12.3 supported", …
    bool version_warns = true;
    std::string app_version;  // "1.8.26"
};
HelpInputs help_inputs(const AppCommands& commands, std::string_view app_version);

// --- Decisions --------------------------------------------------------------------------------

// The colour of the patch self-test's summary: "ok" green, "fail" accent red, anything else
// (a missing value too) amber.
Colour patch_outcome_colour(std::string_view overall);
// The colour of a diagnostic's result line: green when it passed, else amber.
Colour diagnostic_colour(bool ok);
// The game-version badge's colour: amber when it warns, else green.
Colour version_badge_colour(bool warns);
// The badge's tooltip: where the version came from (major.minor, with ".patch" when that is not
// 0), or how it will be found.
std::string game_version_tooltip(const SeenGameVersion& version);

// --- Drawing ----------------------------------------------------------------------------------

// The sections, each frame while the window is open.
void help_panel(SettingsMirror& prefs, const AppCommands& commands, const HelpInputs& inputs,
                WindowRequests& window);

// The window's body: the header and the scroll area around the sections.
void help_body(SettingsMirror& prefs, std::string_view app_version, DialogFrame& frame,
               const AppCommands& commands, WindowRequests& window);

}  // namespace tidebell::ui
