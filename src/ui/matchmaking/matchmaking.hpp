// The Matchmaking tab: how the player's win rate depends on time of day, server population,
// opponent classes, the class make-up of matches and the skill spread of teams, for the player's
// own matches or server-wide. Every frame the view takes the analysis and server-wide records
// decoded when their answers were stored, decides what to show with the pure functions below,
// and draws the cards.
//
// Sections: view decisions · win-rate charts · class frequency table · class distribution ·
// drawing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/state.hpp"
#include "ui/status/matchmaking.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- View decisions ----

// The notice over sample figures, on the Matchmaking and the Clan tab alike.
inline constexpr std::string_view kSampleDataNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";

// The colours of the win-rate scale (fourth step #15803d) and of the PR scale (fourth step
// #047857) live in ui/format.hpp as wr_scale_colour and pr_scale_colour.

// The notice over the figures: none in demo mode; the sample-data notice for a mock analysis.
std::optional<std::string_view> matchmaking_notice(const MatchmakingAnalysis& analysis, bool demo);

// One bucket of a win-rate chart: its caption and the player's win rate there. The caption views
// the bucket's own label.
struct WinRatePoint {
    std::string_view label;
    std::optional<double> win_rate;
};
std::vector<WinRatePoint> win_rate_points(std::span<const TimeOfDayBucket> rows);
std::vector<WinRatePoint> win_rate_points(std::span<const PopulationBucket> rows);
std::vector<WinRatePoint> win_rate_points(std::span<const SkillGroup> rows);

// "Best window": the label and win rate of the time-of-day bucket with the highest win rate (the
// later one among equals); buckets without a non-empty label and a win rate take no part.
std::optional<std::string> best_window_text(std::span<const WinRatePoint> time_rows);

// The headline figures in their order: "Overall WR" (the base win rate, "—" without an
// analysis), "Battles analysed" (only when the answer gave a count: `battles_known`) and "Best
// window" when known.
std::vector<StatCard> headline_figures(const MatchmakingAnalysis* analysis,
                                       bool battles_known = true);

// The scale of the opponent-class bars: the largest frequency of the rows, never below 1.0.
double largest_frequency(std::span<const OpponentClassBucket> class_rows);

// What one frame of the view shows. The row pointers point into the records handed to
// plan_matchmaking_view and live as long as they do; null means "no rows".
struct MatchmakingPlan {
    std::optional<std::string_view> notice;
    std::vector<StatCard> figures;
    std::optional<double> overall;
    std::vector<WinRatePoint> time_rows;                              // the card is always drawn
    std::vector<WinRatePoint> population_rows;                        // the card only with rows
    const std::vector<OpponentClassBucket>* opponent_rows = nullptr;  // the card only with rows
    double largest_frequency = 1.0;
    bool server_data = false;   // the server-wide answer has class distribution rows
    bool server_scope = false;  // the server-wide scope is in effect
    bool show_class_distribution = false;
    const std::vector<ClassDistribution>* class_rows = nullptr;  // of the scoped source
    std::vector<WinRatePoint> skill_rows;  // of the scoped source; set only when drawn
};

// Decides the frame from the decoded analysis and server-wide sample (null when none is held),
// the chosen scope and the demo flag.
MatchmakingPlan plan_matchmaking_view(const MatchmakingAnswer* analysis,
                                      const ServerWideAnswer* server_wide, bool server_scope_chosen,
                                      bool demo);

// ---- Win-rate charts ----

// The chart rows of a win-rate list in its order: the caption, the win rate (0 without one) and
// the colour (bright #7cf8c5 for every row at the maximum, else #489072 at alpha 199). Empty when
// no bucket has a win rate.
std::vector<ChartBar> win_rate_chart_rows(std::span<const WinRatePoint> rows);

// The dashed overall line: "overall {:.1}%" of the win rate.
std::optional<ChartReference> overall_marker(std::optional<double> overall);

// The skill chart shows no overall line while the server-wide scope is chosen and server data
// exists.
std::optional<ChartReference> skill_chart_marker(std::optional<double> overall, bool server_scope,
                                                 bool server_data);

// ---- Class frequency table ----

// One body row of the opponent-classes table.
struct ClassFrequencyRow {
    std::string code;  // empty when missing
    Colour colour;     // of the class
    double frequency = 0.0;
    std::string frequency_text;  // "12.5%"
    std::string faced;           // format_compact_opt of `battles`
    std::string win_rate;        // "51.0%" or "—"
    Colour win_rate_colour;
};
ClassFrequencyRow class_frequency_row(const OpponentClassBucket& row);

