// The Battle tab: chooses its screen from the polled battle status (replays-folder prompt,
// preload gate, running or ended battle, loading, standby) and draws it. The decisions come
// first, free of the toolkit, then the drawing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_commands.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// The players of both teams that are not bots: all of them, those whose statistics
// are settled (present, hidden, none, a test ship or given up on), and those given up on.
struct PreloadCounts {
    std::size_t loaded = 0;
    std::size_t total = 0;
    std::size_t timed_out = 0;
};
PreloadCounts preload_counts(const BattleStatus& status);

// How long the preload gate may hold a newly seen battle, and how often it repaints meanwhile.
inline constexpr double kPreloadGateSeconds = 15.0;
inline constexpr double kPreloadRepaintSeconds = 0.12;

enum class BattleScreen { FolderPrompt, PreloadGate, Running, Ended, Loading, Idle };

struct BattleScreenChoice {
    BattleScreen screen = BattleScreen::Idle;
    bool demo_notice = false;  // the first-run demo notice stands above the screen
    PreloadCounts counts;      // of a running battle
};

// This frame's screen. While a battle runs, a key not seen before is stored in
// `live.seen_battle_key` with `frame_time` (seconds of the toolkit's input clock) as its first
// sighting, and the early-roster choice is cleared.
BattleScreenChoice choose_battle_screen(const BattleStatus& status, LiveBattle& live,
                                        double frame_time, bool first_run_demo);

// The statistics warning over a roster, if any: the service's error, else the number of
// time-outs from 4 on. None while mocked, enriching, in demo mode or in the analysis pane.
std::optional<std::string> stats_warning_text(const BattleStatus& status, bool analysis_open,
                                              bool demo);

// The rosters as the tab draws them: streamer-masked copies of the decoded rows with their mask,
// made again only when the status was decoded anew or streamer mode changed.
// The capability table's entries of the enemy ships come along, looked up through
// `capabilities` at the same time.
const MaskedRoster& masked_roster(MaskedRoster& roster, const BattleStatusCache& status,
                                  bool streamer_mode, const ShipCapabilityLookup& capabilities);

// The roster section's sizes in the space `width` × `height` left for it: each player panel's
// height and whether the two teams stand side by side.
struct RosterSizes {
    float row_height = 0.0f;
    bool wide = false;
};
RosterSizes roster_sizes(float width, float height, std::size_t ally_rows, std::size_t enemy_rows);

// The room the roster keeps free at its bottom for the data-sharing prompt floating over the
// window: from 8 points above the prompt's top (`prompt_top`, none while it is not shown) to the
// bottom of the roster's area; 0 when the prompt stays below it.
float share_prompt_room(float area_bottom, std::optional<float> prompt_top);

// The divider between the team columns, from `top` to `bottom`: drawn at 80 points and more.
bool divider_shown(float top, float bottom);

// The rating balance bar on the divider: its ends and where the ally part gives way to the
// enemy part. None unless both summaries hold a positive average ship PR.
struct BalanceBar {
    float y0 = 0.0f;
    float y1 = 0.0f;
    float split = 0.0f;
    double ally_share = 0.0;  // 0.12 … 0.88
};
std::optional<BalanceBar> balance_bar(const TeamSummary& ally_summary,
                                      const TeamSummary& enemy_summary, float top, float bottom);

// ---- Drawing ----

// The tab body, drawn each frame in the current window while the view is Battle, from the
// battle status decoded last (`state.live.status`).
void show_battle_view(AppState& state, const AppCommands& commands, WindowRequests& window);

// The first-run demo's notice over a tab that shows the demo battle (Battle and History): the
// sample-data banner until it is dismissed, then a small chip.
void demo_notice(AppState& state, const AppCommands& commands);

// Mode, map, match-quality badge and, at the right end, the toolbar.
void battle_header_row(const BattleStatus& status, AppState& state, const AppCommands& commands,
                       WindowRequests& window);

// The line between the team columns at `x` from `top` to `bottom`, with the balance bar on it.
void paint_team_divider(const Painter& painter, float x, float top, float bottom,
                        const TeamSummary& ally_summary, const TeamSummary& enemy_summary);

// "Back to Standby": once clicked the ended battle's key goes into `dismissed_ended_key`.
void back_to_standby_button(std::string& dismissed_ended_key, const BattleStatus& status);

// The row over an ended battle's last roster.
void battle_ended_banner(std::string& dismissed_ended_key, const BattleStatus& status);

// The loading screen inside a top-down centred scope: emblem, title, the status's message,
// then a spinner while loading, else the connection chip.
void battle_status_line(bool loading, std::string_view message, bool source_connected,
                        WindowRequests& window);

// The waiting screen of a new battle's statistics; true when "Show roster now" was clicked.
bool stats_preload_gate(const PreloadCounts& counts, const std::string& mode,
                        const std::string& map_name, WindowRequests& window);

// One statistics warning with its "Test connection" button, which fetches the sign-in status
// into `state.sign_in.auth_status` and opens the sign-in dialog.
void stats_warning_banner(AppState& state, const AppCommands& commands, const std::string& text);

// The replays-folder prompt: a 520-point card around the game-folder picker.
void replays_folder_prompt(LiveBattle& live, const BattleStatus& status,
                           const AppCommands& commands);

}  // namespace tidebell::ui
