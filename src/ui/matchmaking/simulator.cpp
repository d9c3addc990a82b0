/*
 * Turns a decoded simulation and three slider values into a page that is laid out anew on each
 * call. The slider and page decisions work out numbers, texts and colours and draw nothing; the
 * drawing functions below them measure, place and paint the results. show_whatif_view runs the
 * sequence: notice, seeding, baseline card, then whatif_projection, which takes slider input
 * before it computes the outcome, and last the insight or a hint. What lasts between calls sits in
 * the WhatIfState passed in, whose slider values are written by seeding and by dragging. Hit rate,
 * survival and spotting share are fractions (0.31), while win rate is already in percent.
 */
#include "ui/matchmaking/simulator.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "core/unicode_case.hpp"
#include "ui/format.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kGroove = rgb(0x1e2a3a);
constexpr Colour kGrooveEdge = rgb(0x1b2532);
constexpr Colour kFillStart = rgb(0xb82a39);
constexpr Colour kBubbleFill = rgb(0x28374a);

constexpr float kTrackMinWidth = 80.0f;
constexpr float kTrackHeight = 28.0f;
// Both projection panels use this least height, so the two cards side by side do not fall below
// the same size.
constexpr float kPanelMinHeight = 232.0f;

constexpr std::string_view kSimulatorSampleNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";
constexpr std::string_view kEstimatedNotice =
    "Estimated baseline — sign in with Wargaming for your real win-rate and stats.";
constexpr std::string_view kSliderHint =
    "Adjust the sliders to explore how small stat changes could affect your performance.";

// Expects a number already in percent: 52.34 gives "52.3%". A caller that holds a fraction
// multiplies by 100 first, as baseline_input_cards does.
std::string percent_or_dash(std::optional<double> value) {
    return value ? fmt::format("{:.1f}%", *value) : std::string(kMissingValue);
}

// A card body's opening: the full available width, the title in capitals, its rule, 8 points.
void card_title(std::string_view title) {
    // An item with full width and no height widens the content bounds, so the card's body measures
    // as wide as the space even if the title is short.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(unicode_upper(title));
}

// One of the three sliders of the adjust panel.
struct SliderRow {
    const char* label;
    // Pointers to members let one row name both the live value in WhatIfState and its counterpart
    // in WhatifBaseline, so a single loop can serve each slider.
    double WhatIfState::*value;
    std::optional<double> WhatifBaseline::*baseline;
    // The range is in fractions, like the value: 0.15 is drawn as 15%.
    double min;
    double max;
    const char* caption;
    const char* help;
};

// Drawing, seeding and the moved check all loop over this table, so a new row takes part in all
// three. Labels must differ, because labeled_slider uses them as the ImGui ID scope. The ranges
// limit pointer input only: a baseline hit rate of 0.60 is seeded as it is, reads "60%", and its
// thumb rests at the right end of the 0.15 to 0.55 range.
constexpr SliderRow kSliders[] = {
    {"Hit rate", &WhatIfState::whatif_hit_rate, &WhatifBaseline::hit_rate, 0.15, 0.55,
     "Drives win rate & damage  ·  ≈ +0.35 pp win rate per +1 pp",
     "The share of your fired shells that hit. Better aim → more damage, more kills, and more "
     "wins — so raising it lifts both your win rate and your average damage."},
    {"Survival rate", &WhatIfState::whatif_survival_rate, &WhatifBaseline::survival_rate, 0.2, 0.8,
     "Drives win rate & damage  ·  ≈ +0.18 pp win rate per +1 pp",
     "How often you're still alive at the end of the battle. Surviving longer means you keep "
     "dealing damage and trade better — dead ships can't carry. Lifts win rate and damage."},
    {"Spotting share", &WhatIfState::whatif_spotting_share, &WhatifBaseline::spotting_share, 0.0,
     0.4, "Drives damage & PR  ·  not win rate directly",
     "The share of your total damage that is 'spotting damage' — damage your allies deal to "
     "ships that YOU spotted. It measures how much you scout for the team. It boosts your damage "
     "output and PR, but in this estimate it doesn't move win rate directly."},
};

