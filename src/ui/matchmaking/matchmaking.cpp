/*
 * Turns the matchmaking answers into plain display values first and draws them second.
 * plan_matchmaking_view picks the notice, the figures and the rows to show, from the player's own
 * analysis or the server-wide answer, and show_matchmaking_view hands that plan to the panels. The
 * functions that compute texts, bars, segments and colours make no drawing calls, so they can be
 * checked without a window. The chosen scope lives in the navigation state: the chips change it
 * while drawing, and the plan picks it up in the next frame.
 */
#include "ui/matchmaking/matchmaking.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/unicode_case.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

namespace {

// The dark line of the view: the toggle chips' outline and the bars' empty track.
constexpr Colour kDarkTrack = rgb(0x1b2532);
// The highest point of a chart gets the peak colour; the other points get the green below, dimmed
// further in win_rate_chart_rows.
constexpr Colour kChartPeak = rgb(0x7cf8c5);
constexpr Colour kChartGreen = rgb(0x489072);

// Style of the explanatory notes under the panels; the next one is for the texts shown in place of
// missing data.
constexpr TextStyle kNoteStyle{FontFamily::Proportional, 11.0f, palette::kMutedText};
constexpr TextStyle kEmptyStyle{FontFamily::Proportional, 13.0f, palette::kMutedText};

// Part of the frequency cell that the bar leaves free for the percentage.
constexpr float kFrequencyTextReserve = 64.0f;
// Serves as the row's minimum height and as the measure for centring the chip and the bar in it.
constexpr float kClassRowHeight = 28.0f;
constexpr float kDistributionRowHeight = 30.0f;
// The class chip is 42 points wide, so the bar starts 12 points after it. distribution_bar_width
// has this start included in its own constant.
constexpr float kDistributionBarStart = 54.0f;
// Shared by the chip and by the row that places it; the caption beside the chips is centred
// against it too.
constexpr float kScopeChipHeight = 28.0f;

// Section captions show in capitals whatever case their text has.
RichText upper_caption(std::string_view title) {
    return caption_text(unicode_upper(title));
}

// The common head of a panel: the caption and its rule, then 8 points.
void panel_caption(std::string_view title) {
    // An empty title leaves out the rule and the space as well. The class distribution panel is
    // called that way, because its own header draws the caption.
    if (title.empty()) return;
    label(upper_caption(title));
    accent_rule();
    vertical_space(8.0f);
}

// The highlight line across the top of a panel's area.
void panel_highlight() {
    // Paints at the cursor without moving it, so it has to be called before the panel's first
    // item. In an area 300 wide the line runs from 13 to 287, one point below the top.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    paint_card_top_line(Painter::window(),
                        Rect::from_size(top_left, ImVec2(ImGui::GetContentRegionAvail().x, 1.0f)));
}

// The points of a row list: each row's label and win rate.
template <class Row>
std::vector<WinRatePoint> points_of(std::span<const Row> rows) {
    // Keeps the order and number of the rows; one without a win rate stays in the list with the
    // rate missing.
    std::vector<WinRatePoint> points;
    points.reserve(rows.size());
    for (const Row& row : rows)
        points.push_back({row.label, row.winRate});
    return points;
}

}  // namespace

// ---- View decisions ----

std::optional<std::string_view> matchmaking_notice(const MatchmakingAnalysis& analysis, bool demo) {
    // The notice concerns sample data shown in normal use; in demo mode it is left out.
    if (demo || !analysis.mock) return std::nullopt;
    return kSampleDataNotice;
}

std::vector<WinRatePoint> win_rate_points(std::span<const TimeOfDayBucket> rows) {
    return points_of(rows);
}
std::vector<WinRatePoint> win_rate_points(std::span<const PopulationBucket> rows) {
    return points_of(rows);
}
std::vector<WinRatePoint> win_rate_points(std::span<const SkillGroup> rows) {
    return points_of(rows);
}

