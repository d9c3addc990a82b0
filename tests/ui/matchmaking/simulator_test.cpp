/*
 * Checks the what-if simulator at three depths: the decision functions called directly with
 * numbers, one slider drawn alone in headless ImGui frames, and the whole tab drawn through
 * draw_central_panel. The frame tests set plain state, draw, and then read back what a
 * PaintRecorder captured. In the tab, the first draw with a stored simulation seeds the slider
 * values, so tests that want other values write them to state.whatif after that draw and draw
 * again. The fixtures clear the recorder at the start of each frame, except WhatifApp, where the
 * test does so itself.
 */
#include "ui/matchmaking/simulator.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/state.hpp"

namespace tidebell::ui::simulator_test {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// Expected colours of a gain and a loss, shared by the slider's change text and the outcome chips.
// They are spelled out here, so a palette change shows up as a failing test.
constexpr Colour kGreen = rgb(0x5cb892);
constexpr Colour kRed = rgb(0xe06b63);

// The stream is not checked after opening: a missing file makes json::parse throw, which fails the
// calling test. TIDEBELL_TEST_FIXTURES has to be defined by the build.
json fixture(const char* name) {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / name);
    return json::parse(in);
}

using testing::in_window;

// ---- Slider decisions ----

TEST(WhatifSlider, PointerPositionGivesAContinuousValueHeldToTheRange) {
    // A track 418 wide from x 100: the groove runs from 109 to 509, 400 long.
    const Rect track = Rect::from_size(ImVec2(100, 50), ImVec2(418, 28));
    // At x 209 the pointer is 100 of 400 along, so the value is 0.15 + 0.25 × 0.40 = 0.25. At
    // 309.5 it is 200.5 of 400, giving 0.3505: the result is not snapped to whole percents. The
    // positions 20 and 700 lie beyond the groove and are held to the ends of the range.
    const struct {
        float x;
        double value;
    } cases[] = {{209, 0.25}, {109, 0.15}, {20, 0.15}, {509, 0.55}, {700, 0.55}, {309.5, 0.3505}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto value = slider_value_at(c.x, track, 0.15, 0.55);
        ASSERT_TRUE(value.has_value());
        EXPECT_NEAR(*value, c.value, 1e-9);
    }
    EXPECT_EQ(whole_percent_text(*slider_value_at(209, track, 0.15, 0.55)), "25%");
    EXPECT_EQ(whole_percent_text(0.314), "31%");
    // No input at all without a range.
    EXPECT_FALSE(slider_value_at(209, track, 0.5, 0.5).has_value());
    // A reversed range counts as no range, just like one whose ends are equal.
    EXPECT_FALSE(slider_value_at(209, track, 0.6, 0.2).has_value());
    // A track narrower than its insets still divides by a positive length.
    EXPECT_EQ(slider_geometry(Rect::from_size(ImVec2(0, 0), ImVec2(10, 28))).length, 1.0f);
    // Unheld, 0.9 within 0.2 to 0.8 would give about 1.17 and 0.1 about -0.17, so both are held to
    // 0 and 1. With equal ends there is nothing to divide by and the fraction is 0.
    EXPECT_EQ(slider_fraction(0.9, 0.2, 0.8), 1.0);
    EXPECT_EQ(slider_fraction(0.1, 0.2, 0.8), 0.0);
    EXPECT_EQ(slider_fraction(0.5, 0.8, 0.8), 0.0);
}