// A slider without a baseline does not count here, even after a drag, because slider_moved has
// nothing to compare it with.
bool any_slider_moved(const WhatIfState& whatif, const WhatifBaseline& baseline) {
    return std::any_of(std::begin(kSliders), std::end(kSliders), [&](const SliderRow& row) {
        return slider_moved(whatif.*row.value, baseline.*row.baseline);
    });
}

}  // namespace

// ---- Slider decisions ----

SliderGeometry slider_geometry(const Rect& track) {
    // The 9 point inset equals the radius of the thumb's outer halo, so the halo stays inside the
    // track at either end. A track from x = 100 to 300 gets a groove from 109 to 291.
    const float left = track.left() + 9.0f;
    const float right = track.right() - 9.0f;
    // The length is held to at least 1 because slider_value_at divides by it, and a track of 18
    // points or less would otherwise give zero or a negative number. With the centre at 18, the
    // baseline tick, which ends 10 points lower, just reaches the bottom of a 28 point track.
    return SliderGeometry{left, right, std::max(right - left, 1.0f), track.top() + 18.0f};
}

double slider_fraction(double v, double min, double max) {
    // Written as a negation so that a NaN bound is turned away too, not only an empty or reversed
    // range.
    if (!(min < max)) return 0.0;
    const double f = (v - min) / (max - min);
    // std::clamp passes NaN through, so it is replaced first; otherwise it would reach the thumb's
    // coordinates. In the range 0.15 to 0.55, the value 0.35 gives 0.5.
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

std::optional<double> slider_value_at(float pointer_x, const Rect& track, double min, double max) {
    if (!(min < max)) return std::nullopt;
    const SliderGeometry g = slider_geometry(track);
    // The inverse of slider_fraction along the same groove. On a track from 100 to 300, a pointer
    // at 200 gives (200 - 109) / 182 = 0.5, which is 0.35 in the range 0.15 to 0.55. The clamp
    // lets a drag run past either end and rest at the bound.
    const double f = std::clamp(static_cast<double>(pointer_x - g.left) / g.length, 0.0, 1.0);
    return min + (max - min) * f;
}

// Rounds the text only: a value of 0.314 reads "31%" and stays 0.314 for the projection.
std::string whole_percent_text(double fraction) {
    return fmt::format("{:.0f}%", fraction * 100.0);
}

std::optional<SliderChange> slider_change(double value, std::optional<double> baseline) {
    // slider_moved is true only when there is a baseline, which is what permits the dereference
    // below. It also drops changes under half a point, which would be rounded to zero in the text.
    if (!slider_moved(value, baseline)) return std::nullopt;
    const double d = (value - *baseline) * 100.0;
    return SliderChange{fmt::format("({:+.0f})", d),
                        d > 0.0 ? palette::kPositive : palette::kNegative};
}

bool slider_moved(double value, std::optional<double> baseline) {
    // The comparison is in percentage points: 0.314 against 0.31 is 0.4 and counts as unmoved,
    // 0.316 is 0.6 and counts as moved. A NaN value fails the comparison and so counts as unmoved.
    return baseline && std::fabs((value - *baseline) * 100.0) >= 0.5;
}

float bubble_left(float thumb_x, float width, const Rect& track) {
    const float left = thumb_x - width * 0.5f;
    // The right limit is applied first and the left one last, so the left edge wins when both
    // cannot hold. On a track from 100 to 300, a bubble 40 wide over a thumb at 291 would start at
    // 271 and is moved to 260.
    return std::max(track.left(), std::min(left, track.right() - width));
}

// ---- Page decisions ----

WhatifBaseline whatif_baseline(const SimulationStats& current) {
    // Filled by position, and all six fields have the same type, so a swapped pair would still
    // compile. The order here has to follow the declaration of WhatifBaseline.
    return WhatifBaseline{current.hit_rate, current.survival_rate, current.spotting_damage_share,
                          current.win_rate, current.account_pr,    current.avg_damage};
}

SimulationStats whatif_projection_base(const SimulationStats& current) {
    // Works on a copy, so `current` keeps its gaps and the baseline card can still show a dash for
    // a rate that is missing. Figures other than the three rates pass through unchanged.
    SimulationStats base = current;
    if (!base.hit_rate) base.hit_rate = kWhatifStartHitRate;
    if (!base.survival_rate) base.survival_rate = kWhatifStartSurvivalRate;
    if (!base.spotting_damage_share) base.spotting_damage_share = kWhatifStartSpottingShare;
    return base;
}

bool seed_whatif_sliders(WhatIfState& whatif, const SimulationResult* result) {
    // Seeding happens once, so a later simulation does not overwrite what the player has dragged.
    if (whatif.whatif_seeded || result == nullptr) return false;
    const WhatifBaseline baseline = whatif_baseline(result->current);
    // A slider whose rate is missing keeps the value it already has.
    for (const SliderRow& row : kSliders)
        if (const auto seed = baseline.*row.baseline) whatif.*row.value = *seed;
    // Set even when the simulation held none of the three rates, so a rate that first turns up in
    // a later result does not move its slider.
    whatif.whatif_seeded = true;
    return true;
}

std::optional<std::string_view> whatif_notice(const SimulationResult* result, bool demo) {
    if (demo || result == nullptr) return std::nullopt;
    // The mock test comes first, so a mock result gets the sample text whatever its baseline_real
    // flag says. The returned views refer to the constants above and do not depend on the result's
    // lifetime.
    if (result->mock) return kSimulatorSampleNotice;
    if (!result->baseline_real) return kEstimatedNotice;
    return std::nullopt;
}

std::optional<std::string> whatif_source_line(const SimulationResult& result) {
    if (result.current_source.empty()) return std::nullopt;
    return "Source · " + result.current_source;
}

DeltaChipLook delta_chip_look(std::optional<double> change, DeltaUnit unit) {
    // The negated comparison sends NaN to the baseline line as well. Below 0.05, a win-rate change
    // would read "0.0 pp" at one decimal.
    if (!change || !(std::fabs(*change) >= 0.05)) return DeltaChipLook{"— at baseline", {}};
    const double d = *change;
    // The arrow carries the direction, so the amount is formatted without a sign: a win-rate
    // change of -1.24 becomes "▼ 1.2 pp" in the negative colour.
    const double magnitude = std::fabs(d);
    std::string amount;
    switch (unit) {
        case DeltaUnit::Damage:
            amount = format_compact(magnitude);
            break;
        case DeltaUnit::WinRate:
            amount = fmt::format("{:.1f} pp", magnitude);
            break;
        case DeltaUnit::Pr:
            amount = fmt::format("{:.0f}", magnitude);
            break;
    }
    return DeltaChipLook{fmt::format("{} {}", d > 0.0 ? "▲" : "▼", amount),
                         d > 0.0 ? palette::kPositive : palette::kNegative};
}

std::array<OutcomeFigure, 3> outcome_figures(const SimulationProjection& projection) {
    const SimulationStats& projected = projection.projected;
    const SimulationDeltas& deltas = projection.deltas;
    const auto& damage = projected.avg_damage;
    const auto& win_rate = projected.win_rate;
    const auto& pr = projected.account_pr;
    // Each card pairs a projected figure with the delta of the same name. Win rate and PR take
    // their colour from a scale only when there is a value to look up; a dash stays in the plain
    // bright colour, as average damage does in either case.
    return {
        OutcomeFigure{"Avg damage", format_compact_opt(damage), palette::kBrightText,
                      delta_chip_look(deltas.avg_damage, DeltaUnit::Damage)},
        OutcomeFigure{"Win rate", percent_or_dash(win_rate),
                      win_rate ? wr_scale_colour(*win_rate) : palette::kBrightText,
                      delta_chip_look(deltas.win_rate, DeltaUnit::WinRate)},
        OutcomeFigure{"Account PR", pr ? fmt::format("{:.0f}", *pr) : std::string(kMissingValue),
                      pr ? pr_scale_colour(*pr) : palette::kBrightText,
                      delta_chip_look(deltas.account_pr, DeltaUnit::Pr)},
    };
}

std::array<StatCard, 3> baseline_input_cards(const WhatifBaseline& baseline) {
    const auto rate = [](std::optional<double> fraction) {
        // The rates are stored as fractions, so 0.31 is scaled to 31.0 before formatting.
        return fraction ? percent_or_dash(*fraction * 100.0) : std::string(kMissingValue);
    };
    return {StatCard{"HIT RATE", rate(baseline.hit_rate), palette::kBrightText},
            StatCard{"SURVIVAL", rate(baseline.survival_rate), palette::kBrightText},
            StatCard{"SPOTTING SHARE", rate(baseline.spotting_share), palette::kBrightText}};
}

std::array<StatCard, 3> baseline_projected_cards(const WhatifBaseline& baseline) {
    const auto& wr = baseline.win_rate;
    const auto& pr = baseline.account_pr;
    // Unlike the input cards, win rate goes in unscaled because it is already in percent.
    return {
        StatCard{"AVG DAMAGE", format_compact_opt(baseline.avg_damage), palette::kBrightText},
        StatCard{"WIN RATE", percent_or_dash(wr), wr ? wr_scale_colour(*wr) : palette::kBrightText},
        StatCard{"ACCOUNT PR", pr ? fmt::format("{:.0f}", *pr) : std::string(kMissingValue),
                 pr ? pr_scale_colour(*pr) : palette::kBrightText}};
}

std::optional<std::string> whatif_insight(std::string_view insight, bool any_moved) {
    // Without a moved slider the projection has nothing to explain, so its insight is held back
    // and show_whatif_view prints the slider hint in its place.
    if (!any_moved || insight.empty()) return std::nullopt;
    return std::string(insight);
}

// ---- Drawing ----

void labeled_slider(std::string_view label_text, double& value, std::optional<double> baseline,
                    double min, double max, std::string_view caption, std::string_view help) {
    const TextStyle name_style{FontFamily::Proportional, 12.0f, palette::kBodyText};
    const TextStyle help_style{FontFamily::Proportional, 10.0f, palette::kFaint};
    const TextStyle value_style{FontFamily::Semibold, 13.5f, palette::kBrightText};
    const std::string help_mark = "(?)";

    // Scopes the "help" and "track" IDs to this slider; without it the three sliders would share
    // them. Both ends of the label are passed because a string_view need not end in a null. The
    // PopID at the end has to be reached, so an early return must not be added in between.
    ImGui::PushID(label_text.data(), label_text.data() + label_text.size());

    // Header: name, help mark, value and the change against the baseline.
    {
        // Read before the track below handles input, so the header shows the value this call began
        // with, while the thumb and the bubble show the one just picked.
        const std::string value_text = whole_percent_text(value);
        const std::optional<SliderChange> change = slider_change(value, baseline);
        TextStyle change_style{FontFamily::Semibold, 12.0f,
                               change ? change->colour : palette::kNegative};
        const ImVec2 name_size = text_size(label_text, name_style);
        const ImVec2 help_size = text_size(help_mark, help_style);
        const ImVec2 value_size = text_size(value_text, value_style);
        // The row is given its height when it is created, so each part is measured before the
        // first one is placed.
        float height = std::max({name_size.y, help_size.y, value_size.y});
        if (change) height = std::max(height, text_size(change->text, change_style).y);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        Row row(spacing, height);
        row.place(name_size);
        label(label_text, name_style);
        row.place(help_size);
        const Rect mark = label(help_mark, help_style);
        hover_text(interact(mark, "help", false), help);
        // An empty spacer that adjusts the gap between the help mark and the value. Its width is
        // relative to the style's spacing and can be negative: with a spacing of 8 it is -4.
        row.place(ImVec2(4.0f - spacing, 0.0f));
        row.place(value_size);
        label(value_text, value_style);
        if (change) {
            row.place(text_size(change->text, change_style));
            label(change->text, change_style);
        }
        row.finish();
    }
    vertical_space(4.0f);

    // The track: input first, then the groove, the fill, the baseline tick, the thumb, the bubble.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, kTrackMinWidth), kTrackHeight);
    const Rect track = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    // Reserves the space and moves the cursor on, so the track rectangle has to be taken from the
    // cursor before this call.
    ImGui::ItemSize(size);
    const Response response = interact(track, "track");
    // ImGui reports a missing pointer as a huge negative position, which slider_value_at would
    // clamp to the minimum; the validity check keeps the value as it is instead.
    if ((response.pressed || response.clicked) && ImGui::IsMousePosValid())
        if (const auto picked = slider_value_at(ImGui::GetIO().MousePos.x, track, min, max))
            value = *picked;

    const Painter painter = Painter::window();
    const SliderGeometry g = slider_geometry(track);
    const Rect groove{ImVec2(g.left, g.centre_y - 2.5f), ImVec2(g.right, g.centre_y + 2.5f)};
    painter.rect_filled(groove, kGroove, 3.0f);
    painter.rect_stroke(groove, kGrooveEdge, 1.0f, 3.0f);

    // Computed after the input step, so the fill and thumb already follow a value picked in this
    // call.
    const float tx = g.left + static_cast<float>(slider_fraction(value, min, max)) * g.length;
    // With the thumb at the left end the fill would have next to no width, so it is left out.
    if (tx > g.left + 0.5f) {
        const Rect filled{groove.min, ImVec2(tx, groove.bottom())};
        painter.rect_filled(filled, kFillStart, 3.0f);
        // The gradient runs from left to right: the colours are given clockwise from the top left.
        // ImGui cannot round a multi-colour rectangle, and this call goes straight to the draw
        // list, so only the plain rectangle beneath it is rounded and seen by a PaintRecorder.
        painter.draw_list()->AddRectFilledMultiColor(filled.min, filled.max, packed(kFillStart),
                                                     packed(palette::kAccent),
                                                     packed(palette::kAccent), packed(kFillStart));
    }
    // A baseline outside the slider's range has its tick at the nearer end of the groove, since
    // slider_fraction clamps it.
    if (baseline) {
        const float x =
            g.left + static_cast<float>(slider_fraction(*baseline, min, max)) * g.length;
        painter.line(ImVec2(x, g.centre_y + 4.5f), ImVec2(x, g.centre_y + 10.0f),
                     palette::kBodyText, 2.0f);
    }
    const ImVec2 thumb(tx, g.centre_y);
    // Painted from the largest disc to the smallest, because each later one covers the middle of
    // those before it.
    painter.disc(thumb, 9.0f, palette::kAccent * 0.12f);
    painter.disc(thumb, 6.5f, palette::kAccent * 0.22f);
    painter.disc(thumb, 5.2f, palette::kAccent);
    painter.disc(thumb, 2.1f, palette::kTextOnAccent);

    if (response.hovered || response.pressed) {
        const TextStyle bubble_style{FontFamily::Display, 12.0f, palette::kBrightText};
        const std::string text = whole_percent_text(value);
        // The extra 12 points leave 6 on either side of the text, which is centred in the bubble.
        const float w = text_size(text, bubble_style).x + 12.0f;
        const Rect bubble =
            Rect::from_size(ImVec2(bubble_left(tx, w, track), track.top()), ImVec2(w, 15.0f));
        painter.rect_filled(bubble, kBubbleFill, 7.0f);
        painter.rect_stroke(bubble, palette::kAccent * 0.6f, 1.0f, 7.0f);
        painter.text(bubble.centre(), text, bubble_style, ImVec2(0.5f, 0.5f));
    }

    vertical_space(3.0f);
    wrapped_label(caption, {FontFamily::Proportional, 10.5f, palette::kMutedText}, 0.0f);
    ImGui::PopID();
}

// A look without a colour is drawn as plain text, not as a chip. outcome_card measures the two
// forms separately, so a change of style here has to be made there too.
void delta_chip(const DeltaChipLook& look) {
    if (look.colour)
        tinted_chip(look.text, *look.colour);
    else
        label(look.text, {FontFamily::Proportional, 10.0f, palette::kFaint});
}

void outcome_card(const OutcomeFigure& figure) {
    const FrameStyle style = control_frame_style(10.0f, Margins{15.0f, 15.0f, 12.0f, 12.0f});
    const Rect outer = framed_full_width(style, [&] {
        // Position and width are noted before the label and value are drawn, because the chip is
        // placed from them afterwards.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::BeginGroup();
        label(unicode_upper(figure.label), {FontFamily::Proportional, 10.0f, palette::kMutedText});
        vertical_space(2.0f);
        label(figure.value, {FontFamily::Display, 23.0f, figure.colour});
        ImGui::EndGroup();
        // Directly after EndGroup the last item is the whole group, so this is the height of
        // label, gap and value together.
        const float stack_height = ImGui::GetItemRectSize().y;
        const ImVec2 after = ImGui::GetCursorScreenPos();
        // Has to match the branch and text style in delta_chip, or the chip would miss the right
        // edge.
        const ImVec2 chip =
            figure.change.colour
                ? tinted_chip_size(figure.change.text)
                : text_size(figure.change.text, {FontFamily::Proportional, 10.0f, palette::kFaint});
        // Right-aligned and centred on the stack: a chip 18 high beside a stack of 40 starts 11
        // points down. A chip taller than the stack starts at its top instead of above it.
        ImGui::SetCursorScreenPos(ImVec2(start.x + width - chip.x,
                                         start.y + std::max(0.0f, (stack_height - chip.y) * 0.5f)));
        delta_chip(figure.change);
        // Drawing the chip moved the cursor, so it is put back to continue under the stack.
        ImGui::SetCursorScreenPos(after);
    });
    // The outer rectangle is known only once the frame has been laid out, so the line goes on
    // last.
    paint_card_top_line(Painter::window(), outer);
}

void whatif_inputs(const WhatifBaseline& baseline) {
    const std::array<StatCard, 3> inputs = baseline_input_cards(baseline);
    const std::array<StatCard, 3> projected = baseline_projected_cards(baseline);
    equal_columns("whatif_inputs", 2, [&](int column) {
        label(caption_text(column == 0 ? "YOUR INPUTS" : "PROJECTED FROM THEM"));
        vertical_space(4.0f);
        stat_card_row(column == 0 ? inputs : projected);
    });
}

void whatif_baseline_card(const WhatifBaseline& baseline, const SimulationResult* result) {
    section_card([&] {
        card_title("Your baseline");
        whatif_inputs(baseline);
        // Without a simulation there is no source to name, and the card ends after the figures.
        if (const auto source =
                result != nullptr ? whatif_source_line(*result) : std::optional<std::string>()) {
            vertical_space(8.0f);
            label(*source, {FontFamily::Proportional, 10.5f, palette::kMutedText});
        }
    });
}

void whatif_adjust_panel(WhatIfState& whatif, const WhatifBaseline& baseline) {
    at_least_tall(kPanelMinHeight, [&] {
        card_title("Adjust your play");
        bool first = true;
        for (const SliderRow& row : kSliders) {
            if (!first) vertical_space(16.0f);
            first = false;
            // The slider gets a reference to the member itself, so a drag is written straight into
            // the WhatIfState.
            labeled_slider(row.label, whatif.*row.value, baseline.*row.baseline, row.min, row.max,
                           row.caption, row.help);
        }
    });
}

void whatif_outcome_panel(const SimulationProjection& projection) {
    at_least_tall(kPanelMinHeight, [&] {
        card_title("Projected outcome");
        bool first = true;
        for (const OutcomeFigure& figure : outcome_figures(projection)) {
            if (!first) vertical_space(12.0f);
            first = false;
            outcome_card(figure);
        }
    });
}

WhatifProjection whatif_projection(WhatIfState& whatif, const WhatifBaseline& baseline,
                                   const SimulationStats& current) {
    // Filled by the left column's callback and read by the right one's. If the columns ran in the
    // other order, the outcome panel would draw a projection that had not been computed yet.
    WhatifProjection result;
    equal_columns("whatif_projection", 2, [&](int column) {
        if (column == 0) {
            section_card([&] { whatif_adjust_panel(whatif, baseline); });
            // The projection follows the sliders as they stand after this frame's input.
            result = project_whatif(current, whatif.whatif_hit_rate, whatif.whatif_survival_rate,
                                    whatif.whatif_spotting_share);
        } else {
            section_card([&] { whatif_outcome_panel(result.projection); });
        }
    });
    return result;
}

void whatif_insight_card(std::string_view insight) {
    section_card([&] {
        card_title("Insight");
        const TextStyle style{FontFamily::Proportional, 13.0f, palette::kBrightText};
        const float available = ImGui::GetContentRegionAvail().x;
        // Leaves room for the 16 point icon and the 9 point gap: 400 available gives 375, and 700
        // is capped at 600. The floor of 1 matters because a wrap width of 0 means no wrapping.
        const float wrap = std::max(1.0f, std::min(600.0f, available - 16.0f - 9.0f));
        const ImVec2 text = text_size(insight, style, wrap);
        Row row(9.0f, std::max(16.0f, text.y));
        row.place(ImVec2(16.0f, 16.0f));
        // Taken before the Dummy, which reserves the same square and moves the cursor past it.
        const Rect icon = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(16.0f, 16.0f));
        ImGui::Dummy(icon.size());
        paint_icon(Painter::window(), icon, IconKind::Crosshair, palette::kAccent, 1.4f);
        row.place(ImVec2(wrap, text.y));
        wrapped_label(insight, style, wrap);
        row.finish();
    });
}