// The bar of a FREQUENCY cell `cell_width` wide: the track leaves 64 points for the text and is
// left out at 8 points or less; the fill is the track × frequency ÷ largest (held to 0…1), left
// out under 1 point.
struct FrequencyBar {
    float track = 0.0f;  // 0: no track
    float fill = 0.0f;   // 0: no fill
};
FrequencyBar frequency_bar(float cell_width, double frequency, double largest);

// The fill of a frequency bar: the class colour at 75 % opacity.
Colour frequency_fill(Colour class_colour);

// ---- Class distribution ----

// One segment of a class's stacked bar, placed from the bar's start.
struct DistributionSegment {
    float x = 0.0f;      // offset of its start from the bar's start
    float width = 0.0f;  // drawn width: its share less the 2-point gap; drawn only from 1 point
    Colour tier;         // of the win rate at that load, #7e8c9a without one
    std::string label;   // "3×   42%" from 60 points, "3×" from 24, else empty
    std::string hover;
};

// The segments of one class's buckets over a bar `bar_width` wide: each bucket takes pct ÷ total
// of it, total being the sum of the pcts when above 1, else 1.
std::vector<DistributionSegment> distribution_segments(std::span<const ClassCountBucket> buckets,
                                                       std::string_view class_code,
                                                       float bar_width);

// The bar area of a class row from x0 to x1: its start offset is 54 points; its width.
float distribution_bar_width(float row_width);

// "Server-wide · 14.8K" with the sample count of the server-wide answer when above 0, else
// "Server-wide".
std::string server_chip_text(const ServerWideAnswer* server_wide);

// How a scope chip looks in its state (selected, then disabled, then hovered, else normal).
struct ToggleChipLook {
    Colour fill;
    Colour border;
    float border_width = 1.0f;
    Colour text;
};
ToggleChipLook toggle_chip_look(bool selected, bool enabled, bool hovered);

// ---- Drawing ----

// The three win-rate panels: a caption (when the title is not empty) over the column chart.
void time_of_day_panel(std::string_view title, std::span<const WinRatePoint> rows,
                       std::optional<double> overall, WindowRequests& window);
void population_panel(std::string_view title, std::span<const WinRatePoint> rows,
                      std::optional<double> overall, WindowRequests& window);
void team_balance_panel(std::string_view title, bool server_scope, bool server_data,
                        std::optional<double> overall, std::span<const WinRatePoint> rows,
                        WindowRequests& window);

// The column chart of a win-rate list, or "Not enough decided battles yet.".
void win_rate_bars(std::span<const WinRatePoint> rows, float chart_height,
                   std::optional<double> overall, WindowRequests& window);

// The "Opponent ship classes" card's content.
void class_frequency_panel(std::string_view title, std::span<const OpponentClassBucket> rows,
                           double largest);
void class_frequency_header();
void class_frequency_table(std::span<const OpponentClassBucket> rows, double largest);

// The hover text of the server-wide chip while there is no server-wide data.
inline constexpr std::string_view kNoServerWideData =
    "No server-wide data yet — fills as agent users contribute.";

// The "Class distribution per match" card's content; the scope switch may set `server_scope`.
// `no_server_data` is the server-wide chip's hover text while it is disabled: why there is none.
void class_distribution_panel(std::string_view title, bool& server_scope, bool server_data,
                              const ServerWideAnswer* server_wide,
                              const std::vector<ClassDistribution>* rows,
                              std::string_view no_server_data = kNoServerWideData);
void class_distribution_header(bool& server_scope, bool server_data,
                               const ServerWideAnswer* server_wide,
                               std::string_view no_server_data = kNoServerWideData);
void scope_switch(bool& server_scope, bool server_data, const ServerWideAnswer* server_wide,
                  std::string_view no_server_data = kNoServerWideData);
// True for a primary click on an enabled chip; a disabled one shows `disabled_hover`.
bool toggle_chip(std::string_view text, bool selected, bool enabled,
                 std::string_view disabled_hover = kNoServerWideData);
// The server-wide chip's hover text while it is disabled: why the stored answer did not decode,
// else that there is no data yet.
std::string no_server_data_text(const AnswerSlot<ServerWideAnswer>& server_wide);

// Whether an answer takes over its view: loading, or failed with this text (empty: it did not).
struct AnswerGate {
    bool loading = false;
    std::string error;
};
// The gate of the stored analysis: its loading flag, its error, or why it did not decode.
AnswerGate matchmaking_gate(const AnswerSlot<MatchmakingAnswer>& analysis);

// The Matchmaking tab's body, drawn at the cursor from the decoded answers; the caller draws the
// loading row or the error card of matchmaking_gate instead while it holds one.
void show_matchmaking_view(const ClanData& clan, Navigation& nav, bool demo,
                           WindowRequests& window);

}  // namespace tidebell::ui
