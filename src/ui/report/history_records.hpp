// The records the History view draws, read from the answers the window holds (each decoded once,
// where it is stored): the selected battle's whole entry and the report's rows are prepared from
// them when they change, never in a frame otherwise.
#pragma once

#include <cstddef>

#include "ui/report/report_rows.hpp"
#include "ui/state.hpp"
#include "ui/status/history_list.hpp"
#include "ui/status/replay_outcomes.hpp"
#include "ui/status/replay_ratings.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

// The records of one frame; the record of no answer where an answer is missing or did not
// decode.
struct HistoryRecords {
    const HistoryList& list;
    const ReplayOutcomes& outcomes;
    const ReplayReport& report;
    const ReplayRatings& ratings;
};
HistoryRecords history_records(const HistoryReport& report);

// The list entry at `index` as a report record (its header roster; the demo entry's results);
// the record of none without such an entry.
const ReplayReport& shown_history_entry(HistoryReport& report, std::size_t index);

// The rows of the report (and of the demo entry, the list's first) prepared for the frame, the
// scouting texts in `metric`.
const ReportRowsCache& report_rows(HistoryReport& report, bool streamer_mode, RatingMetric metric);
const ReportRowsCache& demo_entry_rows(HistoryReport& report, bool streamer_mode,
                                       RatingMetric metric);

}  // namespace tidebell::ui
