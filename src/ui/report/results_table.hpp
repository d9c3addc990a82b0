// The report's results tables: one card per side with its title line, the search filter, the
// descending sort by the shared results key, the fixed columns of per-battle values, and the
// marks over the user's row and the hovered row. Also the two cell widgets every report table
// shares (`cell_label`, `sort_header`).
//
// Sections: row readers and decisions (pure) · cell texts (pure) · drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/report/cell_text.hpp"
#include "ui/state.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

// ---- Row readers and decisions ----

// The row's value for a sort key (PR falls back from the battle's PR to the statistics' PR, then
// the account PR). A missing value, a value that is not finite and the key None all give 0, so
// the comparator only ever sees finite numbers.
double stat_by_key(const ResultRow& row, ResultsSortKey key);

// Whether the row passes the search: the lower-cased name, ship name, class, nation and clan tag
// and the decimal account id, joined by single blanks, contain `search` (already lower-cased,
// not trimmed). An empty search passes every row.
bool result_row_matches(const ResultRow& row, std::string_view search);

// The rows that pass the search in their given order, then (when more than one) stably sorted by
// `key`, highest first.
std::vector<const ResultRow*> shown_result_rows(std::span<const ResultRow> rows,
                                                std::string_view search, ResultsSortKey key);

// True when a shown row has statistics: the table then has its PR column.
bool results_pr_column(std::span<const ResultRow* const> shown);

// The side's players for the title line: every row but the bots'.
std::size_t results_player_count(std::span<const ResultRow> rows);

// "<n> players · <m> ships" (bots are ships but not players) and "<compact damage> team dmg"
// of the title line.
std::string results_count_text(std::size_t players, std::size_t ships);
std::string team_damage_text(double team_damage);

// The first clicked key and row of the two tables: the allies' when there is one, else the
// enemies'.
struct ResultsTableClicks {
    ResultsSortKey key = ResultsSortKey::None;
    const ResultRow* row = nullptr;
};
ResultsTableClicks first_click(ResultsTableClicks allies, ResultsTableClicks enemies);

// ---- Columns ----

struct ResultsColumn {
    std::string_view label;
    ResultsSortKey key;  // None for the two plain columns
    float width;         // 0: the player column, which takes the remaining width
};

// Every column in screen order, PR included; `results_columns` leaves PR out when the table
// has no PR column (12 or 11 columns).
std::span<const ResultsColumn> all_results_columns();
std::vector<ResultsColumn> results_columns(bool pr_column);

// ---- Cell texts ----

// Damage colours of the DMG cell and of the report's own-damage tile: #c084fc from 110,000,
// #22d3ee from 80,000, #4ade80 from 55,000, #eef2f6 from 35,000, else #b4c0cc (NaN too).
Colour results_damage_colour(double damage);

// The PR cell: the battle's PR, else the career PR or account PR of the statistics, coloured by
// the PR scale of the value; "—" in #687684 for a test ship, a bot or no value.
CellText results_pr_cell(const ResultRow& row, bool test_flag);

// The DMG cell's text and colour ("—" below 0.5) and its bar's share of the cell (0 to 1).
CellText results_damage_cell(const ResultRow& row);
double damage_bar_fraction(const ResultRow& row, double damage_scale);

// The XP, SPOT, POT, RECV, HITS, K, DIST and TIME cells; "—" in #7e8c9a, any other text in
// #eef2f6. K is never "—".
CellText results_value_cell(ResultsSortKey column, const ResultRow& row);

// "m:ss" of the whole seconds alive (truncated, held to the 64-bit range); "—" unless positive.
std::string survival_time_text(std::optional<double> seconds);

// The name line's badges: "MVP" (only for a non-zero MVP id), "YOU", "BOT", "NDA".
std::vector<Badge> result_badges(const ResultRow& row, std::int64_t mvp_account_id);

// The class strip: the class colour, faded to 40 % unless the player survived.
Colour result_strip_colour(const ResultRow& row);

// Everything a row's texts need, prepared once per change of the rows: its widget id, the PR
// cell, the value cells in screen order ("—" in #687684 throughout for a test ship) and the
// name line's badges.
ResultRowTexts result_row_texts(const ResultRow& row, std::int64_t mvp_account_id);
std::vector<ResultRowTexts> result_rows_texts(std::span<const ResultRow> rows,
                                              std::int64_t mvp_account_id);

// ---- Drawing ----

// One side's results table as a card, `texts` the rows' prepared texts (`result_rows_texts`,
// one a row in the same order). Returns the sort header and the row clicked this frame.
ResultsTableClicks show_results_table(ResultsSortKey current, std::string_view title,
                                      Colour side_colour, std::span<const ResultRow> rows,
                                      std::span<const ResultRowTexts> texts, double team_damage,
                                      double damage_scale, std::string_view search);

// The card's content: hairline, title line, filter, sort, the table and its marks.
void results_table(ResultsSortKey current, std::string_view title, Colour side_colour,
                   std::span<const ResultRow> rows, std::span<const ResultRowTexts> texts,
                   double team_damage, double damage_scale, std::string_view search,
                   ResultsTableClicks& clicks);

// The header row of a table; writes a clicked sort header's key into `clicked`.
void results_table_header(bool pr_column, ResultsSortKey current, ResultsSortKey& clicked);

// The row marks the body rows report to their table.
struct RowMarks {
    std::optional<Rect> self_row;
    std::optional<Rect> hovered_row;
};

// One body row's cells from its prepared texts, then its report to the table (never for a bot's
// row).
void results_table_body(std::size_t position, const ResultRow& row, const ResultRowTexts& texts,
                        bool pr_column, double damage_scale, RowMarks& marks,
                        const ResultRow*& clicked_row);

// `text` as it fits in `max_width`: whole, else cut after a whole character with "…" added.
std::string fitted_text(std::string_view text, const TextStyle& style, float max_width);

// The name line of a report row within `width`: the name is shortened with "…" so the line ends
// at a whole letter instead of being clipped through one, and the badges that do not fit after
// it are left out, the last first.
void fitted_name_line(std::string_view clan_tag, std::string_view name,
                      std::span<const Badge> badges, float width);

// A cell's text: "semibold" 13, right-aligned and vertically centred in its cell.
void cell_label(std::string_view text, Colour colour);
void cell_label(const PreparedCell& cell);

// A report table's title line over the full width: the side bar in `side_colour`, the title in
// it and the count at the left, `right` at the right edge.
void report_table_title_line(std::string_view title, Colour side_colour, std::string_view count,
                             const RichText& right);

// A sortable column label, right-aligned: " ▼" in the accent red when current, else muted grey;
// the stat code's tooltip on hover. True when clicked this frame.
bool sort_header(std::string_view label, bool current);

// What the results and team tables share: the row height, the tint under the user's row, the
// outline of the hovered row, and the line shown when the search matches no player.
inline constexpr float kReportRowHeight = 56.0f;
inline constexpr Colour kOwnRowTint = premultiplied(11, 3, 4, 13);
inline constexpr Colour kHoveredRowOutline = premultiplied(90, 24, 31, 102);
inline constexpr std::string_view kNoMatchingPlayers = "No players match your search.";

}  // namespace tidebell::ui
