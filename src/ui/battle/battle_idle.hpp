// The Battle tab between battles: the standby page with its status cards and shortcuts, the
// first-run demo banner, the game-folder picker and the small pieces these cards share (info
// rows, navigation cards, the radar emblem, numbered steps, the capability rows).
//
// Sections: decisions (plain functions, no drawing) · the page · its cards · small pieces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_commands.hpp"
#include "ui/colour.hpp"
#include "ui/icons.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// A configured replays folder as the connection card shows it: the text unchanged when it has
// fewer than three non-empty parts between "\" and "/" separators, else "…" and its last two
// parts, joined by "\" when the text holds a "\" and by "/" otherwise.
std::string shortened_folder(std::string_view configured);

// One labelled row of a card; an empty tooltip shows none.
struct InfoRowModel {
    std::string label;
    std::string value;
    Colour colour;
    std::string tooltip;
};

// What the connection card shows for a connection flag and the battle status.
struct ConnectionCardModel {
    std::array<InfoRowModel, 3> rows;  // "Game client", "Replays folder", "Stats source"
    std::string watch_warning;         // empty: no warning line
};
ConnectionCardModel connection_card_model(bool connected, const BattleStatus& status);

// The status chip of the standby card.
struct StandbyChip {
    std::string_view text;
    Colour colour;
};
StandbyChip standby_chip(bool connected);

// What the account card shows: the signed-in name, region line and "Manage account", or the
// invitation and "Sign in with Wargaming" (a primary button).
struct AccountCardModel {
    bool signed_in = false;
    std::string display;      // signed in: the account's name
    std::string region_line;  // signed in: "Region · EU"; empty when no region is known
    std::string_view invitation;
    std::string_view button;
};
AccountCardModel account_card_model(bool signed_in, const SignInStatus& wg_auth);

// A navigation card of the standby page and the view it opens.
struct ExploreCard {
    IconKind icon;
    std::string_view title;
    std::string_view subtitle;
    AppView view;
};
extern const std::array<ExploreCard, 3> kExploreViewCards;
extern const std::array<ExploreCard, 2> kExploreToolCards;

// A capability entry's text: the text alone for a count of 1 or less, else "text ×count".
std::string capability_entry_text(std::string_view text, std::uint32_t count);
// A concealment range in km, rounded to one decimal and written without it when whole.
std::string spot_range_text(float km);
// The texts of a concealment list: at most six "name range" entries, and how many more there
// were (0 when all show).
struct SpotOrderTexts {
    std::vector<std::string> shown;
    std::size_t more = 0;
};
SpotOrderTexts spot_order_texts(std::span<const std::pair<std::string, float>> entries);

// ---- The page ----

// The idle screen, inside the scroll area the caller provides. A clicked shortcut sets
// `state.nav.view` at the end of the frame; the account card's buttons set
// `state.sign_in.auth_status` and `state.dialogs.auth_open`; the connection card keeps
// `state.dialogs.folder_rejected`.
void battle_idle_view(bool source_connected, const BattleStatus& status, AppState& state,
                      bool signed_in, const SignInStatus& wg_auth, const AppCommands& commands,
                      WindowRequests& window);

// The game-folder picker, the content of the replays-folder card: "Browse folder…", a typed
// path with "Use path" (or Enter), the current folder. A refused path leaves its message in
// `folder_message`, and so does a "Browse folder…" that found no folder dialog to open.
void game_folder_picker(std::string& folder_input, std::string& folder_message,
                        const BattleStatus& status, const AppCommands& commands);

// The first-run demo banner's row (the caller draws its frame). "Got it" sets
// `state.prefs.demo_banner_dismissed` and stores it together with the finished first run.
void demo_banner(AppState& state, const AppCommands& commands);

// ---- Its cards ----

// The standby card: the radar emblem beside "Standby", its text and the game client's chip.
void standby_card(bool source_connected);

// The three status cards side by side: "Connection", "Wargaming account", "How it works".
void idle_status_cards(bool source_connected, const BattleStatus& status,
                       const AppCommands& commands, SignInSlots account, Dialogs& dialogs,
                       bool signed_in, const SignInStatus& wg_auth);

// The connection card's content; a heading opens it with a caption and a rule. "Change replays
// folder" asks for a folder and sets `dialogs.folder_rejected` when it was refused,
// `dialogs.no_folder_dialog` when no folder dialog could open: the card then says so below the
// button and offers the typed path in its place (`dialogs.folder_input`, `folder_message`).
void connection_card(std::optional<std::string_view> heading, bool connected,
                     const BattleStatus& status, const AppCommands& commands, Dialogs& dialogs);

// The account card's content: either button stores the sign-in status and opens its dialog.
void account_status_card(std::string_view title, bool signed_in, const SignInStatus& wg_auth,
                         const AppCommands& commands, SignInSlots account);

// The three numbered steps of use.
void how_it_works_card(std::string_view title);

// The shortcut rows under "Explore": a click stores the card's view in `chosen`.
void explore_view_cards(std::optional<AppView>& chosen);
void explore_tool_cards(std::optional<AppView>& chosen);

// ---- Small pieces ----

// A label on the left and its value at the right edge; hovering the value shows the tooltip.
void info_row(std::string_view label, std::string_view value, Colour colour,
              std::string_view tooltip = {});

// A full-width clickable card with an icon, a title and a line under it; true when clicked.
bool nav_card(IconKind icon, std::string_view title, std::string_view subtitle);

// The 84 × 84 radar emblem of the standby card.
void radar_emblem();

// A numbered disc and the step's text.
void numbered_step(std::uint8_t number, std::string_view text);

// The rows of the capability chips: a label box, then the entries. A range row takes
// (text, count) entries; the spotting order takes (ship name, range in km) entries.
void capability_range_row(std::string_view label, Colour label_colour,
                          std::span<const std::pair<std::string, std::uint32_t>> entries);
void spot_order_row(std::string_view label, Colour label_colour,
                    std::span<const std::pair<std::string, float>> entries);
void dot_separator();

}  // namespace tidebell::ui
