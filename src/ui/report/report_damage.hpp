// The damage section of a finished battle's report: the card with the outcome banner, the
// personal strip (or the battle's information) and the team damage row, then both results tables.
//
// Sections: decisions (pure) · drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/report/report_rows.hpp"
#include "ui/state.hpp"
#include "ui/status/replay_ratings.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// The outcome's colour, compared lower-cased: "victory" #5cb892, "draw" #d6b05c, anything else
// (defeat, empty) #e06b63.
Colour outcome_accent(std::string_view outcome);

// The largest finite damage of the rows of both sides not on a test ship, at least 1.
double damage_scale(std::span<const ResultRow> allies, std::span<const ResultRow> enemies);

// The first allied row of the user's, else the first such enemy row, else none.
const ResultRow* own_result_row(std::span<const ResultRow> allies,
                                std::span<const ResultRow> enemies);

// Merges career statistics into rows without statistics: a copy of the ratings' entry under the
// row's exact name.
void result_stats_by_name(std::vector<ResultRow>& rows, const ReplayRatings& ratings);

// The own damage's place among the ranked damages of both sides (rows not on a test ship with a
// damage): 1 + the number strictly greater, at most the count (0 when none); the total counts
// every row of both lists.
struct DamageRank {
    std::size_t rank = 0;
    std::size_t total = 0;

    friend bool operator==(const DamageRank&, const DamageRank&) = default;
};
DamageRank own_damage_rank(double own_damage, std::span<const ResultRow> allies,
                           std::span<const ResultRow> enemies);

// "#3 / 24", in #5cb892 for a rank below 4, else #eef2f6.
std::string rank_text(const DamageRank& rank);
Colour rank_colour(const DamageRank& rank);

// The personal strip's tile values of the own row.
struct PersonalTiles {
    std::string damage;
    Colour damage_colour;
    std::string kills;
    std::string xp;
};
PersonalTiles personal_tiles(const ResultRow& own_row);

// The banner's first line (the outcome upper-cased) and the two information lines.
std::string outcome_banner_text(const ReplayReport& report);
std::string strip_info_line(const ReplayReport& report);   // map · date
std::string header_info_line(const ReplayReport& report);  // map  ·  date

// The allies' share of the split bar, 0 to 1: a / max(a + b, 1).
double damage_split(double ally_damage, double enemy_damage);

// The row the start-up request opens: the first allied own row, else the first allied non-bot
// row; none when neither exists.
const ResultRow* start_detail_row(std::span<const ResultRow> allies);

// Where the six glow copies of the banner sit, relative to the text.
inline constexpr std::array<std::array<float, 2>, 6> kBannerGlowOffsets{{
    {0.0f, 0.0f},
    {1.6f, 1.6f},
    {-1.6f, 1.6f},
    {0.0f, 2.6f},
    {2.4f, 0.0f},
    {-2.4f, 0.0f},
}};

// ---- Drawing ----

// Draws the section for `report` (a report with per-player results) and its prepared `rows` into
// the current layout. Writes `results_sort` and `player_detail` of `state` when a header or a row
// is clicked, and consumes `open_detail_on_start`. The own ship's silhouette is asked for through
// `window`; without one the card draws no silhouette.
void report_damage_section(AppState& state, const ReplayReport& report, const ResultsRows& rows,
                           WindowRequests* window = nullptr);

// The History view's demo-mode entry: the damage section of the first listed battle (the list
// entry serves as the report). Nothing without a listed battle.
void demo_damage_section(AppState& state, WindowRequests* window = nullptr);

}  // namespace tidebell::ui
