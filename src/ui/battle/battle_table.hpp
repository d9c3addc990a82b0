// The Table layout of the Battle tab: each team column as a two-column table, one row per player
// (the player cell with its name line and ship line, and a statistics cell), with row backgrounds
// and class accent bars painted from what the rows report.
//
// Sections: row decisions (pure) · drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/view_settings.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Row decisions ----

// The class accent bar of one row: the row's rectangle and the class colour.
struct ClassStripe {
    Rect rect;
    Colour colour;
};

// What a row reports for its background.
struct RowPaintInfo {
    Rect rect;
    bool is_self = false;
    bool is_bot = false;
    std::optional<Colour> tint;
};

// One chip of the statistics cell.
struct StatChip {
    std::string header;
    std::string value;
    Colour colour;

    friend bool operator==(const StatChip&, const StatChip&) = default;
};

// What the statistics cell of a row shows, the first case that applies.
enum class StatCellCase : std::uint8_t {
    Bot,
    Hidden,
    Loading,
    NoPvp,
    Unavailable,
    Nda,
    Account,
    Chips,
};
StatCellCase stat_cell_case(const PlayerRow& row);

// The accent bar colour: the class colour, at half strength and opacity for a bot.
Colour class_stripe_colour(const PlayerRow& row);

// The "PR 1600" / "PR ~1433" note of the ship line and its colour; none for a bot, a hidden
// profile, a row without statistics or without a positive rating.
std::optional<ShipNote> player_pr_note(const PlayerRow& row);

// The pills of the name line in order: TOP, YOU, BOT or HIDDEN, leaderboard and ranked, age.
std::vector<Badge> player_pills(bool top, const PlayerRow& row, std::int64_t now_unix_seconds);

// One chip per chosen column, in the columns' order.
std::vector<StatChip> stat_chips(const PlayerRow& row, std::span<const BattleColumn> columns);

// How n chips are laid out in a cell `width` wide: k columns of `column_width`, each holding
// `group_size` consecutive chips (the last may hold fewer).
struct ChipColumns {
    std::size_t columns = 0;
    float column_width = 0;
    std::size_t group_size = 0;
};
ChipColumns stat_chip_layout(std::size_t chip_count, float width);

// Text sizes and spacing of a chip column for row height h.
struct ChipSizes {
    float caption = 0;  // 0.16·h within 8.5…10.5
    float value = 0;    // 0.21·h within 12…15
    float gap = 0;      // 0.05·h within 2…5, between chips
    float height = 0;   // max(h − 6, 30)
};
ChipSizes stat_chip_sizes(float h);

// The painted background of one row: rectangle, fill and border.
struct RowBackground {
    Rect rect;
    Colour fill;
    Colour border;
    float border_width = 1.0f;

    friend bool operator==(const RowBackground&, const RowBackground&) = default;
};
// The row's rectangle widened 3 px left (to the column's left edge at most), 2 px narrower at
// the right (within the column), 1.5 px taller above and below; the tint blended into the fill;
// hover brightens; the own row gets the red border whatever the hover.
RowBackground table_row_background(const RowPaintInfo& row, float column_left, float column_right,
                                   bool hovered);

// "avg_account_battles" rounded half to even without separators, "—" when absent.
std::string average_battles_text(std::optional<double> battles);

// ---- Drawing ----

// One team of the Table layout: separator, header strip, averages row, then the table of the
// rows that match `query`, sorted under `sort`. A clicked row (a bot's too) replaces
// `player_detail`. With no matching row only "No players match your search." shows.
void roster_table(Colour colour, std::string_view title, std::span<const PlayerRow> players,
                  const TeamSummary& summary, std::string_view query, RosterSort sort,
                  RatingMetric metric, std::optional<ResultRow>& player_detail,
                  std::span<const BattleColumn> columns, float row_height, WindowRequests& window);

// The averages row: "SHIP" PR, WR and DMG, "·", then "ACCT" PR, WR and BTL.
void team_averages_row(const TeamSummary& summary);

// The table's body: a main row of height h and a 3 px spacer per player; fills the stripes and
// paint list (one entry each per player), the hovered slot and the clicked row.
void classic_roster_table_body(std::span<const PlayerRow* const> rows, std::int64_t top_id, float h,
                               std::span<const BattleColumn> columns, const PlayerRow*& click_slot,
                               std::vector<ClassStripe>& stripes, RatingMetric metric,
                               std::vector<RowPaintInfo>& paint_list,
                               std::optional<std::size_t>& hovered_slot, WindowRequests& window);

// The first cell: the name line over the ship line.
void player_cell(const PlayerRow& row, bool top, float h);
void player_badge_pills(bool top, const PlayerRow& row);
void ship_line(const PlayerRow& row, const std::optional<ShipNote>& pr);

void stat_chip_columns(float gap, std::span<const StatChip> chips, std::size_t group_size,
                       float column_width, float h);
void stat_chip_column(float column_width, float h, std::span<const StatChip> chips);

}  // namespace tidebell::ui
