// The sections the CB Live tab draws: the header and search rows, the ladder with the own
// clan's projection, the list of games, and the content of a game's end screen. Each draws
// what it is given and reports clicks back; the view owns the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_commands.hpp"
#include "ui/clan/cb_leagues.hpp"
#include "ui/clan/cb_live_rules.hpp"
#include "ui/clan/cb_texts.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// What the tab needs besides its part of the application state.
struct CbLiveInputs {
    bool demo = false;                       // the battle monitor's demo flag
    WindowRequests* window = nullptr;        // spinners and the live dot's repaints
    UtcClock now = system_utc_seconds;       // demo ages and the ladder's "3 h ago"
    bool animate = true;                     // the live dot pulses (and asks for repaints)
    const ClanCommands* commands = nullptr;  // saves the region and the tab
    CbSelf self;                             // who the player is, from the battle status
    bool streamer_mode = false;              // other players' names masked on the end screen
};

// --- Header and search ------------------------------------------------------------------------

// Halo and core of the live dot at pulse p (1 while animations are off).
struct LiveDot {
    float halo_radius;
    float halo_opacity;
    float core_opacity;
};
LiveDot live_dot(double input_time, bool animating);

// "CB Live", the live dot, and right-aligned the season chip and the region chips. A region
// click saves the region and drops both answers.
void cb_live_header(ClanData& clan, const CbLiveInputs& inputs);
// The LADDER / MATCHES switch (a click saves the tab) and the search box.
void cb_search_bar(ClanData& clan, Navigation& nav, const ClanCommands& commands, CbView shown);

// --- Ladder -----------------------------------------------------------------------------------

struct CbLadderInputs {
    bool loading = false;
    const std::vector<CbLadderEntry>* rows = nullptr;
    std::string_view search;  // trimmed and upper-cased
    std::string_view error;   // the ladder answer's failure text
    bool demo = false;
    std::string_view own_tag;
    std::optional<CbProjection> projection;
};

// One ladder row as its card shows it.
struct CbLadderRow {
    std::optional<std::int64_t> rank;
    std::string tag;
    std::string league;  // key word, empty for none
    std::int64_t division = 0;
    std::string name;
    std::int64_t rating = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::optional<std::string> last_battle;  // the relative age
};
CbLadderRow cb_ladder_row(const CbLadderEntry& row, const UtcClock& now);
// The empty ladder's body text, by precedence.
std::string cb_ladder_empty_text(std::string_view search, bool demo, std::string_view error);

// Draws the ladder; the clicked card's tag (empty text for a card without one).
std::optional<std::string> cb_ladder_panel(const CbLadderInputs& in, const UtcClock& now,
                                           WindowRequests& window);

// --- Games ------------------------------------------------------------------------------------

bool side_is_own_clan(const CbGame& game, char side, std::string_view own_tag);
// The empty list's body text, by precedence; `decode_error` says why the answer did not decode
// (the service's own failure text is not shown here).
std::string cb_matchups_empty_text(std::string_view search, bool demo,
                                   std::string_view decode_error = {});
// "HOTSPOT   ·   21:04": the facts line of a card; empty when nothing is known.
std::string matchup_facts(const CbGame& game);
// Draws the games; the clicked game, copied whole.
std::optional<CbGame> cb_matchup_list(bool loading, const std::vector<CbGame>& rows,
                                      std::string_view search, bool demo, std::string_view own_tag,
                                      std::string_view decode_error, WindowRequests& window);

// --- End screen -------------------------------------------------------------------------------

struct CbEndScreenInputs {
    float content_width = 0.0f;
    Rect screen;
    std::string_view title;
    const CbGame* game = nullptr;
    bool clan_a_won = false;
    const std::optional<CbRoster>* roster = nullptr;
    bool reconstructed = false;
    bool demo = false;
    const AnswerSlot<CbDetailAnswer>* detail = nullptr;
};
// "7  :  4" or "VS"; the facts of the end screen (map, clock, age).
std::string end_screen_score(std::int64_t a, std::int64_t b);
std::string end_screen_facts(const CbGame& game, const UtcClock& now);
// Damage as the player rows show it: 1.23M, 45.6K, 9,999, "—".
std::string end_screen_damage(std::optional<double> damage);
// Draws the window content; true when its close button was clicked.
bool cb_end_screen(const CbEndScreenInputs& in, const UtcClock& now, WindowRequests& window);

}  // namespace tidebell::ui