TEST(WhatifSlider, ChangeTextAndMovedTestAgainstTheBaseline) {
    // Half a point is the border. 0.314 is 0.4 points above 0.31 and counts as unmoved, while
    // 0.316 is 0.6 points above and shows as (+1). Change text and the moved flag must agree in
    // each row, and without a baseline there is neither, however far the slider stands from its
    // start.
    const struct {
        double value;
        std::optional<double> baseline;
        const char* text;  // nullptr: no change shown
        Colour colour;
        bool moved;
    } cases[] = {
        {0.313, 0.31, nullptr, {}, false},   {0.314, 0.31, nullptr, {}, false},
        {0.316, 0.31, "(+1)", kGreen, true}, {0.30, 0.31, "(-1)", kRed, true},
        {0.35, 0.31, "(+4)", kGreen, true},  {0.5, std::nullopt, nullptr, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(slider_moved(c.value, c.baseline), c.moved);
        const auto change = slider_change(c.value, c.baseline);
        // Has to be an ASSERT: the comparisons below dereference change and build a string from
        // c.text, so both must be present or absent together.
        ASSERT_EQ(change.has_value(), c.text != nullptr);
        if (!change) continue;
        EXPECT_EQ(change->text, c.text);
        EXPECT_EQ(change->colour, c.colour);
    }
}

TEST(WhatifSlider, BubbleStaysInsideTheTrack) {
    const Rect track = Rect::from_size(ImVec2(100, 0), ImVec2(300, 28));
    // The thumb is at 250 and the bubble is 40 wide, so its left edge is 250 - 20 = 230. At 109
    // the same sum gives 89, held to the track's left edge of 100. At 391 it gives 371, held to
    // 400 - 40 = 360 so that the right edge still fits.
    EXPECT_EQ(bubble_left(250, 40, track), 230);  // centred on the thumb
    EXPECT_EQ(bubble_left(109, 40, track), 100);  // left end
    EXPECT_EQ(bubble_left(391, 40, track), 360);  // right end
}

// ---- The slider in frames ----

struct WhatifSliderFrame : ::testing::Test {
    HeadlessImGui gui{800, 400};
    PaintRecorder recorder;
    double value = 0.31;
    std::optional<double> baseline = 0.31;
    double min = 0.15;
    double max = 0.55;

    // The closure reads the fixture's members when a frame runs, not when it is made, so a test
    // can change value, baseline or the range between frames. Clearing first means the recorder
    // holds just the latest frame, even after a click that takes several.
    std::function<void()> draw() {
        return [this] {
            recorder.clear();
            in_window(
                [&] { labeled_slider("Hit rate", value, baseline, min, max, "caption", "help"); });
        };
    }
    // Draws a frame to learn where the layout put the track, which also replaces whatever was
    // recorded before. Set value and range first if the test reads the recording afterwards.
    Rect track() {
        gui.frames(1, draw());
        return *recorder.widget_rect("track");
    }
    // The discs come back in the order they were painted, which the tests below index into.
    std::vector<PaintRecord> discs() { return recorder.of_kind(PaintKind::Disc); }
};

TEST_F(WhatifSliderFrame, ClicksOnAndBesideTheGrooveSetTheValue) {
    const Rect t = track();
    const SliderGeometry g = slider_geometry(t);
    // The groove is as long as the window allows; aim at the same fraction as 100 of 400.
    const float x = g.left + g.length * 0.25f;
    // The whole height of the track takes clicks, not just the thin groove in its middle.
    for (float y : {g.centre_y, t.top() + 2.0f, t.bottom() - 2.0f}) {
        // Put back before each click, so a height that ignores the click fails instead of passing
        // on the previous result.
        value = 0.5;
        gui.click(x, y, draw());
        EXPECT_NEAR(value, 0.25, 1e-3) << y;  // the pointer sits on whole points
        EXPECT_NE(recorder.find_text("25%"), nullptr);
        // 25% against the baseline of 31% is six points down. Finding it in the recording shows
        // that the text follows the clicked value.
        EXPECT_NE(recorder.find_text("(-6)"), nullptr);
    }
    // Left of the groove's left end gives min.
    gui.click(t.left() + 2.0f, g.centre_y, draw());
    EXPECT_DOUBLE_EQ(value, 0.15);
}

TEST_F(WhatifSliderFrame, WithoutARangeAClickNeverWritesAndTheThumbSitsLeft) {
    // 0.47 lies outside the collapsed range on purpose: had the slider clamped or rewritten the
    // value, it would have become 0.4.
    min = max = 0.4;
    value = 0.47;
    const Rect t = track();
    gui.click(t.centre().x, t.centre().y, draw());
    EXPECT_EQ(value, 0.47);
    // The fraction for an empty range is 0, which puts the thumb at the groove's left end.
    EXPECT_FLOAT_EQ(discs().front().points[0].x, slider_geometry(t).left);
}

TEST_F(WhatifSliderFrame, DrawsTheThumbTickAndFillOnlyWhereDue) {
    // 0.35 is the middle of 0.15 to 0.55, hence the fraction 0.5 expected for the thumb below.
    value = 0.35;
    const Rect t = track();
    const SliderGeometry g = slider_geometry(t);
    const auto thumb = discs();
    // The thumb is four concentric discs painted from largest to smallest, so each smaller one
    // stays visible on top. The count is asserted because the loop indexes the list.
    ASSERT_EQ(thumb.size(), 4u);
    const float radii[] = {9.0f, 6.5f, 5.2f, 2.1f};
    const Colour colours[] = {premultiplied(27, 7, 9, 31), premultiplied(50, 13, 17, 56),
                              rgb(0xe23d4d), rgb(0xfff1f2)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(thumb[i].radius, radii[i]);
        EXPECT_EQ(thumb[i].colour, colours[i]);
        EXPECT_NEAR(thumb[i].points[0].x, g.left + 0.5f * g.length, 0.01f);
    }
    // The fill is picked out by its colour, since other filled rectangles may be part of the same
    // frame.
    const auto is_fill = [](const PaintRecord& r) { return r.colour == rgb(0xb82a39); };
    const auto rects = recorder.of_kind(PaintKind::FilledRect);
    EXPECT_EQ(std::count_if(rects.begin(), rects.end(), is_fill), 1);
    const auto lines = recorder.of_kind(PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);  // the baseline tick under the groove
    // The baseline 0.31 sits at (0.31 - 0.15) / 0.40 = 0.4 of the groove, independent of the thumb
    // at 0.5.
    EXPECT_NEAR(lines[0].points[0].x, g.left + 0.4f * g.length, 0.01f);
    EXPECT_EQ(lines[0].points[0].y, g.centre_y + 4.5f);
    EXPECT_EQ(lines[0].width, 2.0f);

    // At min there is no fill, and without a baseline neither tick nor change text.
    value = min;
    baseline.reset();
    gui.frames(1, draw());
    const auto bare = recorder.of_kind(PaintKind::FilledRect);
    EXPECT_EQ(std::count_if(bare.begin(), bare.end(), is_fill), 0);
    EXPECT_TRUE(recorder.of_kind(PaintKind::Line).empty());
    // (-16) is what 15% would show against the old baseline of 31%, so its absence proves that the
    // change text went away with the baseline.
    EXPECT_EQ(recorder.find_text("(-16)"), nullptr);
}

TEST_F(WhatifSliderFrame, BubbleShowsWhileHoveredAndKeepsInsideAtBothEnds) {
    for (double at : {min, max}) {
        value = at;
        const Rect t = track();
        // The pointer rests on the middle of the track while the thumb is at one end: hovering
        // anywhere on the track must bring up the bubble, and without a button press the value
        // stays put.
        ImGui::GetIO().MousePos = ImVec2(t.centre().x, t.centre().y);
        // ImGui works out the hovered window at the start of a frame from the windows it already
        // knows, so the second frame is the one that surely sees the new pointer position.
        gui.frames(2, draw());
        const std::string text = whole_percent_text(at);
        const auto bubbles = recorder.of_kind(PaintKind::FilledRect);
        const auto bubble = std::find_if(bubbles.begin(), bubbles.end(),
                                         [](const auto& r) { return r.colour == rgb(0x28374a); });
        ASSERT_NE(bubble, bubbles.end()) << at;
        EXPECT_GE(bubble->rect.left(), t.left());
        EXPECT_LE(bubble->rect.right(), t.right() + 0.01f);
        EXPECT_EQ(bubble->rect.top(), t.top());
        EXPECT_EQ(bubble->rect.height(), 15.0f);
        ImGui::GetIO().MousePos = ImVec2(-100, -100);
        gui.frames(2, draw());
        // The visible bubble has an outline of its own, so a single stroked rectangle means that
        // it is gone.
        EXPECT_EQ(recorder.of_kind(PaintKind::StrokedRect).size(), 1u) << "only the groove";
    }
}

// ---- Page decisions ----

// A simulation whose current stats are `current`.
SimulationResult whatif_simulation_of(const SimulationStats& current) {
    SimulationResult result;
    result.current = current;
    // A real baseline keeps the estimated-baseline banner off the page in tests that use this
    // helper.
    result.baseline_real = true;
    return result;
}

TEST(WhatifPage, SeedsOnceFromTheFirstSimulation) {
    WhatIfState whatif;
    // No simulation: nothing changes, and seeding is tried again.
    EXPECT_FALSE(seed_whatif_sliders(whatif, nullptr));
    // The flag must stay down here; otherwise the first real answer would find the sliders already
    // seeded and never set them.
    EXPECT_FALSE(whatif.whatif_seeded);
    SimulationStats first_stats;
    first_stats.hit_rate = 0.31;
    const SimulationResult first = whatif_simulation_of(first_stats);
    EXPECT_TRUE(seed_whatif_sliders(whatif, &first));
    EXPECT_TRUE(whatif.whatif_seeded);
    EXPECT_EQ(whatif.whatif_hit_rate, 0.31);
    // The first simulation carries no survival rate or spotting share, so these two keep their
    // starting positions while the hit rate takes the player's value.
    EXPECT_EQ(whatif.whatif_survival_rate, 0.62);
    EXPECT_EQ(whatif.whatif_spotting_share, 0.18);
    // A later simulation moves nothing.
    SimulationStats later;
    later.hit_rate = 0.40;
    const SimulationResult second = whatif_simulation_of(later);
    EXPECT_FALSE(seed_whatif_sliders(whatif, &second));
    EXPECT_EQ(whatif.whatif_hit_rate, 0.31);

    // Current stats without values still count as seeded.
    WhatIfState other;
    const SimulationResult empty = whatif_simulation_of({});
    EXPECT_TRUE(seed_whatif_sliders(other, &empty));
    EXPECT_TRUE(other.whatif_seeded);
    // With no hit rate to copy, the slider stays at its starting 42%. As the flag is now set, a
    // later answer with values would not move it either.
    EXPECT_EQ(other.whatif_hit_rate, 0.42);
}

TEST(WhatifPage, BaselineCards) {
    SimulationStats current;
    current.hit_rate = 0.3;
    current.survival_rate = 0.314;
    // Win rate is already in percent, unlike the hit and survival rates, which are fractions: 54
    // prints as 54.0%, while 0.314 prints as 31.4%.
    current.win_rate = 54;
    current.account_pr = 1550;
    current.avg_damage = 45678;
    const WhatifBaseline b = whatif_baseline(current);
    const auto inputs = baseline_input_cards(b);
    EXPECT_EQ(inputs[0].value, "30.0%");
    EXPECT_EQ(inputs[1].value, "31.4%");
    // Spotting share was never set above, and an absent value shows as a dash rather than as 0.0%.
    EXPECT_EQ(inputs[2].value, "—");
    EXPECT_EQ(inputs[0].caption, "HIT RATE");
    const auto projected = baseline_projected_cards(b);
    // Thousands are shortened to one decimal: 45,678 becomes 45.7K.
    EXPECT_EQ(projected[0].value, "45.7K");
    EXPECT_EQ(projected[1].value, "54.0%");
    EXPECT_EQ(projected[1].colour, rgb(0x15803d));
    EXPECT_EQ(projected[2].value, "1550");
    EXPECT_EQ(projected[2].colour, rgb(0x047857));
    const auto empty = baseline_projected_cards(whatif_baseline({}));
    for (const StatCard& card : empty) {
        EXPECT_EQ(card.value, "—");
        // A card without a value takes the neutral text colour instead of a rating colour.
        EXPECT_EQ(card.colour, rgb(0xeef2f6));
    }
}

TEST(WhatifPage, NoticesAndSourceLine) {
    // In the first row the baseline is not real either, so the sample-data banner takes precedence
    // over the estimated one. Demo mode silences the banner for the same answer.
    const struct {
        const char* name;
        bool mock;
        bool baseline_real;
        bool demo;
        const char* starts;  // nullptr: no banner
    } cases[] = {
        {"mock", true, false, false, "Sample data — "},
        {"estimated", false, false, false, "Estimated baseline — "},
        {"mock in demo", true, false, true, nullptr},
        {"real", false, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationResult result;
        result.mock = c.mock;
        result.baseline_real = c.baseline_real;
        const auto notice = whatif_notice(&result, c.demo);
        ASSERT_EQ(notice.has_value(), c.starts != nullptr);
        if (notice) {
            EXPECT_EQ(notice->substr(0, std::string_view(c.starts).size()), c.starts);
        }
    }
    EXPECT_FALSE(whatif_notice(nullptr, false).has_value());
    SimulationResult sourced;
    sourced.current_source = "brinedex + WG";
    EXPECT_EQ(whatif_source_line(sourced), "Source · brinedex + WG");
    EXPECT_FALSE(whatif_source_line(SimulationResult{}).has_value());
}

TEST(WhatifPage, ChangeChips) {
    // A change is measured against 0.05: 0.04 reads as at baseline, while 0.05 is already shown,
    // rounded up to 0.1. An absent or NaN change also reads as at baseline. The arrow carries the
    // sign and the number is the magnitude in its unit's form: one decimal for win rate, whole
    // numbers for Pr (-37.6 gives 38), and K or M for large damage.
    const struct {
        std::optional<double> change;
        DeltaUnit unit;
        const char* text;
        std::optional<Colour> colour;
    } cases[] = {
        {0.04, DeltaUnit::WinRate, "— at baseline", std::nullopt},
        {-0.04, DeltaUnit::Pr, "— at baseline", std::nullopt},
        {std::nullopt, DeltaUnit::Damage, "— at baseline", std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), DeltaUnit::Damage, "— at baseline",
         std::nullopt},
        {-1.24, DeltaUnit::WinRate, "▼ 1.2 pp", kRed},
        {0.05, DeltaUnit::WinRate, "▲ 0.1 pp", kGreen},
        {12345, DeltaUnit::Damage, "▲ 12.3K", kGreen},
        {250, DeltaUnit::Damage, "▲ 250", kGreen},
        {-2'500'000, DeltaUnit::Damage, "▼ 2.5M", kRed},
        {-37.6, DeltaUnit::Pr, "▼ 38", kRed},
    };
    for (const auto& c : cases) {
        const DeltaChipLook look = delta_chip_look(c.change, c.unit);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.colour, c.colour) << c.text;
    }
}

