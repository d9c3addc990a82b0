// The What-if tab: three sliders for the player's hit rate, survival rate and spotting share,
// and the win rate, average damage and PR projected from them. The projection is computed in
// every frame on the UI thread from the decoded baseline and the slider values, so a drag shows
// its effect in the same frame without asking the command layer for anything.
//
// Sections: slider decisions · page decisions · drawing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/matchmaking/matchmaking.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/status/whatif.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Slider decisions ----

// Where the groove lies on a track rectangle: 9 points in from either side, its centre line 18
// points below the top.
struct SliderGeometry {
    float left = 0.0f;
    float right = 0.0f;
    float length = 1.0f;
    float centre_y = 0.0f;
};
SliderGeometry slider_geometry(const Rect& track);

// How far along the range `v` lies, held to 0…1; 0 when `min` is not below `max`.
double slider_fraction(double v, double min, double max);

// The value under the pointer at `pointer_x` on the track, continuous and held to the range;
// none when `min` is not below `max` (the slider then takes no input).
std::optional<double> slider_value_at(float pointer_x, const Rect& track, double min, double max);

// "31%": the fraction in whole percent.
std::string whole_percent_text(double fraction);

// The header's signed change against the baseline in whole points, "(+4)" in green or "(-2)" in
// red; none without a baseline or under half a point.
struct SliderChange {
    std::string text;
    Colour colour;
};
std::optional<SliderChange> slider_change(double value, std::optional<double> baseline);

// A slider has moved when it has a baseline and is at least half a point away from it.
bool slider_moved(double value, std::optional<double> baseline);

// The left edge of the value bubble `width` wide over the thumb at `thumb_x`, kept inside the
// track rectangle (against its left edge when the bubble is wider than the track).
float bubble_left(float thumb_x, float width, const Rect& track);

// ---- Page decisions ----

// The player's real figures: the simulation's current stats.
struct WhatifBaseline {
    std::optional<double> hit_rate;
    std::optional<double> survival_rate;
    std::optional<double> spotting_share;
    std::optional<double> win_rate;
    std::optional<double> account_pr;
    std::optional<double> avg_damage;
};
WhatifBaseline whatif_baseline(const SimulationStats& current);

// The figures the projection starts from: `current`, each rate it lacks set to where its slider
// starts, so that a slider without a baseline projects no change until it is moved.
SimulationStats whatif_projection_base(const SimulationStats& current);

// Takes the slider values from the first simulation: each slider its current stats hold a value
// for, then the seeded flag. Nothing once seeded or without a simulation. True when it seeded now.
bool seed_whatif_sliders(WhatIfState& whatif, const SimulationResult* result);

// The banner over the page: none in demo mode; the sample-data text for a mock simulation, else
// the estimated-baseline text when its baseline is not the player's real one.
std::optional<std::string_view> whatif_notice(const SimulationResult* result, bool demo);

// "Source · {}" of a non-empty current source.
std::optional<std::string> whatif_source_line(const SimulationResult& result);

// What a change chip shows: an arrow and the magnitude on a green or red chip, or the quiet
// "— at baseline" (no colour) for a missing change or one under 0.05.
enum class DeltaUnit { Damage, WinRate, Pr };
struct DeltaChipLook {
    std::string text;
    std::optional<Colour> colour;  // none: the "— at baseline" line
};
DeltaChipLook delta_chip_look(std::optional<double> change, DeltaUnit unit);

// One outcome card: its label, value text, value colour and change chip.
struct OutcomeFigure {
    std::string label;
    std::string value;
    Colour colour;
    DeltaChipLook change;
};
// The three outcome cards of a projection, in order: average damage, win rate, PR.
std::array<OutcomeFigure, 3> outcome_figures(const SimulationProjection& projection);

// The two figure rows of the baseline card: the three rates, then damage, win rate and PR.
std::array<StatCard, 3> baseline_input_cards(const WhatifBaseline& baseline);
std::array<StatCard, 3> baseline_projected_cards(const WhatifBaseline& baseline);

// The projection's insight when at least one slider moved and the text is not empty.
std::optional<std::string> whatif_insight(std::string_view insight, bool any_moved);

// ---- Drawing ----

// One slider over the available width; writes `value` when the track is clicked or dragged.
void labeled_slider(std::string_view label, double& value, std::optional<double> baseline,
                    double min, double max, std::string_view caption, std::string_view help);

// The gate of the stored simulation: its loading flag, its error, or why it did not decode.
AnswerGate whatif_gate(const AnswerSlot<WhatifAnswer>& simulation);

// The banner, the baseline card, the sliders, the projection and the insight, from the decoded
// simulation (the sliders are seeded from its first one). The caller draws the loading row or
// the error card of whatif_gate instead while it holds one.
void show_whatif_view(WhatIfState& whatif, bool demo);

void whatif_baseline_card(const WhatifBaseline& baseline, const SimulationResult* result);
void whatif_inputs(const WhatifBaseline& baseline);
// The two columns: the sliders first (so a drag this frame already counts), then the
// projection of `current` under the slider values, drawn in the outcome column; returns it.
WhatifProjection whatif_projection(WhatIfState& whatif, const WhatifBaseline& baseline,
                                   const SimulationStats& current);
void whatif_adjust_panel(WhatIfState& whatif, const WhatifBaseline& baseline);
void whatif_outcome_panel(const SimulationProjection& projection);
void outcome_card(const OutcomeFigure& figure);
void delta_chip(const DeltaChipLook& look);
void whatif_insight_card(std::string_view insight);

}  // namespace tidebell::ui