// Rows without a rate or a label cannot win. Returns nothing when no row qualifies, and the card
// is then left out.
std::optional<std::string> best_window_text(std::span<const WinRatePoint> time_rows) {
    const WinRatePoint* best = nullptr;
    for (const WinRatePoint& bucket : time_rows) {
        if (!bucket.win_rate || bucket.label.empty()) continue;
        // Of equal rates the later row wins, because of the >=.
        if (best == nullptr || *bucket.win_rate >= *best->win_rate) best = &bucket;
    }
    if (best == nullptr) return std::nullopt;
    return fmt::format("{} · {:.0f}%", best->label, *best->win_rate);
}

// Gives one to three cards. The overall win rate comes first and is present even without an
// analysis, showing the placeholder; the others appear only when their value is known.
std::vector<StatCard> headline_figures(const MatchmakingAnalysis* analysis, bool battles_known) {
    std::vector<StatCard> figures;
    const std::optional<double> overall = analysis ? analysis->baseWinRate : std::nullopt;
    if (overall)
        figures.push_back(
            {"Overall WR", fmt::format("{:.1f}%", *overall), wr_scale_colour(*overall)});
    else
        figures.push_back({"Overall WR", std::string(kMissingValue), palette::kBrightText});
    if (analysis == nullptr) return figures;
    // The battle count is left out when it is not known, so the card does not show a number that
    // means nothing.
    if (battles_known)
        figures.push_back({"Battles analysed",
                           format_compact_opt(static_cast<double>(analysis->totalBattles)),
                           palette::kBrightText});
    if (std::optional<std::string> best = best_window_text(win_rate_points(analysis->timeOfDay)))
        figures.push_back({"Best window", std::move(*best), palette::kBrightText});
    return figures;
}

double largest_frequency(std::span<const OpponentClassBucket> class_rows) {
    // Starts at 1 so that the result can serve as a divisor and tiny shares are not blown up: if
    // the largest frequency is 0.4%, its bar fills 40% of the track, not all of it.
    double largest = 1.0;
    for (const OpponentClassBucket& row : class_rows)
        if (row.frequencyPct) largest = std::max(largest, *row.frequencyPct);
    return largest;
}

// Makes the view's decisions in one place, without drawing. The plan holds pointers into both
// answers, so it must not outlive them. Either answer may be null, and the plan then has the parts
// that can still be shown.
MatchmakingPlan plan_matchmaking_view(const MatchmakingAnswer* analysis,
                                      const ServerWideAnswer* server_wide, bool server_scope_chosen,
                                      bool demo) {
    MatchmakingPlan plan;
    // An answer may arrive without an analysis in it; both cases become null here, so the code
    // below has one test to make.
    const MatchmakingAnalysis* own =
        analysis != nullptr && analysis->analysis ? &*analysis->analysis : nullptr;
    if (own != nullptr) plan.notice = matchmaking_notice(*own, demo);
    // The null test must come first, since it keeps `analysis` from being read when there is no
    // answer.
    plan.figures = headline_figures(own, own != nullptr && analysis->battles_known);
    if (own != nullptr) {
        plan.overall = own->baseWinRate;
        plan.time_rows = win_rate_points(own->timeOfDay);
        plan.population_rows = win_rate_points(own->serverPopulation);
        // The pointer stays null for an empty list, which makes the view skip the whole panel.
        if (!own->opponentShipClasses.empty()) {
            plan.opponent_rows = &own->opponentShipClasses;
            plan.largest_frequency = largest_frequency(own->opponentShipClasses);
        }
    }

    // The class distribution alone decides whether server-wide data counts as present; skill rows
    // without it do not.
    plan.server_data = server_wide != nullptr && !server_wide->class_distribution.empty();
    // The choice is kept in the navigation state even while the data is missing, so it is checked
    // against the data here and the player's own rows stand in until then.
    plan.server_scope = server_scope_chosen && plan.server_data;
    // Both lists come from the same scope, so the two panels do not mix the player's rows with
    // server-wide ones. The player's lists belong to the answer itself and can be shown without an
    // analysis.
    const std::vector<ClassDistribution>* class_rows = nullptr;
    const std::vector<SkillGroup>* skill_rows = nullptr;
    if (plan.server_scope) {
        class_rows = &server_wide->class_distribution;
        skill_rows = &server_wide->skill_variance;
    } else if (analysis != nullptr) {
        class_rows = &analysis->class_distribution;
        skill_rows = &analysis->skill_variance;
    }
    if (class_rows != nullptr && !class_rows->empty()) plan.class_rows = class_rows;
    // Also shown when the player's own list is empty but server-wide data exists; otherwise the
    // switch that leads to that data would be out of reach.
    plan.show_class_distribution = plan.class_rows != nullptr || plan.server_data;
    // One row with a win rate is enough for the chart. With none the list stays empty and the view
    // leaves the panel out.
    if (skill_rows != nullptr &&
        std::any_of(skill_rows->begin(), skill_rows->end(),
                    [](const SkillGroup& row) { return row.winRate.has_value(); }))
        plan.skill_rows = win_rate_points(*skill_rows);
    return plan;
}