TEST(WhatifPage, OutcomeFiguresFromTheProjection) {
    SimulationProjection projection;
    projection.projected.win_rate = 54;
    projection.projected.account_pr = 1550;
    projection.projected.avg_damage = 61234;
    // No account_pr change is set, so the third figure must fall back to the baseline chip
    // although it has a projected value.
    projection.deltas.win_rate = -1.24;
    projection.deltas.avg_damage = 12345;
    const auto figures = outcome_figures(projection);
    EXPECT_EQ(figures[0].label, "Avg damage");
    EXPECT_EQ(figures[0].value, "61.2K");
    EXPECT_EQ(figures[0].change.text, "▲ 12.3K");
    EXPECT_EQ(figures[1].value, "54.0%");
    // The figure is coloured by its own value of 54, not by the direction of the change, which is
    // negative here.
    EXPECT_EQ(figures[1].colour, rgb(0x15803d));
    EXPECT_EQ(figures[1].change.text, "▼ 1.2 pp");
    EXPECT_EQ(figures[2].value, "1550");
    EXPECT_EQ(figures[2].colour, rgb(0x047857));
    EXPECT_EQ(figures[2].change.text, "— at baseline");

    for (const OutcomeFigure& f : outcome_figures(SimulationProjection{})) {
        EXPECT_EQ(f.value, "—");
        EXPECT_EQ(f.colour, rgb(0xeef2f6));
        EXPECT_EQ(f.change.text, "— at baseline");
    }
}

