// The row of actions above a History report: in-game chat, site render, publishing the battle
// report and the share card, and the pending share another part of the window leaves for a
// battle.
//
// Sections: decisions (pure) · the share card · drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_commands.hpp"
#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

// ---- Decisions ----

// How one action shows: not at all, as its button, or as its progress row.
enum class ToolbarPart : std::uint8_t { Hidden, Button, Busy };

struct ReportToolbarModel {
    bool visible = false;  // false: nothing is drawn
    ToolbarPart chat = ToolbarPart::Hidden;
    ToolbarPart render = ToolbarPart::Hidden;
    ToolbarPart share = ToolbarPart::Hidden;
    ToolbarPart card = ToolbarPart::Hidden;
};

// What the toolbar reads each frame.
struct ReportToolbarInputs {
    std::string_view file;  // the selected entry's replay; empty when it has none
    bool demo = false;
    const ReplayReport* report = nullptr;  // the selected file's report, or null
    std::uint64_t renders_running = 0;
    std::uint64_t publishes_running = 0;
    bool card_busy = false;
};

ReportToolbarModel report_toolbar_model(const ReportToolbarInputs& in);

// The report is of `file` and has per-player results.
bool report_has_results_for(const ReplayReport& report, std::string_view file);

// What becomes of a pending share this frame.
enum class PendingShareStep : std::uint8_t {
    None,       // no pending share
    Drop,       // cleared, nothing else (another battle, or a publication already running)
    Publish,    // cleared; the share steps run
    NoResults,  // cleared; the report arrived without results: the failure toast
    Wait,       // kept for the next frame
};

PendingShareStep pending_share_step(const std::optional<std::string>& pending,
                                    const ReportToolbarInputs& in);

inline constexpr std::string_view kNoResultsShareText =
    "Share failed: no battle results in this replay";

// The team-strength pill of two sides: "EVEN MATCHUP" within 40 PR, else the stronger side's
// lead; none when a side has no rated player.
std::optional<std::pair<std::string, Colour>> team_pr_verdict(
    const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies);
// The mean effective PR of the rows that are no bots, not on a test ship and rated.
std::optional<double> average_effective_pr(const std::vector<PlayerRow>& rows);

// ---- The share card ----

// The pill of a finished battle's outcome ("victory", "defeat", "draw" in any case), or none.
std::optional<std::pair<std::string, Colour>> outcome_pill(std::string_view outcome);

// The card for the "Share card" button: the report when it was read for this entry's battle,
// else the battle entry; `merged` receives both teams' rows of the report to fill in the
// ratings' statistics and badges.
using MergeRatings =
    std::function<void(std::vector<PlayerRow>& allies, std::vector<PlayerRow>& enemies)>;
ShareCard report_share_card(const ReplayReport& report, const ReplayReport& entry,
                            bool streamer_mode, RatingMetric metric, const MergeRatings& merge);

// ---- Drawing ----

// Draws the toolbar into the current row for the battle entry `entry` of the History list whose
// replay is `file` (empty when the entry has none) and runs the actions clicked in this frame.
// `report` is the record of the report answer `state` holds; it may be of no answer, still
// loading or of another file. A progress indicator asks `window` for the next frame while it
// turns.
void report_toolbar(const std::string& file, AppState& state, const HistoryCommands& commands,
                    const ReplayReport& report, const ReplayReport& entry, WindowRequests& window);

}  // namespace tidebell::ui