// ---- Win-rate charts ----

std::vector<ChartBar> win_rate_chart_rows(std::span<const WinRatePoint> rows) {
    // Needs two passes, because the colour of a bar depends on the maximum of the whole list. The
    // result is empty when no row has a win rate, which win_rate_chart takes as the sign to show
    // its text instead.
    std::vector<ChartBar> bars;
    std::optional<double> maximum;
    for (const WinRatePoint& row : rows) {
        if (row.win_rate) maximum = maximum ? std::max(*maximum, *row.win_rate) : *row.win_rate;
    }
    if (!maximum) return bars;
    const Colour dimmed = kChartGreen * (199.0f / 255.0f);
    bars.reserve(rows.size());
    for (const WinRatePoint& row : rows) {
        // A row without a rate keeps its place on the axis as 0 instead of shifting the ones after
        // it.
        const double value = row.win_rate.value_or(0.0);
        // An exact comparison works here, because the maximum is a copy of one of these values.
        // Equal highest rows all get the peak colour.
        bars.push_back({std::string(row.label), value, value == *maximum ? kChartPeak : dimmed});
    }
    return bars;
}

std::optional<ChartReference> overall_marker(std::optional<double> overall) {
    if (!overall) return std::nullopt;
    // The line sits at the exact value and just its text is rounded: 51.26 is labelled "overall
    // 51.3%".
    return ChartReference{*overall, fmt::format("overall {:.1f}%", *overall)};
}

std::optional<ChartReference> skill_chart_marker(std::optional<double> overall, bool server_scope,
                                                 bool server_data) {
    // The overall rate is the player's own, so it is no reference for server-wide rows. While
    // server-wide data is missing the chart shows the player's rows, and the marker stays.
    if (server_scope && server_data) return std::nullopt;
    return overall_marker(overall);
}

// ---- Class frequency table ----

ClassFrequencyRow class_frequency_row(const OpponentClassBucket& row) {
    // Missing values are treated in two ways: an unknown frequency counts as 0 and reads "0.0%",
    // while an unknown win rate shows the placeholder in the muted colour, so that it is not taken
    // for a rate of 0.
    ClassFrequencyRow out;
    out.code = row.shipClass;
    out.colour = class_color(out.code);
    out.frequency = row.frequencyPct.value_or(0.0);
    out.frequency_text = fmt::format("{:.1f}%", out.frequency);
    out.faced = format_compact_opt(static_cast<double>(row.battles));
    if (const std::optional<double> rate = row.winRate) {
        out.win_rate = fmt::format("{:.1f}%", *rate);
        out.win_rate_colour = wr_scale_colour(*rate);
    } else {
        out.win_rate = std::string(kMissingValue);
        out.win_rate_colour = palette::kMutedText;
    }
    return out;
}

// Scales against the largest frequency and not against 100%, so the most common class fills the
// track. A cell of 264 has a track of 200; a frequency of 30 with a largest of 40 fills 150 of it.
FrequencyBar frequency_bar(float cell_width, double frequency, double largest) {
    FrequencyBar bar;
    const float track = std::max(cell_width - kFrequencyTextReserve, 0.0f);
    // A cell of 72 points or less gets no bar at all, only its text.
    if (track <= 8.0f) return bar;
    bar.track = track;
    // Guards against a largest value of 0 and keeps the fill inside the track when a frequency
    // exceeds the given maximum.
    const double share = largest > 0.0 ? std::clamp(frequency / largest, 0.0, 1.0) : 0.0;
    const float fill = track * static_cast<float>(share);
    // A fill narrower than one point is left out.
    if (fill >= 1.0f) bar.fill = fill;
    return bar;
}