TEST(WhatifPage, InputsCarryNullForValuesThatAreNotFinite) {
    // JSON has no infinity or NaN. The keys stay in place with null, so the shape of the object
    // does not depend on the values.
    const json inputs =
        whatif_inputs_json(0.3, std::numeric_limits<double>::infinity(), std::nan(""));
    EXPECT_EQ(inputs, json::parse(R"({"hitRate": 0.3, "survivalRate": null,
                                      "spottingDamageShare": null})"));
}

TEST(WhatifPage, TheProjectionFollowsTheSliders) {
    SimulationStats current;
    current.hit_rate = 0.31;
    current.survival_rate = 0.5;
    current.spotting_damage_share = 0.14;
    current.win_rate = 54;
    current.avg_damage = 80000;
    // Sliders at the player's own values must give changes of exactly zero, not a small rounding
    // remainder.
    const WhatifProjection same = project_whatif(current, 0.31, 0.5, 0.14);
    EXPECT_EQ(same.projection.deltas.win_rate, 0.0);
    EXPECT_EQ(same.projection.deltas.avg_damage, 0.0);
    // Just the hit rate differs from the call above, so any gain comes from that one slider.
    const WhatifProjection better = project_whatif(current, 0.35, 0.5, 0.14);
    ASSERT_TRUE(better.projection.deltas.win_rate.has_value());
    EXPECT_GT(*better.projection.deltas.win_rate, 0.0);
    EXPECT_GT(*better.projection.projected.avg_damage, 80000.0);
    EXPECT_FALSE(better.insight.empty());
}

