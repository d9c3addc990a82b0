// The History tab's body: the list of recent battles grouped by day with their outcomes, and
// beside it the report pane of the selected battle. The deciding functions come first (no
// drawing; tests call them), then the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/state.hpp"

namespace tidebell {
struct ApiState;
}

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

inline constexpr float kHistoryListWidth = 238.0f;

// The date of a History entry's "date_time": the text before its first blank (all of it
// without a blank; empty without a text). The time is the text after the first blank.
std::string battle_date(const nlohmann::json& entry);
std::string battle_time(const nlohmann::json& entry);

// One run of consecutive battles of the same date, as the list shows it under one header.
struct HistoryDayGroup {
    std::string date;       // empty: shown as "Recent"
    std::size_t first = 0;  // index of its first battle
    std::size_t count = 0;
    std::size_t victories = 0;  // from the outcomes object only
    std::size_t defeats = 0;
};

// The day groups of the listed battles, in list order. `outcomes` maps file names to
// "victory", "defeat", "draw" or "unknown"; anything else is read as no outcome.
std::vector<HistoryDayGroup> history_day_groups(const nlohmann::json& battles,
                                                const nlohmann::json& outcomes);

// The header's win share: victories × 100 / (victories + defeats) with no decimals (halves to
// even), green from 50 and red below; none without victories and defeats.
struct DayWinShare {
    std::string percent;  // "67"
    Colour colour;
};
std::optional<DayWinShare> day_win_share(const HistoryDayGroup& group);

// The outcome word of a listed battle: its non-empty text in `outcomes`; else, when `report`
// (the selected battle's report object) says "intel": true for the same file, its "outcome"
// lower-cased; else empty.
std::string history_row_outcome(const nlohmann::json& entry, const nlohmann::json& outcomes,
                                const nlohmann::json& report);

// The colour of an outcome word: victory #5cb892, defeat #e06b63, draw #d6b05c, else #687684.
Colour outcome_colour(std::string_view outcome);
// "W", "L" or "D" for the three outcomes; none for anything else.
std::optional<std::string_view> outcome_badge_letter(std::string_view outcome);

// The first line of a row: "self_ship", or "map_name" when that is empty. The second: the map
// name, " · " and the time.
std::string history_row_title(const nlohmann::json& entry);
std::string history_row_subtitle(const nlohmann::json& entry);

// The index of the battle the report pane shows: min(count − 1, selected); 0 for no battles.
std::size_t shown_battle_index(std::uint64_t selected, std::size_t count);

// The selection once the list has been read again (new replays go on top): the position of
// `shown_file`, the battle the report pane showed, in the new `battles` array; the first row
// when that file is no longer listed; `selected` as it is while no battle was shown yet.
std::uint64_t selection_after_refresh(const nlohmann::json& battles, std::string_view shown_file,
                                      std::uint64_t selected);

// ---- Drawing ----

// The list column and the report pane side by side, filling the available area. `battles` is
// the non-empty "battles" array, `report` the window's copy of the report object (null when
// none) and `search` the lower-cased player search text. A click on a row sets
// `state.nav.report_index`.
void show_history_view(AppState& state, ApiState& api, const nlohmann::json& battles,
                       const nlohmann::json& report, std::string_view search,
                       WindowRequests& window);

}  // namespace tidebell::ui