Colour frequency_fill(Colour class_colour) {
    return class_colour * 0.75f;
}

// ---- Class distribution ----

std::vector<DistributionSegment> distribution_segments(std::span<const ClassCountBucket> buckets,
                                                       std::string_view class_code,
                                                       float bar_width) {
    // One segment per bucket, in the same order, even when it is too narrow to draw; the drawing
    // code skips those and can use the index as a stable id.
    std::vector<DistributionSegment> segments;
    if (buckets.empty()) return segments;
    double total = 0.0;
    for (const ClassCountBucket& bucket : buckets)
        total += bucket.pct.value_or(0.0);
    // The percentages are scaled by their sum, so rounding in the data neither leaves a hole nor
    // overruns the bar. A sum of 1 or less is replaced by 1, which avoids dividing by zero and
    // keeps tiny sums from filling the bar.
    if (!(total > 1.0)) total = 1.0;

    segments.reserve(buckets.size());
    float x = 0.0f;
    for (const ClassCountBucket& bucket : buckets) {
        const std::int64_t n = bucket.n;
        const double pct = bucket.pct.value_or(0.0);
        const std::optional<double> rate = bucket.winRate;
        // With percentages 30, 50 and 20 and a bar of 400, the shares are 120, 200 and 80.
        const float share = static_cast<float>(pct / total) * bar_width;
        DistributionSegment segment;
        segment.x = x;
        // The 2 points taken off form the gap to the next segment, as x advances by the full
        // share. A very small share gives a negative width, so test the width before drawing.
        segment.width = share - 2.0f;
        segment.tier = rate ? wr_scale_colour(*rate) : palette::kMutedText;
        // The label shrinks with the room: count and percentage from 60 points, the count alone
        // from 24, nothing below that. The hover text carries the full details at any width.
        if (segment.width >= 60.0f)
            segment.label = fmt::format("{}×   {:.0f}%", n, pct);
        else if (segment.width >= 24.0f)
            segment.label = fmt::format("{}×", n);
        segment.hover =
            rate ? fmt::format("{} {} per match · {:.0f}% of matches · {:.0f}% win rate", n,
                               class_code, pct, *rate)
                 : fmt::format("{} {} per match · {:.0f}% of matches", n, class_code, pct);
        segments.push_back(std::move(segment));
        x += share;
    }
    return segments;
}

// The 122 points are the 54 before the bar and 68 after it, where the average is written. A row of
// 500 gets a bar of 378, from 54 to 432. The minimum of 40 keeps the bar visible in a very narrow
// row.
float distribution_bar_width(float row_width) {
    return std::max(row_width - 122.0f, 40.0f);
}

