// The report page of the History tab: the selected battle as far as the program has read it.
// "Reading the replay…", the ratings gate, the results report (damage section), the scouting
// report (team strength and team tables) or the header-only roster. The deciding functions come
// first (no drawing; tests call them), then the drawing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "players/player_row.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// How long the gate waits for the ratings, and how often it repaints meanwhile.
inline constexpr double kReportGateSecs = 8.0;
inline constexpr double kReportGateRepaintSecs = 0.12;

enum class ReportPage { Reading, Gate, Results, Scouting, HeaderOnly };

// The page to draw this frame for the History entry `entry`, from its report object, its ratings
// object and the window's clock. When the report counts for this battle ("intel": true and the
// entry's "file") and the page last showed another file, the gate starts afresh: `report_key`
// becomes the file, `report_first_seen` `now` and `report_gate_skipped` false.
ReportPage choose_report_page(const nlohmann::json& report, const nlohmann::json& entry,
                              const nlohmann::json& ratings, double now, AppState& state);

// The averages of one side's rated rows (not a bot, not on a ship under test, with
// statistics): "avg_ship_pr", "avg_account_pr" (values above 0 and finite), "avg_ship_wr",
// "avg_account_wr", "avg_damage" (null when no row has one) and "players_with_stats".
nlohmann::json side_stats_summary(const std::vector<PlayerRow>& rows);

// Both rosters of a report object as the scouting report shows them: read leniently (an
// unreadable side is empty), the ratings merged in under the players' own names, then masked
// when streamer mode is on.
std::pair<std::vector<PlayerRow>, std::vector<PlayerRow>> scouting_rosters(
    const nlohmann::json& report, const nlohmann::json& ratings, bool streamer_mode);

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

// Draws the page for the History entry `entry`. `report` is the window's copy of the report
// object (null when none), `search` the lower-cased player search text. Writes the gate fields,
// `team_sort`, `results_sort`, `player_detail` and `open_detail_on_start`.
void show_report(const nlohmann::json& report, const nlohmann::json& entry, AppState& state,
                 std::string_view search, WindowRequests& window);

}  // namespace tidebell::ui
