// What the History view prepares from the decoded answers and keeps between frames: the
// selected battle's whole list entry and the report's rows, each prepared again only when a
// record, the selection or streamer mode changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/report/report_rows.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

// The selected battle's whole entry and the records' change count and index it was taken at.
struct ShownEntryCache {
    bool valid = false;
    std::uint64_t records_key = 0;
    std::size_t index = 0;
    ReplayReport entry;
};

// The History list rows' title and subtitle as shown, fitted to the list's text width: kept
// while the records, that width and the build of the fonts hold. Filled row by row as drawn.
struct HistoryListTexts {
    std::uint64_t records_key = 0;
    std::uint64_t fonts_build = 0;
    float text_width = -1.0f;
    struct Row {
        bool fitted = false;
        std::string title;
        std::string subtitle;
        bool subtitle_damaged = false;  // drawn in amber: the replay file is damaged
    };
    std::vector<Row> rows;
};

struct ReportViewCache {
    ShownEntryCache shown;
    HistoryListTexts list_texts;
    ReportRowsCache rows;       // of the report
    ReportRowsCache demo_rows;  // of the demo entry, which serves as its own report
};

}  // namespace tidebell::ui