std::string server_chip_text(const ServerWideAnswer* server_wide) {
    // A missing answer counts as 0, and the chip then shows its name without a number.
    const std::int64_t count = server_wide != nullptr ? server_wide->sample_count : 0;
    if (count <= 0) return "Server-wide";
    std::string text;
    // Checked from the largest down. 9,999 is written in full, 10,000 is the first count in
    // thousands (K) and 1,000,000 the first in millions (M).
    if (count > 999'999)
        text = format_trimmed(static_cast<double>(count) / 1'000'000.0, 'M', 2);
    else if (count > 9'999)
        text = format_trimmed(static_cast<double>(count) / 1'000.0, 'K', 1);
    else
        text = format_thousands(count);
    return "Server-wide · " + text;
}

// The order of the tests is the priority: selected beats disabled, and disabled beats hovered. A
// disabled chip therefore does not light up under the pointer, although it still senses it for its
// hover text.
ToggleChipLook toggle_chip_look(bool selected, bool enabled, bool hovered) {
    constexpr Colour kAccent = palette::kAccent;
    if (selected) return {kAccent, kAccent, 1.0f, palette::kTextOnAccent};
    if (!enabled) return {rgb(0x1e2a3a) * 0.45f, kDarkTrack * 0.6f, 1.0f, palette::kMutedText};
    if (hovered) return {kAccent * 0.2f, kAccent, 1.5f, palette::kBrightText};
    return {rgb(0x1e2a3a), kDarkTrack, 1.0f, palette::kBrightText};
}

// ---- Drawing: win-rate charts ----

namespace {

// The chart of a win-rate list with the given overall line, or the empty text.
void win_rate_chart(std::span<const WinRatePoint> rows, float chart_height,
                    const std::optional<ChartReference>& marker, WindowRequests& window) {
    const std::vector<ChartBar> bars = win_rate_chart_rows(rows);
    // The space around the text keeps the panel from collapsing to a single tight line.
    if (bars.empty()) {
        vertical_space(10.0f);
        label("Not enough decided battles yet.", kEmptyStyle);
        vertical_space(10.0f);
        return;
    }
    // Limits the chart to 950 points on wide windows; in narrower ones it takes what is there.
    within_width(std::min(ImGui::GetContentRegionAvail().x, 950.0f),
                 [&] { paint_line_chart(bars, chart_height, marker, window); });
}

}  // namespace

void win_rate_bars(std::span<const WinRatePoint> rows, float chart_height,
                   std::optional<double> overall, WindowRequests& window) {
    win_rate_chart(rows, chart_height, overall_marker(overall), window);
}

void time_of_day_panel(std::string_view title, std::span<const WinRatePoint> rows,
                       std::optional<double> overall, WindowRequests& window) {
    panel_caption(title);
    win_rate_bars(rows, 90.0f, overall, window);
    vertical_space(6.0f);
    // A width of 0 makes the note wrap at the full available width.
    wrapped_label("Night 0-6 · Morning 6-12 · Afternoon 12-18 · Evening 18-24 (your local time)",
                  kNoteStyle, 0.0f);
}

void population_panel(std::string_view title, std::span<const WinRatePoint> rows,
                      std::optional<double> overall, WindowRequests& window) {
    panel_caption(title);
    win_rate_bars(rows, 90.0f, overall, window);
}

void team_balance_panel(std::string_view title, bool server_scope, bool server_data,
                        std::optional<double> overall, std::span<const WinRatePoint> rows,
                        WindowRequests& window) {
    panel_caption(title);
    // Calls the chart directly and not through win_rate_bars, because the overall line depends on
    // the scope here.
    win_rate_chart(rows, 150.0f, skill_chart_marker(overall, server_scope, server_data), window);
    vertical_space(6.0f);
    wrapped_label(
        "How even a team is by PR spread — Even = everyone similar, Polarised = some great + some "
        "weak. Balanced teams should win more. The toggle above switches between your matches and "
        "server-wide.",
        kNoteStyle, 0.0f);
}

// ---- Drawing: class frequency table ----

void class_frequency_header() {
    // A plain row, so that the stripes start under the first body row.
    ImGui::TableNextRow(0, 16.0f);
    // The cells follow the order of the columns set up in class_frequency_panel, and
    // class_frequency_table fills the same order; change the three together.
    ImGui::TableNextColumn();
    table_header_cell("CLASS", false);
    ImGui::TableNextColumn();
    table_header_with_tooltip(
        "FREQUENCY",
        "Share of all enemy ships you faced that were this class (this class / every enemy ship).");
    ImGui::TableNextColumn();
    table_header_with_tooltip("FACED",
                              "How many enemy ships of this class you faced across the analysed "
                              "battles — a ship count, not a battle count.");
    ImGui::TableNextColumn();
    table_header_with_tooltip(
        "WIN RATE",
        "YOUR win rate in battles that included this enemy class — not the enemy ships' win rate.");
}

// Must run inside the table begun by class_frequency_panel. `largest` has to be the maximum over
// the same rows, or the bars lose their common scale.
void class_frequency_table(std::span<const OpponentClassBucket> rows, double largest) {
    int index = 0;
    for (const OpponentClassBucket& element : rows) {
        const ClassFrequencyRow row = class_frequency_row(element);
        // The position serves as the id, so two rows with the same class code do not share one.
        ImGui::PushID(index++);
        ImGui::TableNextRow(0, kClassRowHeight);

        ImGui::TableNextColumn();
        const float chip_height = tinted_chip_size(row.code).y;
        // Centres the chip in the row; one taller than the row stays at the top.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() +
                             std::max(0.0f, (kClassRowHeight - chip_height) * 0.5f));
        tinted_chip(row.code, row.colour);

        ImGui::TableNextColumn();
        // Taken before the cell's text is laid out, as the bar is painted at absolute positions
        // and does not move the cursor. The text then starts in the cell as if there were no bar.
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        const FrequencyBar bar =
            frequency_bar(ImGui::GetContentRegionAvail().x, row.frequency, largest);
        if (bar.track > 0.0f) {
            const Painter painter = Painter::window();
            const float cy = cell.y + kClassRowHeight * 0.5f;
            // The track is 7 points high around the row's middle. The fill starts at the same left
            // edge and is painted over it.
            painter.rect_filled(
                Rect{ImVec2(cell.x, cy - 3.5f), ImVec2(cell.x + bar.track, cy + 3.5f)}, kDarkTrack,
                3.0f);
            if (bar.fill > 0.0f)
                painter.rect_filled(
                    Rect{ImVec2(cell.x, cy - 3.5f), ImVec2(cell.x + bar.fill, cy + 3.5f)},
                    frequency_fill(row.colour), 3.0f);
        }
        table_cell_text(row.frequency_text, palette::kBrightText);

        ImGui::TableNextColumn();
        table_cell_text(row.faced, palette::kBrightText);
        ImGui::TableNextColumn();
        table_cell_text(row.win_rate, row.win_rate_colour);
        ImGui::PopID();
    }
}

void class_frequency_panel(std::string_view title, std::span<const OpponentClassBucket> rows,
                           double largest) {
    panel_highlight();
    panel_caption(title);
    // The three fixed columns take 256 points and the frequency column stretches over the rest, so
    // the bars are what grows with the window. The end call belongs inside the branch, since a
    // table that did not begin must not be ended.
    if (ImGui::BeginTable("opponent_classes", 4, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(
            "CLASS", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 70.0f);
        ImGui::TableSetupColumn("FREQUENCY", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn(
            "FACED", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 90.0f);
        ImGui::TableSetupColumn(
            "WIN RATE", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 96.0f);
        class_frequency_header();
        class_frequency_table(rows, largest);
        ImGui::EndTable();
    }
    vertical_space(6.0f);
    wrapped_label(
        "Faced = enemy ships of that class you saw. Win rate = your win rate in battles "
        "that included this class (not the enemy ships' win rate).",
        kNoteStyle, 0.0f);
}

// ---- Drawing: class distribution ----

bool toggle_chip(std::string_view text, bool selected, bool enabled,
                 std::string_view disabled_hover) {
    const TextStyle text_style{FontFamily::Semibold, 12.0f, palette::kBrightText};
    const ImVec2 text_box = text_size(text, text_style);
    // 13 points of padding on either side of the text. scope_switch computes the same width to
    // place the chip, so the padding and the text style must agree in both.
    const ImVec2 size(text_box.x + 26.0f, kScopeChipHeight);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    // Reserves the space, which interact() does not do itself.
    ImGui::ItemSize(size);
    // The text doubles as the widget's id, so two chips in the same id scope need different texts.
    const Response response = interact(rect, text, enabled);
    // The look depends on this frame's hover state, so the pointer is sensed before anything is
    // painted.
    const ToggleChipLook look = toggle_chip_look(selected, enabled, response.hovered);
    const Painter painter = Painter::window();
    painter.rect_filled(rect, look.fill, 7.0f);
    painter.rect_stroke(rect, look.border, look.border_width, 7.0f);
    TextStyle shown = text_style;
    shown.colour = look.text;
    painter.text(rect.centre(), text, shown, ImVec2(0.5f, 0.5f));
    // An enabled chip has no hover text; a disabled one uses it to tell why it cannot be chosen.
    if (!enabled) hover_text(response, disabled_hover);
    return enabled && response.clicked;
}

// Draws from the right, so the server-wide chip comes first in the code and last on the screen. A
// click changes `server_scope` at once, and the second chip, drawn after it, already shows the new
// state.
void scope_switch(bool& server_scope, bool server_data, const ServerWideAnswer* server_wide,
                  std::string_view no_server_data) {
    const TextStyle chip_text{FontFamily::Semibold, 12.0f, palette::kBrightText};
    RowFromRight row(6.0f);
    const std::string server_text = server_chip_text(server_wide);
    row.place(ImVec2(text_size(server_text, chip_text).x + 26.0f, kScopeChipHeight));
    if (toggle_chip(server_text, server_scope, server_data, no_server_data)) server_scope = true;
    const std::string_view own_text = "Your matches";
    row.place(ImVec2(text_size(own_text, chip_text).x + 26.0f, kScopeChipHeight));
    // This chip stays enabled whatever data exists, so there is a way back from the server-wide
    // scope.
    if (toggle_chip(own_text, !server_scope, true)) server_scope = false;
    row.finish();
}

void class_distribution_header(bool& server_scope, bool server_data,
                               const ServerWideAnswer* server_wide,
                               std::string_view no_server_data) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const RichText caption = upper_caption("Class distribution per match");
    const ImVec2 caption_box = text_size(caption.text, caption.style);
    // Moves the caption down to the middle of the chips beside it.
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, start.y + std::max(0.0f, (kScopeChipHeight - caption_box.y) * 0.5f)));
    label(caption);
    // Back to the start, so that the switch lands on the caption's line. Finishing its row then
    // leaves the cursor below both.
    ImGui::SetCursorScreenPos(start);
    scope_switch(server_scope, server_data, server_wide, no_server_data);
}

std::string no_server_data_text(const AnswerSlot<ServerWideAnswer>& server_wide) {
    // No error means that the server has nothing to show or has not answered yet, which gets the
    // general text; a failure is named with its reason.
    if (server_wide.error.empty()) return std::string(kNoServerWideData);
    return "Couldn't load the server-wide figures: " + short_reason(server_wide.error);
}

namespace {

void class_distribution_row(const ClassDistribution& item) {
    const std::string& code = item.shipClass;
    const Colour colour = class_color(code);
    const double average = item.avg.value_or(0.0);
    const std::vector<ClassCountBucket>& buckets = item.buckets;

    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // Reserves the whole row as one item first; what follows is painted at absolute positions
    // inside it and does not affect the layout.
    ImGui::Dummy(ImVec2(width, kDistributionRowHeight));
    const float x0 = pos.x;
    const float x1 = pos.x + width;
    const float cy = pos.y + kDistributionRowHeight * 0.5f;
    const Painter painter = Painter::window();

    // 42 by 22 points, centred on the row's middle line.
    const Rect chip{ImVec2(x0, cy - 11.0f), ImVec2(x0 + 42.0f, cy + 11.0f)};
    painter.rect_filled(chip, colour * 0.22f, 5.0f);
    painter.rect_stroke(chip, colour * 0.8f, 1.0f, 5.0f);
    painter.text(chip.centre(), code, TextStyle{FontFamily::Semibold, 11.5f, colour},
                 ImVec2(0.5f, 0.5f));
    painter.text(ImVec2(x1 - 28.0f, cy), fmt::format("avg {:.1f}", average),
                 TextStyle{FontFamily::Semibold, 11.5f, palette::kMutedText}, ImVec2(0.5f, 0.5f));

    const float bar_start = x0 + kDistributionBarStart;
    const std::vector<DistributionSegment> segments =
        distribution_segments(buckets, code, distribution_bar_width(x1 - x0));
    const TextStyle segment_text{FontFamily::Semibold, 11.0f, palette::kBrightText};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const DistributionSegment& segment = segments[i];
        // Skips segments too narrow to see, including those with a negative width.
        if (segment.width < 1.0f) continue;
        const Rect rect{ImVec2(bar_start + segment.x, cy - 12.0f),
                        ImVec2(bar_start + segment.x + segment.width, cy + 12.0f)};
        painter.rect_filled(rect, segment.tier * 0.3f, 5.0f);
        painter.rect_stroke(rect, segment.tier * 0.9f, 1.0f, 5.0f);
        if (!segment.label.empty())
            painter.text(rect.centre(), segment.label, segment_text, ImVec2(0.5f, 0.5f));
        // Senses the pointer without being clickable, so the hand cursor does not appear. The id
        // is the class code with the segment's index, which stays the same when a narrower
        // neighbour is skipped.
        hover_text(interact(rect, fmt::format("{} segment {}", code, i), false), segment.hover);
    }
    vertical_space(7.0f);
}

}  // namespace