// ---- The page in frames ----

// The What-if tab drawn by the central panel, its answer stored as the window stores it.
struct WhatifFrame : ::testing::Test {
    HeadlessImGui gui{1300, 1400};
    PaintRecorder recorder;
    RecordingWindow window;
    int jobs = 0;
    // The runner counts a job and drops it without running it, so no background work takes place
    // during a test. It captures this, and jobs is declared before it so that the counter exists
    // first.
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [this](BackgroundJob) {
        ++jobs;
        return std::string();
    });
    AppCommands commands = tidebell::testing::neutral_app_commands();
    AppState state;
    bool demo = false;

    WhatifFrame() { state.nav.view = AppView::WhatIf; }

    void store(const json& answer) {
        // Emptying the slot first keeps an earlier answer or error from showing through, and a
        // null answer leaves it empty. The slider values and the seeded flag are not touched, so a
        // second store in the same test does not seed again.
        state.whatif.simulation = {};
        if (!answer.is_null()) store_answer(state.whatif.simulation, answer, decode_whatif);
    }
    // A decoded simulation, as a stored answer holds it.
    void store(const SimulationResult& result) {
        // Goes through JSON and back so that the page gets its simulation by the same decoding as
        // a stored answer.
        store(simulation_result_json(result));
        // A failed ASSERT here returns from this helper alone; the calling test still runs on.
        ASSERT_TRUE(state.whatif.simulation.record) << state.whatif.simulation.error;
    }
    void draw(int frames = 1) {
        gui.frames(frames, [&] {
            recorder.clear();
            const ImGuiViewport* viewport = ImGui::GetMainViewport();
            CentralPanelInputs inputs{demo, [] {}};
            inputs.window = &window;
            inputs.commands = &commands;
            draw_central_panel(Rect::from_size(viewport->Pos, viewport->Size), state, inputs);
        });
    }
};

