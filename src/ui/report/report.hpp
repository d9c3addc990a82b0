// The report page of the History tab: the selected battle as far as the program has read it.
// "Reading the replay…", the ratings gate, the results report (damage section), the scouting
// report (team strength and team tables) or the header-only roster. The deciding functions come
// first (no drawing; tests call them), then the drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/state.hpp"
#include "ui/status/replay_ratings.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// How long the gate waits for the ratings, and how often it repaints meanwhile.
inline constexpr double kReportGateSecs = 8.0;
inline constexpr double kReportGateRepaintSecs = 0.12;

enum class ReportPage { Reading, Gate, Results, Scouting, HeaderOnly };

// The gate as the page last left it: the battle it counted for, since when, and whether "Show
// now" was clicked.
struct ReportGate {
    std::string key;
    double first_seen = 0;
    bool skipped = false;
};

// The page to draw this frame for the History entry of `entry_file` and what becomes of the
// gate. When the report counts for this battle (read for `entry_file`) and the gate last counted
// for another file, the gate starts afresh: the reset is {the file, `now`, not skipped}, and the
// page is chosen with it.
struct ReportPageChoice {
    ReportPage page = ReportPage::HeaderOnly;
    std::optional<ReportGate> gate_reset;
};
ReportPageChoice choose_report_page(const ReplayReport& report, std::string_view entry_file,
                                    const ReplayRatings& ratings, double now,
                                    const ReportGate& gate);

// The notes of the page, with their colours.
inline constexpr std::string_view kResultsNote =
    "Real per-player damage, kills and XP — decrypted straight from this replay.";
inline constexpr std::string_view kPatchHintNote =
    "This game version's post-battle data looks new — an agent update may be needed for full "
    "per-player stats. Live line-ups and career stats still work.";
inline constexpr std::string_view kScoutingNote =
    "This replay has no decryptable per-battle results, so career stats from brinedex are shown "
    "instead — fetched in the background so the report never blocks.";

// ---- Drawing ----

// Draws the page for the History entry `entry` from the report and ratings records of `state`;
// `search` is the lower-cased player search text. Writes the gate fields, `team_sort`,
// `results_sort`, `player_detail` and `open_detail_on_start`.
void show_report(const ReplayReport& entry, AppState& state, std::string_view search,
                 WindowRequests& window);

}  // namespace tidebell::ui
