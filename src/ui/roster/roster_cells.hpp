// The roster cell rules every roster layout shares (the Fleet panels, the Table layout, the
// report's team tables): a player's rating cell and tags, the statistics cells, the top player,
// the age of the statistics, the rating tint of a row, the recent-form badge and the sort order.
// Pure decisions, no drawing.
//
// Sections: cell records and rules · row tint, recent form, sort order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// ---- Cell records and rules ----

// A player's main rating for one metric: its text, its tier word (may be empty) and colour.
struct StatCell {
    std::string text;
    std::string_view tier_word;
    Colour colour;

    friend bool operator==(const StatCell&, const StatCell&) = default;
};

// A short verdict shown over a player's silhouette.
struct PlayerTag {
    std::string_view text;
    Colour colour;

    friend bool operator==(const PlayerTag&, const PlayerTag&) = default;
};

// One statistics cell: its value, its header (may be empty) and colour.
struct ColumnCell {
    std::string value;
    std::string_view header;
    Colour colour;

    friend bool operator==(const ColumnCell&, const ColumnCell&) = default;
};

// The rating cell of `row` for `metric`.
StatCell stat_cell(const PlayerRow& row, RatingMetric metric);
// The empty cell: "—" in muted text.
StatCell dash_cell();

// At most one rating tag (WEAK, UNICUM, THREAT) and one experience tag (NEW SHIP, ROOKIE,
// SHIP MAIN); none for a bot, a hidden profile or a row without statistics.
std::vector<PlayerTag> player_tags(const PlayerRow& row, RatingMetric metric);

// The header, value and colour of one optional statistics column.
ColumnCell battle_column_cell(BattleColumn column, const PlayerStats& stats, std::int64_t tier);

// A cell colour made readable on the dark panel.
Colour fleet_cell_colour(Colour colour);

// The statistics cells of a player's panel (at most 8): "Bot", the clan averages of a hidden
// profile, "loading…" or "—" without statistics, else one brightened cell per chosen column.
std::vector<ColumnCell> fleet_stat_cells(const PlayerRow& row,
                                         std::span<const BattleColumn> columns);

// The account id of the side's top player (the best mean of its positive ship and account PR;
// the later one wins a tie), or 0 when nobody qualifies.
std::int64_t top_player_account(std::span<const PlayerRow> players);

// The system clock in whole seconds since 1970.
std::int64_t now_unix_seconds();

// The whole days since the row's statistics were updated, when they are 14 days old or older
// and the row shows an age at all (not a bot, not hidden, with statistics).
std::optional<std::int64_t> stats_age_days(const PlayerRow& row, std::int64_t now_unix_seconds);

// ---- Row tint, recent form, sort order ----

// The rating tint of a row for `metric`: none for a bot, a row without statistics or without the
// metric's value; a hidden profile takes its clan's average PR at 70 % strength.
std::optional<Colour> rating_row_tint(RatingMetric metric, const PlayerRow& row);

// "▲ 57% recent" when the recent win rate is at least 3 points off the account's, with its
// tooltip ("last 12 battles · 3 days") and colour; none otherwise.
struct RecentFormBadge {
    std::string text;
    std::string tooltip;
    Colour colour;
};
std::optional<RecentFormBadge> recent_form_badge(const PlayerRow& row);

// Whether `a` goes before `b` in `sort`: its value is strictly greater. Bots, hidden profiles,
// rows without statistics or without the value (or whose value is not finite) come last. The
// "less than" of a stable sort; callers sort only when `sort` is not none.
bool roster_sort_compare(const PlayerRow& a, const PlayerRow& b, RosterSort sort);

}  // namespace tidebell::ui
