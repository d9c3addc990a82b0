// The History tab's body: the list of recent battles grouped by day with their outcomes, and
// beside it the report pane of the selected battle. The deciding functions come first (no
// drawing; tests call them), then the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_commands.hpp"
#include "ui/colour.hpp"
#include "ui/state.hpp"
#include "ui/status/history_list.hpp"
#include "ui/status/replay_outcomes.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

inline constexpr float kHistoryListWidth = 238.0f;

// The date of a History entry's date and time: the text before its first blank (all of it
// without a blank). The time is the text after the first blank.
std::string battle_date(const HistoryListRow& entry);
std::string battle_time(const HistoryListRow& entry);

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
std::vector<HistoryDayGroup> history_day_groups(const std::vector<HistoryListRow>& battles,
                                                const ReplayOutcomes& outcomes);

// The header's win share: victories × 100 / (victories + defeats) with no decimals (halves to
// even), green from 50 and red below; none without victories and defeats.
struct DayWinShare {
    std::string percent;  // "67"
    Colour colour;
};
std::optional<DayWinShare> day_win_share(const HistoryDayGroup& group);

// The outcome word of a listed battle: its non-empty text in `outcomes`; else, when `report`
// (the selected battle's report) was read for the same file, its outcome lower-cased; else
// empty.
std::string history_row_outcome(const HistoryListRow& entry, const ReplayOutcomes& outcomes,
                                const ReplayReport& report);

// The colour of an outcome word: victory #5cb892, defeat #e06b63, draw #d6b05c, else #687684.
Colour outcome_colour(std::string_view outcome);
// "W", "L" or "D" for the three outcomes; none for anything else.
std::optional<std::string_view> outcome_badge_letter(std::string_view outcome);

// The first line of a row: the own ship, or the map name when that is empty. The second: the
// map name, " · " and the time.
std::string history_row_title(const HistoryListRow& entry);
std::string history_row_subtitle(const HistoryListRow& entry);
// The second line of a battle whose outcome word is `outcome`: a damaged replay's starts with
// "Damaged file · " and is drawn in amber.
struct HistorySubtitle {
    std::string text;
    bool damaged = false;
};
HistorySubtitle history_row_subtitle(const HistoryListRow& entry, std::string_view outcome);

// The index of the battle the report pane shows: min(count − 1, selected); 0 for no battles.
std::size_t shown_battle_index(std::uint64_t selected, std::size_t count);

// The selection once the list has been read again (new replays go on top): the position of
// `shown_file`, the battle the report pane showed, in the new list; the first row when that
// file is no longer listed; `selected` as it is while no battle was shown yet.
std::uint64_t selection_after_refresh(const std::vector<HistoryListRow>& battles,
                                      std::string_view shown_file, std::uint64_t selected);

// ---- Drawing ----

// The list column and the report pane side by side, filling the available area, from the
// records of the answers `state` holds; nothing without a listed battle. `search` is the
// lower-cased player search text. A click on a row sets `state.nav.report_index`.
void show_history_view(AppState& state, const HistoryCommands& commands, std::string_view search,
                       WindowRequests& window);

}  // namespace tidebell::ui
