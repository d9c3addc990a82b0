/*
 * Hands the History view its decoded answers by reference and keeps derived copies in report.view.
 * The shown entry and both row sets are keyed by records_changed, so a new answer shows in them
 * only once that value changes. Demo rows start from entry 0 of the same single-entry cache that
 * the selected battle uses.
 */
#include "ui/report/history_records.hpp"

#include <utility>

namespace tidebell::ui {

namespace {

template <class Record>
const Record& record_or_none(const AnswerSlot<Record>& slot) {
    // Being static, the empty record outlives the call, so the reference returned for an empty
    // slot stays valid.
    static const Record kNone;
    return slot.record ? *slot.record : kNone;
}

}  // namespace

HistoryRecords history_records(const HistoryReport& report) {
    return HistoryRecords{record_or_none(report.history), record_or_none(report.player_lookups),
                          record_or_none(report.battle_intel), record_or_none(report.replay_pr)};
}

const ReplayReport& shown_history_entry(HistoryReport& report, std::size_t index) {
    ShownEntryCache& shown = report.view.shown;
    // valid covers the first call, when the key and index could match by chance.
    if (!shown.valid || shown.records_key != report.records_changed || shown.index != index) {
        JsonRead<ReplayReport> read = report.history.answer
                                          ? decode_history_entry(*report.history.answer, index)
                                          : JsonRead<ReplayReport>{ReplayReport{}, {}};
        // A failed decode is cached as an empty report too, so it is not retried every frame.
        shown.entry = read.value ? std::move(*read.value) : ReplayReport{};
        shown.records_key = report.records_changed;
        shown.index = index;
        shown.valid = true;
    }
    return shown.entry;
}

const ReportRowsCache& report_rows(HistoryReport& report, bool streamer_mode, RatingMetric metric) {
    refresh_report_rows(report.view.rows, record_or_none(report.battle_intel),
                        record_or_none(report.replay_pr), report.records_changed, streamer_mode,
                        metric);
    return report.view.rows;
}

const ReportRowsCache& demo_entry_rows(HistoryReport& report, bool streamer_mode,
                                       RatingMetric metric) {
    const ReplayReport& entry = shown_history_entry(report, 0);
    // No ratings are asked for in demo mode.
    static const ReplayRatings kNoRatings;
    refresh_report_rows(report.view.demo_rows, entry, kNoRatings, report.records_changed,
                        streamer_mode, metric);
    return report.view.demo_rows;
}

}  // namespace tidebell::ui