AnswerGate whatif_gate(const AnswerSlot<WhatifAnswer>& simulation) {
    // With no record there is no loading flag to read, so only the slot's own error is passed on;
    // once a record exists, its flag and error are used instead.
    if (!simulation.record) return {false, simulation.error};
    return {simulation.record->loading, simulation.record->error};
}

void show_whatif_view(WhatIfState& whatif, bool demo) {
    // These pointers look into the record held by `whatif`, so nothing called below may replace
    // that record while they are in use.
    const WhatifAnswer* answer = whatif.simulation.record ? &*whatif.simulation.record : nullptr;
    const SimulationResult* result =
        answer != nullptr && answer->result ? &*answer->result : nullptr;
    if (const auto notice = whatif_notice(result, demo)) notice_banner(*notice);
    // Comes before any slider is drawn or projected, so the first page with a simulation already
    // shows the player's own rates.
    seed_whatif_sliders(whatif, result);

    // Without a simulation the stats are empty: the baseline shows dashes, while the sliders still
    // work from the start values that whatif_projection_base fills in.
    const SimulationStats current = result != nullptr ? result->current : SimulationStats{};
    const WhatifBaseline baseline = whatif_baseline(current);
    whatif_baseline_card(baseline, result);
    vertical_space(20.0f);
    const WhatifProjection projection =
        whatif_projection(whatif, baseline, whatif_projection_base(current));

    // Checked after whatif_projection has taken the input, so the insight appears in the same call
    // as the drag that moved a slider.
    if (const auto insight =
            whatif_insight(projection.insight, any_slider_moved(whatif, baseline))) {
        vertical_space(20.0f);
        whatif_insight_card(*insight);
    } else {
        vertical_space(12.0f);
        label(kSliderHint, {FontFamily::Proportional, 11.0f, palette::kMutedText});
    }
}

}  // namespace tidebell::ui
