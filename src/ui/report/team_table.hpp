// The scouting report's team tables: allies and enemies side by side, one row per player with the
// rating badge and four sortable statistics, and the overlays over the user's row, ships under
// test (the NDA stamp) and hidden profiles.
//
// Sections: decisions (pure) · overlay geometry (pure) · drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/report/cell_text.hpp"
#include "ui/report/results_table.hpp"
#include "ui/report/side_summary.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// ---- Decisions ----

// A row's value for a team sort: none for bots, hidden profiles, rows without statistics and
// values that are missing or not finite (those rows go last, in roster order).
std::optional<double> team_sort_value(const PlayerRow& row, RosterSort sort);

// Whether `a` goes before `b`: it has a value and `b` has none or a strictly smaller one. A
// strict weak order (no NaN reaches it), the "less than" of a stable sort.
bool team_row_compare(const PlayerRow& a, const PlayerRow& b, RosterSort sort);

// The rows that pass the search in roster order, stably sorted unless `sort` is None.
std::vector<const PlayerRow*> shown_team_rows(std::span<const PlayerRow> rows,
                                              std::string_view search, RosterSort sort);

// The sort after a header click: back to None when `clicked` already holds.
RosterSort toggled_team_sort(RosterSort current, RosterSort clicked);

// The title line's texts: the non-bot count and "avg PR " with the summary's ship or account
// average as a whole number, else "—".
std::size_t team_player_count(std::span<const PlayerRow> rows);
std::string team_avg_pr_label(const SideSummary& summary);

// The rating badge of the player cell.
RatingBadge team_rating_badge(const PlayerRow& row, RatingMetric metric);

// The four stat cells PR, WR, DMG, BTL.
std::array<CellText, 4> team_stat_cells(const PlayerRow& row);

// The name line's pills in order: YOU, TOP, BOT, NDA, the rating and experience tags, then the
// leaderboard (not for a test ship) and ranked badges.
std::vector<Badge> team_pills(const PlayerRow& row, bool top, RatingMetric metric);

// Everything a row's texts need, prepared once per change of the rows: its widget id, the rating
// badge, the stat cells and the pills, `top` when the row is its side's top player (a non-bot
// whose account is `top_account_id`, when that is not 0).
TeamRowTexts team_row_texts(const PlayerRow& row, bool top, RatingMetric metric);
std::vector<TeamRowTexts> team_rows_texts(std::span<const PlayerRow> rows,
                                          std::int64_t top_account_id, RatingMetric metric);

// ---- Overlay geometry ----

// The four stat columns' area of a row: its rightmost 216 points.
Rect team_stat_area(const Rect& row);

// The hatching lines of a rectangle: from x = left − height in steps of 7 while x < right, each
// from (x, bottom) to (x + height, top), before clipping to the rectangle.
std::vector<std::array<ImVec2, 2>> hatch_lines(const Rect& rect);

// The NDA stamp's band outline (four corners) around the rectangle's centre, rising 6° to the
// right, min(0.86 w, 150) long and 20 points across.
std::array<ImVec2, 4> nda_band(const Rect& rect);

// Paints `hatch_lines` of the rectangle in 1-point lines, clipped to it.
void hatch_rect(const Painter& painter, const Rect& rect, Colour colour);

// ---- Drawing ----

// What one team table's rows report back.
struct TeamTableClicks {
    std::optional<RosterSort> sort;
    const PlayerRow* player = nullptr;  // the clicked row
};

// One side's table as a card, `texts` the rows' prepared texts (`team_rows_texts`, one a row in
// the same order).
TeamTableClicks show_team_table(std::string_view title, Colour side_colour,
                                std::span<const PlayerRow> rows,
                                std::span<const TeamRowTexts> texts, const SideSummary& summary,
                                std::string_view search, RosterSort sort);

// Draws both tables in two equal columns of the available width. `ally_summary` and
// `enemy_summary` are the side summaries of the report page; `search` is lower-cased; the top
// account ids are 0 when a side has no top player. A clicked header toggles `team_sort` (back to
// none when it already holds that key); a clicked player row replaces `selected_player`.
void report_team_tables(const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies,
                        const SideSummary& ally_summary, const SideSummary& enemy_summary,
                        std::string_view search, std::int64_t ally_top_account,
                        std::int64_t enemy_top_account, RosterSort& team_sort, RatingMetric metric,
                        std::optional<ResultRow>& selected_player);
// The same tables of rows with their prepared texts (`team_rows_texts`, one a row).
void report_team_tables(std::span<const PlayerRow> allies, std::span<const TeamRowTexts> ally_texts,
                        std::span<const PlayerRow> enemies,
                        std::span<const TeamRowTexts> enemy_texts, const SideSummary& ally_summary,
                        const SideSummary& enemy_summary, std::string_view search,
                        RosterSort& team_sort, std::optional<ResultRow>& selected_player);

}  // namespace tidebell::ui