// `rows` was chosen by the plan for the scope in force at the start of the frame, while the switch
// drawn here may change `server_scope` for the next one.
void class_distribution_panel(std::string_view title, bool& server_scope, bool server_data,
                              const ServerWideAnswer* server_wide,
                              const std::vector<ClassDistribution>* rows,
                              std::string_view no_server_data) {
    panel_highlight();
    panel_caption(title);
    class_distribution_header(server_scope, server_data, server_wide, no_server_data);
    vertical_space(10.0f);
    // The header is already drawn at this point, so the scope can still be switched when this one
    // has no rows. The colour note is left out, as there is nothing for it to explain.
    if (rows == nullptr || rows->empty()) {
        label("No class data for this scope yet.", kEmptyStyle);
        return;
    }
    for (const ClassDistribution& item : *rows)
        class_distribution_row(item);
    wrapped_label(
        "Both teams · segment width = how often a match has that many of the class · "
        "colour = your win rate at that load.",
        kNoteStyle, 0.0f);
}

// ---- Drawing: the view ----

AnswerGate matchmaking_gate(const AnswerSlot<MatchmakingAnswer>& analysis) {
    // Without a record there is nothing loading to report, just the reason of a failed request or
    // an empty text. Once a record exists its own state counts, and an error of the slot is not
    // looked at.
    if (!analysis.record)
        return {false, analysis.error.empty()
                           ? std::string()
                           : "Couldn't load the analysis: " + short_reason(analysis.error)};
    return {analysis.record->loading, analysis.record->error};
}