TEST_F(WhatifFrame, EveryStateDrawsWithoutAToolkitAssertion) {
    const json baseline = fixture("whatif_baseline.json");
    json real = baseline;
    real["mock"] = false;
    // In order: nothing stored, loading, an error, the fixture as it is, the same with mock off,
    // and an answer whose current is a number where an object is expected. They share one fixture,
    // so each state is also drawn after the one before it.
    for (const json& answer :
         {json(), json{{"loading", true}}, json{{"error", "No player detected"}}, baseline, real,
          json{{"current", 5}, {"mock", true}}}) {
        SCOPED_TRACE(answer.dump());
        store(answer);
        EXPECT_NO_THROW(draw(3));
    }
    EXPECT_EQ(jobs, 0);
    // An answer that does not decode shows why on the error card.
    EXPECT_NE(recorder.find_text("What-if simulator"), nullptr);
}

TEST_F(WhatifFrame, WithoutABaselineDashesAndTheHint) {
    SimulationResult mock;
    mock.mock = true;
    store(mock);
    draw();
    EXPECT_NE(recorder.find_text("—"), nullptr);
    EXPECT_NE(recorder.find_text("Adjust the sliders to explore how small stat changes could "
                                 "affect your performance."),
              nullptr);
    EXPECT_NE(recorder.find_text("Sample data — brinedex Monitor API unavailable. Figures are "
                                 "illustrative, not your real stats."),
              nullptr);
    EXPECT_TRUE(state.whatif.whatif_seeded);
    EXPECT_EQ(state.whatif.whatif_hit_rate, 0.42);
    // The stored simulation is unchanged; demo mode alone must take the banner away.
    demo = true;
    draw();
    EXPECT_EQ(recorder.find_text("Sample data — brinedex Monitor API unavailable. Figures are "
                                 "illustrative, not your real stats."),
              nullptr);
}

