// The rows the report page draws, prepared from the decoded answers once per change of the
// report, the ratings or streamer mode, never in a frame: the results report's rows with the
// ratings' statistics merged in and the names masked, and the scouting report's rosters with
// their side summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "players/player_row.hpp"
#include "ui/report/cell_text.hpp"
#include "ui/report/side_summary.hpp"
#include "ui/status/replay_ratings.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

struct ResultsRows {
    std::vector<ResultRow> allies;
    std::vector<ResultRow> enemies;
    double scale = 1.0;  // the damage bars' full length
    // The rows' texts, one a row in the same order (`result_rows_texts`).
    std::vector<ResultRowTexts> ally_texts;
    std::vector<ResultRowTexts> enemy_texts;
};

struct ScoutingRows {
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    SideSummary ally_summary;
    SideSummary enemy_summary;
    std::int64_t ally_top = 0;  // `top_player_account` of each side
    std::int64_t enemy_top = 0;
    // The rows' texts in the rating metric, one a row in the same order (`team_rows_texts`).
    std::vector<TeamRowTexts> ally_texts;
    std::vector<TeamRowTexts> enemy_texts;
};

// Both rosters of a report as the results report shows them: statistics first, under the
// players' own names, then masked when streamer mode is on.
ResultsRows results_rows(const ReplayReport& report, const ReplayRatings& ratings,
                         bool streamer_mode);

// Both rosters as the scouting report shows them: the ratings merged in under the players' own
// names, then masked when streamer mode is on; with their summaries, top players and texts in
// `metric`.
ScoutingRows scouting_rows(const ReplayReport& report, const ReplayRatings& ratings,
                           bool streamer_mode, RatingMetric metric);

// The prepared rows and what they were prepared from.
struct ReportRowsCache {
    bool valid = false;
    std::uint64_t records_key = 0;  // the records' change count they were prepared at
    bool streamer_mode = false;
    RatingMetric metric = RatingMetric::Pr;  // of the scouting texts' badges and pills
    ResultsRows results;
    ScoutingRows scouting;
};

// Prepares both forms again when the records' change count, the mode or the metric differs from
// the ones held.
void refresh_report_rows(ReportRowsCache& cache, const ReplayReport& report,
                         const ReplayRatings& ratings, std::uint64_t records_key,
                         bool streamer_mode, RatingMetric metric);

}  // namespace tidebell::ui