void show_matchmaking_view(const ClanData& clan, Navigation& nav, bool demo,
                           WindowRequests& window) {
    // Both are null until a record has arrived, and the plan copes with either. They point into
    // `clan`, which has to stay unchanged while the view is drawn.
    const MatchmakingAnswer* analysis =
        clan.matchmaking.record ? &*clan.matchmaking.record : nullptr;
    const ServerWideAnswer* server_wide = clan.mm_global.record ? &*clan.mm_global.record : nullptr;
    // Made once before the first item is drawn, so one set of rows serves the whole frame even
    // when a chip is clicked halfway through it.
    const MatchmakingPlan plan =
        plan_matchmaking_view(analysis, server_wide, nav.mm_server_wide, demo);

    if (plan.notice) notice_banner(*plan.notice);
    stat_card_row(plan.figures);

    vertical_space(20.0f);
    // Shown even without rows, with its text about too few battles; the optional panels below
    // vanish together with the space before them.
    section_card([&] {
        time_of_day_panel("Win rate by time of day", plan.time_rows, plan.overall, window);
    });
    if (!plan.population_rows.empty()) {
        vertical_space(12.0f);
        section_card([&] {
            population_panel("Win rate by server population", plan.population_rows, plan.overall,
                             window);
        });
    }
    vertical_space(20.0f);
    if (plan.opponent_rows != nullptr)
        section_card([&] {
            class_frequency_panel("Opponent ship classes", *plan.opponent_rows,
                                  plan.largest_frequency);
        });
    if (plan.show_class_distribution) {
        vertical_space(20.0f);
        section_card([&] {
            // The navigation state goes in by reference, so a click on a chip is stored there and
            // survives the frame.
            class_distribution_panel("", nav.mm_server_wide, plan.server_data, server_wide,
                                     plan.class_rows, no_server_data_text(clan.mm_global));
        });
    }
    if (!plan.skill_rows.empty()) {
        vertical_space(20.0f);
        section_card([&] {
            team_balance_panel("Win rate by team skill spread", nav.mm_server_wide,
                               plan.server_data, plan.overall, plan.skill_rows, window);
        });
    }
}

}  // namespace tidebell::ui