TEST_F(WhatifFrame, InsightOnlyOnceASliderMovedHalfAPoint) {
    SimulationStats current;
    current.hit_rate = 0.31;
    current.survival_rate = 0.4;
    current.spotting_damage_share = 0.2;
    current.win_rate = 51.0;
    current.avg_damage = 40000;
    current.account_pr = 1400;
    SimulationResult result = whatif_simulation_of(current);
    result.current_source = "brinedex";
    store(result);
    draw();
    // The first draw has seeded the slider. Seeding happens once, so the values written below
    // survive the next draws.
    EXPECT_EQ(state.whatif.whatif_hit_rate, 0.31);
    EXPECT_NE(recorder.find_text("Source · brinedex"), nullptr);
    const char* hint =
        "Adjust the sliders to explore how small stat changes could affect your performance.";
    EXPECT_NE(recorder.find_text(hint), nullptr);
    // 0.4 points above the baseline is still unmoved: the hint stays and there is no insight.
    state.whatif.whatif_hit_rate = 0.314;
    draw();
    EXPECT_NE(recorder.find_text(hint), nullptr);
    EXPECT_EQ(recorder.find_text("INSIGHT"), nullptr);
    // 0.6 points counts as moved, so the insight replaces the hint in the next frame.
    state.whatif.whatif_hit_rate = 0.316;
    draw();
    EXPECT_EQ(recorder.find_text(hint), nullptr);
    EXPECT_NE(recorder.find_text("INSIGHT"), nullptr);
    EXPECT_NE(recorder.find_text("(+1)"), nullptr);
}

TEST_F(WhatifFrame, UntouchedSlidersProjectNoChangeAndTheInsightNamesTheMovedOne) {
    // The player's hit rate is known, survival and spotting are not: those sliders stay where
    // they start (62 % and 18 %), which must not read as a gain.
    SimulationStats current;
    current.hit_rate = 0.31;
    current.win_rate = 52.0;
    current.avg_damage = 70000;
    current.account_pr = 1500;
    store(whatif_simulation_of(current));
    draw();
    std::size_t at_baseline = 0;
    // Counted rather than looked up, because find_text would be satisfied by a single chip. All
    // three outcome figures must be at baseline.
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        at_baseline += r.text == "— at baseline";
    EXPECT_EQ(at_baseline, 3u);

    // Survival moved too, but its 62 → 70 % has no baseline to count as moved; the hit rate's
    // sentence gives the hit rate's own share (70,000 × (0.34 / 0.31 − 1) = 6,774), not the
    // whole change the outcome card shows.
    state.whatif.whatif_hit_rate = 0.34;
    state.whatif.whatif_survival_rate = 0.70;
    draw();
    EXPECT_NE(recorder.find_text("If you raise your hit rate from 31% to 34%, your average damage "
                                 "would rise by 6,774 per battle."),
              nullptr);
}

// ---- In the whole window ----

// The central panel in the What-if tab with a command layer that counts what it is asked.
struct WhatifApp : ::testing::Test {
    HeadlessImGui gui{1400, 1000};
    RecordingWindow window;
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    int simulations = 0;
    int jobs = 0;
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [this](BackgroundJob) {
        ++jobs;
        return std::string();
    });

    void SetUp() override {
        // Replaces the neutral command with one that counts its calls, so the test can prove that
        // dragging never asks for a simulation.
        commands.clan.simulate_stats = [this](const json&) {
            ++simulations;
            return json();
        };
        state.nav.view = AppView::WhatIf;
        store_answer(state.whatif.simulation, fixture("whatif_baseline.json"), decode_whatif);
    }
    // Does not clear any recorder: records pile up over frames until the test clears them.
    void frame() {
        gui.frames(1, [&] {
            draw_central_panel(Rect::from_size(ImVec2(0, 0), ImVec2(1400, 1000)), state,
                               CentralPanelInputs{true, {}, &window, &commands});
        });
    }
};

TEST_F(WhatifApp, ADragChangesTheProjectionInTheSameFrameWithoutACommand) {
    // This frame seeds the sliders before recording begins, so the resting figure is taken from a
    // settled page.
    frame();
    ASSERT_TRUE(state.whatif.whatif_seeded);

    PaintRecorder recorder;
    frame();
    const Rect track = *recorder.widget_rect("track");  // the last slider: spotting share
    const SliderGeometry g = slider_geometry(track);
    const std::string before = recorder.find_text("PROJECTED OUTCOME") ? "seen" : "";
    ASSERT_EQ(before, "seen");
    auto damage_text = [&] {
        // The outcome card's value drawn 23 points tall in the display face, first: damage.
        for (const PaintRecord& r : recorder.records())
            if (r.kind == PaintKind::Text && r.family == FontFamily::Display && r.size == 23.0f)
                return r.text;
        return std::string();
    };
    const std::string resting = damage_text();

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(g.left + 1.0f, g.centre_y);
    // A frame with the pointer already over the groove but the button still up, so that ImGui sees
    // the hover before the press.
    frame();
    io.MouseDown[0] = true;
    recorder.clear();
    frame();  // pressed: the value follows the pointer in this frame
    // One point in from the left end is almost the bottom of the range, which for spotting share
    // is zero.
    EXPECT_NEAR(state.whatif.whatif_spotting_share, 0.0, 0.01);
    const std::string at_low = damage_text();
    // The outcome is drawn from the value as changed during this very frame; a projection one
    // frame behind would still show the resting figure.
    EXPECT_NE(at_low, resting);

    io.MousePos = ImVec2(g.right, g.centre_y);
    recorder.clear();
    frame();  // dragged to the right end
    // The button has stayed down, so this is a drag and not a second click. The groove's right end
    // gives the top of the range exactly.
    EXPECT_DOUBLE_EQ(state.whatif.whatif_spotting_share, 0.4);
    EXPECT_NE(damage_text(), at_low);
    EXPECT_NE(recorder.find_text("40%"), nullptr);
    io.MouseDown[0] = false;
    frame();

    // The figures changed twice without simulate_stats being called or a job being queued, so the
    // projection is worked out while drawing.
    EXPECT_EQ(simulations, 0);
    EXPECT_EQ(jobs, 0);
}

}  // namespace
}  // namespace tidebell::ui::simulator_test
