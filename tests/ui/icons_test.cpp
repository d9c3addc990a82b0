/*
 * Draws icons, the logo, the wave rule and the line chart in a headless ImGui window and checks
 * the recorded paint operations instead of pixels. A test passes its drawing code to
 * Painted::draw, which runs it in one frame, then reads the records by kind, colour, width or
 * radius. Many checks index into these lists, so the order in which the paint functions emit their
 * shapes is part of what is tested. The chart tests also set the toolkit clock and watch the frame
 * requests, because the bars grow over several draws.
 */
#include "ui/icons.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;
using testing::RecordingWindow;

// Members are built in the order written, so the toolkit exists before the recorder and outlives
// it.
struct Painted {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;

    // Clearing first means the records hold this draw alone. The window position and size must be
    // set before Begin to apply to this window; placed at (0, 0), its coordinates equal those of
    // the screen, so tests can compare absolute numbers.
    void draw(const std::function<void()>& body) {
        recorder.clear();
        gui.frames(1, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("icons", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }
    // The list is returned by value, so the clear in a later draw does not empty it.
    std::vector<PaintRecord> of(PaintKind kind) const { return recorder.of_kind(kind); }
};

const Colour kInk = rgb(0xb4c0cc);
// A side of 34 gives the numbers used below: the inset is 0.12 × 34 = 4.08 on each side, which
// leaves a drawing width of 0.76 × 34 = 25.84.
const Rect kSquare{ImVec2(0, 0), ImVec2(34, 34)};

// The extreme coordinates of what a record covers (circle extents by their radius).
Rect extent(const PaintRecord& r) {
    return r.rect;
}

TEST(PaintIcon, EveryKindStaysInsideTheInsetSquare) {
    Painted p;
    for (int k = 0; k < kIconKindCount; ++k) {
        SCOPED_TRACE(k);
        p.draw(
            [&] { paint_icon(Painter::window(), kSquare, static_cast<IconKind>(k), kInk, 1.7f); });
        // Without this, a kind that draws nothing would pass, since the loop below would have no
        // records to check.
        ASSERT_FALSE(p.recorder.records().empty());
        for (const PaintRecord& r : p.recorder.records()) {
            // Refresh's arrowhead tip, as its shape is given, reaches 0.16 above the inset.
            const float slack = k == static_cast<int>(IconKind::Refresh) ? 0.2f : 0.001f;
            EXPECT_GE(extent(r).left(), 4.08f - slack);
            EXPECT_GE(extent(r).top(), 4.08f - slack);
            EXPECT_LE(extent(r).right(), 29.92f + slack);
            EXPECT_LE(extent(r).bottom(), 29.92f + slack);
            EXPECT_EQ(r.colour, kInk);
        }
    }
}

TEST(PaintIcon, StrokeZeroDrawsOnlyTheFilledParts) {
    Painted p;
    for (int k = 0; k < kIconKindCount; ++k) {
        SCOPED_TRACE(k);
        p.draw(
            [&] { paint_icon(Painter::window(), kSquare, static_cast<IconKind>(k), kInk, 0.0f); });
        // Equal counts mean that no line, circle or polyline of zero width was recorded.
        const auto discs = p.of(PaintKind::Disc);
        EXPECT_EQ(discs.size(), p.recorder.records().size());
        // The knobs of Sliders; the dot of Info has radius 0 then, so nothing shows.
        EXPECT_EQ(discs.size(), k == static_cast<int>(IconKind::Sliders) ? 3u : 0u);
    }
    // A fully transparent colour draws nothing even with a real stroke width, filled parts
    // included.
    p.draw([&] {
        paint_icon(Painter::window(), kSquare, IconKind::Sliders, premultiplied(0, 0, 0, 0), 1.7f);
    });
    EXPECT_TRUE(p.recorder.records().empty());
}

TEST(PaintIcon, ShapesOfTheTable) {
    Painted p;
    const float w = 34.0f * 0.76f;
    p.draw([&] { paint_icon(Painter::window(), kSquare, IconKind::Refresh, kInk, 2.0f); });
    const auto arc = p.of(PaintKind::Polyline);
    ASSERT_EQ(arc.size(), 1u);
    // 29 points make 28 segments of an open arc.
    ASSERT_EQ(arc[0].points.size(), 29u);
    EXPECT_FALSE(arc[0].closed);
    const ImVec2 end = arc[0].points.back();
    // The arc is centred in the inset square with radius 0.34w and ends at 279°. As y grows
    // downwards, that is just right of the top: x = 4.08 + 12.92 + 0.156 × 8.79 ≈ 18.37.
    EXPECT_NEAR(end.x, 4.08f + 0.5f * w + std::cos(279.0f * 3.14159265f / 180) * 0.34f * w, 1e-3);
    const auto head = p.of(PaintKind::Line);
    ASSERT_EQ(head.size(), 2u);
    // The second stroke of the arrowhead ends half an arc radius, about 4.39, above the arc's end.
    EXPECT_NEAR(head[1].points[1].y - end.y, -0.5f * 0.34f * w, 1e-3);

    p.draw([&] { paint_icon(Painter::window(), kSquare, IconKind::Info, kInk, 2.0f); });
    ASSERT_EQ(p.of(PaintKind::Disc).size(), 1u);
    EXPECT_FLOAT_EQ(p.of(PaintKind::Disc)[0].radius, 1.7f);  // 0.85 × the stroke width
    EXPECT_FLOAT_EQ(p.of(PaintKind::Circle)[0].radius, 0.42f * w);

    // Share: both links stop 0.115w + stroke short of each circle's centre.
    p.draw([&] { paint_icon(Painter::window(), kSquare, IconKind::Share, kInk, 2.0f); });
    const auto circles = p.of(PaintKind::Circle);
    const auto links = p.of(PaintKind::Line);
    ASSERT_EQ(circles.size(), 3u);
    ASSERT_EQ(links.size(), 2u);
    auto distance = [](ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // With w = 25.84 this is 2.97 + 2 = 4.97. The first link runs from circle 1 to circle 0 and
    // the second ends at circle 2, so the order of the circles matters here.
    const float cut = 0.115f * w + 2.0f;
    EXPECT_NEAR(distance(links[0].points[0], circles[1].points[0]), cut, 1e-3);
    EXPECT_NEAR(distance(links[0].points[1], circles[0].points[0]), cut, 1e-3);
    EXPECT_NEAR(distance(links[1].points[1], circles[2].points[0]), cut, 1e-3);

    p.draw([&] { paint_icon(Painter::window(), kSquare, IconKind::Folder, kInk, 2.0f); });
    ASSERT_EQ(p.of(PaintKind::Polyline).size(), 1u);
    EXPECT_TRUE(p.of(PaintKind::Polyline)[0].closed);
    EXPECT_EQ(p.of(PaintKind::Polyline)[0].points.size(), 6u);
}

TEST(RadarGlyph, RingsCrossAndSweep) {
    Painted p;
    p.draw([] { paint_radar_glyph(Painter::window(), ImVec2(100, 100), 45.0f); });
    const auto rings = p.of(PaintKind::Circle);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_FLOAT_EQ(rings[0].radius, 15.0f);
    EXPECT_FLOAT_EQ(rings[1].radius, 30.0f);
    EXPECT_FLOAT_EQ(rings[2].radius, 45.0f);
    EXPECT_EQ(rings[0].colour, rgb(0x3b4c60) * 0.28f);
    const auto lines = p.of(PaintKind::Line);
    ASSERT_EQ(lines.size(), 3u);
    // Halving 59, 76, 96 and alpha 255 gives 29.5, 38, 48 and 127.5; the halves round up to 30 and
    // 128. The next check ties the same numbers to the scaled colour.
    EXPECT_EQ(lines[2].colour, premultiplied(30, 38, 48, 128));
    EXPECT_EQ(lines[2].colour, rgb(0x3b4c60) * 0.5f);
    // The sweep, recorded after the two lines of the cross, ends up and to the right at (131.5,
    // 68.5), because y grows downwards.
    EXPECT_FLOAT_EQ(lines[2].points[1].x, 100.0f + 0.7f * 45.0f);
    EXPECT_FLOAT_EQ(lines[2].points[1].y, 100.0f - 0.7f * 45.0f);
}

TEST(LogoMark, DiscTwoHalfRingsAndTheBarChart) {
    Painted p;
    // The two sizes fall on either side of the minimum stroke widths: at 34 the ring is 2.38 wide
    // and the bars 2.21, at 10 the minimums of 1.4 and 1.6 apply.
    for (float s : {34.0f, 10.0f}) {
        SCOPED_TRACE(s);
        p.draw([&] { paint_logo_mark(s); });
        const auto discs = p.of(PaintKind::Disc);
        ASSERT_EQ(discs.size(), 1u);
        EXPECT_FLOAT_EQ(discs[0].radius, 0.456f * s);
        EXPECT_EQ(discs[0].colour, rgb(0x05080d));
        const auto halves = p.of(PaintKind::Polyline);
        ASSERT_EQ(halves.size(), 2u);
        EXPECT_EQ(halves[0].colour, rgb(0xcfd6de));
        EXPECT_EQ(halves[1].colour, rgb(0xe23d4d));
        EXPECT_EQ(halves[0].points.size(), 29u);
        EXPECT_FLOAT_EQ(halves[0].width, std::max(0.07f * s, 1.4f));
        // The upper half runs left to right over the top, the lower one back under it.
        const ImVec2 c = discs[0].points[0];
        // Point 14 is the middle of the 29, so it lies at the top of the upper half and at the
        // bottom of the lower one. The centre is read from the disc because paint_logo_mark takes
        // no position.
        EXPECT_NEAR(halves[0].points.front().x, c.x - 0.412f * s, 1e-3);
        EXPECT_NEAR(halves[0].points[14].y, c.y - 0.412f * s, 1e-3);
        EXPECT_NEAR(halves[1].points.front().x, c.x + 0.412f * s, 1e-3);
        EXPECT_NEAR(halves[1].points[14].y, c.y + 0.412f * s, 1e-3);
        const auto bars = p.of(PaintKind::Line);
        ASSERT_EQ(bars.size(), 3u);
        EXPECT_EQ(bars[0].colour, rgb(0xe23d4d));
        EXPECT_FLOAT_EQ(bars[0].width, std::max(0.065f * s, 1.6f));
    }
}

TEST(WaveRule, NothingUnder48PointsFourSegmentsAndOneTickAt48) {
    Painted p;
    const Colour c = rgb(0xe23d4d);
    // NaN is the awkward case: a guard written as width < 48 is false for it and would let it
    // through to the segment count.
    for (float width : {47.0f, std::nanf(""), -10.0f}) {
        p.draw([&] { paint_wave_rule(Painter::window(), 100.0f, 100.0f + width, 50.0f, c); });
        EXPECT_TRUE(p.recorder.records().empty());
    }
    p.draw([&] { paint_wave_rule(Painter::window(), 100.0f, 148.0f, 50.0f, c); });
    const auto segments = p.of(PaintKind::Line);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_FLOAT_EQ(segments[0].points[0].x, 100.0f);
    EXPECT_FLOAT_EQ(segments[0].points[0].y, 50.0f);
    EXPECT_FLOAT_EQ(segments[3].points[1].x, 148.0f);
    // The first segment's middle is at t = 0.125: fade 0.125 / 0.18.
    EXPECT_EQ(segments[0].colour, c * (0.34f * (0.125f / 0.18f)));
    // The middle of the second segment is at t = 0.375, past the 0.18 where the fade ends, so it
    // has full strength.
    EXPECT_EQ(segments[1].colour, c * 0.34f);
    const auto ticks = p.of(PaintKind::FilledRect);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_FLOAT_EQ(ticks[0].rect.left(), 124.0f);
    EXPECT_FLOAT_EQ(ticks[0].rect.width(), 1.0f);
    EXPECT_FLOAT_EQ(ticks[0].rect.height(), 3.0f);
    EXPECT_EQ(ticks[0].colour, c * 0.28f);
}

TEST(WaveRule, EveryFourthTickIsTallerAndTheEndsFade) {
    Painted p;
    p.draw([&] { paint_wave_rule(Painter::window(), 0.0f, 500.0f, 50.0f, kInk); });
    const auto ticks = p.of(PaintKind::FilledRect);
    std::vector<float> lefts;
    for (const PaintRecord& t : ticks)
        lefts.push_back(t.rect.left());
    // Ticks at 24, 72, …, 456 (488 is within 8 of the end).
    ASSERT_EQ(ticks.size(), 10u);
    // The tenth tick is at 24 + 9 × 48 = 456; one more step would give 504, past the end.
    EXPECT_FLOAT_EQ(lefts.back(), 456.0f);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_FLOAT_EQ(ticks[i].rect.height(), i % 4 == 0 ? 3.0f : 2.0f) << i;
    const auto segments = p.of(PaintKind::Line);
    ASSERT_EQ(segments.size(), 42u);  // ceil(500 / 12)
    // Segment 20 of 42 has its middle near t = 0.49, clear of the fade at both ends.
    EXPECT_LT(segments.front().colour.a, segments[20].colour.a);
    EXPECT_LT(segments.back().colour.a, segments[20].colour.a);
    for (const PaintRecord& s : segments) {
        // Full strength is 255 × 0.34 = 86.7, stored as 87 at most; the added 1 leaves room for
        // that rounding.
        EXPECT_LE(s.colour.a, static_cast<int>(255 * 0.34f + 1));
        EXPECT_LE(std::fabs(s.points[1].y - 50.0f), 0.8f + 1e-4);
    }
}

TEST(ChartScale, FiftyAndTheValuesWithRoomToSpare) {
    auto bars = [](std::initializer_list<double> values) {
        std::vector<ChartBar> list;
        for (double v : values)
            list.push_back({"x", v, kInk});
        return list;
    };
    struct Case {
        std::vector<ChartBar> bars;
        std::optional<ChartReference> reference;
        double lo, hi;
    };
    // The range spans 50 and the finite values with 2 to spare, and the reference with 1. A
    // reference of 70 lifts hi to 71, but one of 49.5 asks only for 48.5, so the 48 from the 50
    // line stands. NaN is left out.
    const Case cases[] = {
        {bars({40, 47.5, 60}), std::nullopt, 38, 62},
        {bars({50, 50}), std::nullopt, 48, 52},
        {bars({55, NAN}), std::nullopt, 48, 57},
        {bars({52}), ChartReference{70, "ref"}, 48, 71},
        {bars({52}), ChartReference{49.5, "ref"}, 48, 54},
    };
    for (const Case& c : cases) {
        const ChartScale scale = chart_scale(c.bars, c.reference);
        EXPECT_DOUBLE_EQ(scale.lo, c.lo);
        EXPECT_DOUBLE_EQ(scale.hi, c.hi);
        EXPECT_DOUBLE_EQ(scale.span, c.hi - c.lo);
    }
}

// Each test gets a new fixture, so its first draw is also the first time the chart is shown, which
// is where the growth of the bars starts.
struct LineChartTest : ::testing::Test {
    Painted p;
    RecordingWindow window;
    const std::vector<ChartBar> bars = {{"morning", 50.0, rgb(0xfacc15)},
                                        {"day", 60.0, rgb(0x22d3ee)},
                                        {"night", 40.0, rgb(0xf87171)}};

    // Draws the chart with the toolkit clock moved on by `seconds` first.
    void draw(double seconds, const std::optional<ChartReference>& reference = std::nullopt) {
        // ImGui requires a positive DeltaTime after its first frame, so 0 becomes an ordinary
        // frame of 1/60 s. It has to be set before the frame begins.
        ImGui::GetIO().DeltaTime = static_cast<float>(seconds > 0 ? seconds : 1.0 / 60);
        p.draw([&] { paint_line_chart(bars, 100.0f, reference, window); });
    }
    // The line is recognised by its width of 1.2 alone. The reference points into the recorder, so
    // read it before the next draw.
    const PaintRecord& baseline_50() {
        for (const PaintRecord& r : p.recorder.records())
            if (r.kind == PaintKind::Line && r.width == 1.2f) return r;
        throw std::logic_error("no 50 % line");
    }
};

TEST_F(LineChartTest, FiftyPercentBarHasNoBodyOnlyItsValueText) {
    // The first draw starts the growth and the second moves the clock past its end; a single draw
    // would show no bodies.
    draw(0);
    draw(1.0);  // fully grown
    const float y50 = baseline_50().points[0].y;
    const PaintRecord* text = p.recorder.find_text("50%");
    ASSERT_NE(text, nullptr);
    // Two texts read "50%": the axis label (9 pt) and the bar's value (12.5 pt, display).
    const PaintRecord* value = nullptr;
    // The display family tells the bar's value from the axis label with the same text.
    for (const PaintRecord& r : p.recorder.records())
        if (r.text == "50%" && r.family == FontFamily::Display) value = &r;
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->rect.bottom(), y50 - 3.0f);
    EXPECT_EQ(value->size, 12.5f);
    // Bars: only the 60 % and the 40 % ones have bodies.
    std::vector<PaintRecord> bodies;
    // The chart's frame is a filled rectangle too; the corner radius of 4 singles out the bars.
    for (const PaintRecord& r : p.of(PaintKind::FilledRect))
        if (r.radius == 4.0f) bodies.push_back(r);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].corners, kCornersTop);
    EXPECT_FLOAT_EQ(bodies[0].rect.bottom(), y50);
    EXPECT_EQ(bodies[0].colour, rgb(0x22d3ee) * 0.85f);
    EXPECT_EQ(bodies[1].corners, kCornersBottom);
    EXPECT_FLOAT_EQ(bodies[1].rect.top(), y50);
}

TEST_F(LineChartTest, GeometryOfTheScaleBarsAndReference) {
    draw(0);
    draw(1.0, ChartReference{55.0, "Server"});
    // lo 38, hi 62, span 24; H = 100: y(v) = y0 - (v - 38) / 24 × 84.
    const PaintRecord axis = p.of(PaintKind::Line)[0];
    const float y0 = axis.points[0].y;
    EXPECT_EQ(axis.colour, rgb(0x273545));
    // So 60 lies 77 above the axis, 50 lies 42 above it and 40 lies 7 above it.
    auto y_of = [&](double v) { return static_cast<float>(y0 - (v - 38.0) / 24.0 * 84.0); };
    EXPECT_NEAR(baseline_50().points[0].y, y_of(50), 1e-3);
    EXPECT_EQ(baseline_50().colour, rgb(0x4d637d));
    const float chart_left = axis.points[0].x;
    const float chart_width = axis.points[1].x - chart_left;
    std::vector<PaintRecord> bodies;
    std::vector<PaintRecord> caps;
    std::vector<PaintRecord> dashes;
    for (const PaintRecord& r : p.of(PaintKind::FilledRect))
        if (r.radius == 4.0f) bodies.push_back(r);
    for (const PaintRecord& r : p.of(PaintKind::Line)) {
        if (r.width == 2.0f) caps.push_back(r);
        if (r.colour == premultiplied(144, 154, 163, 204)) dashes.push_back(r);
    }
    ASSERT_EQ(bodies.size(), 2u);
    const float slot = chart_width / 3.0f;
    // The first bar, at exactly 50, has no body, so bodies[0] is the second bar, centred one and a
    // half slots from the left.
    EXPECT_NEAR(bodies[0].rect.centre().x, chart_left + 1.5f * slot, 1e-3);
    EXPECT_NEAR(bodies[0].rect.width(), std::clamp(slot / 2.0f, 22.0f, 60.0f), 1e-3);
    EXPECT_NEAR(bodies[0].rect.top(), y_of(60), 1e-3);
    EXPECT_NEAR(bodies[1].rect.bottom(), y_of(40), 1e-3);
    ASSERT_EQ(caps.size(), 2u);
    // A cap is a stroke 2 wide, moved 1 into the bar so that its outer edge meets the bar's end.
    EXPECT_NEAR(caps[0].points[0].y, y_of(60) + 1.0f, 1e-3);
    EXPECT_NEAR(caps[1].points[0].y, y_of(40) - 1.0f, 1e-3);
    // #22d3ee 45 % towards white: 34 + 221 × 0.45 = 133.45 → 133, 230.8 → 231, 245.65 → 246.
    EXPECT_EQ(caps[0].colour, rgb(0x85e7f6));
    // Dashes of 5 every 9 points, the last one cut at the right edge.
    ASSERT_EQ(dashes.size(), static_cast<std::size_t>(std::ceil(chart_width / 9.0f)));
    EXPECT_NEAR(dashes[0].points[0].y, y_of(55), 1e-3);
    EXPECT_FLOAT_EQ(dashes[1].points[0].x - dashes[0].points[0].x, 9.0f);
    EXPECT_FLOAT_EQ(dashes[0].rect.width(), 5.0f);
    EXPECT_LE(dashes.back().points[1].x, axis.points[1].x);
    const PaintRecord* label = p.recorder.find_text("Server");
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->rect.right(), axis.points[1].x - 1.0f);
    EXPECT_NEAR(label->rect.bottom(), y_of(55) - 2.0f, 1e-3);
    // Bar labels sit on the chart's bottom edge, H + 18 below its top.
    const PaintRecord* night = p.recorder.find_text("night");
    ASSERT_NE(night, nullptr);
    EXPECT_NEAR(night->rect.bottom(), y0 + 18.0f, 1e-3);
}

TEST_F(LineChartTest, BarsGrowFromTheFiftyLineAndAskForFramesMeanwhile) {
    draw(0);                                                // first shown: no growth yet
    EXPECT_TRUE(p.of(PaintKind::FilledRect).size() == 1u);  // the frame alone
    EXPECT_FALSE(window.requests().empty());
    window.clear();
    draw(0.125);  // f = 0.5, p = 0.875
    std::vector<PaintRecord> bodies;
    for (const PaintRecord& r : p.of(PaintKind::FilledRect))
        if (r.radius == 4.0f) bodies.push_back(r);
    ASSERT_EQ(bodies.size(), 2u);
    const float y50 = baseline_50().points[0].y;
    // Ten percentage points of the span of 24 on 84 points of height make 35; at 0.875 growth the
    // bar stands 30.6 tall. The factor is 1 - (1 - 0.5)³, so growth slows towards the end.
    const float full = 10.0f / 24.0f * 84.0f;
    EXPECT_NEAR(y50 - bodies[0].rect.top(), full * 0.875f, 1e-2);
    EXPECT_FALSE(window.requests().empty());
    window.clear();
    // Half the growth took 0.125 s, so the whole takes 0.25 s; 0.325 s have now passed, and a
    // finished chart must stop asking for frames.
    draw(0.2);
    EXPECT_TRUE(window.requests().empty());
}

TEST_F(LineChartTest, NoBarsDrawNothing) {
    // A slot is the chart width divided by the number of bars, so an empty list has to end the
    // drawing before that; the frame and the reference line are left out as well.
    p.draw([&] { paint_line_chart({}, 100.0f, ChartReference{50, "x"}, window); });
    EXPECT_TRUE(p.recorder.records().empty());
}

}  // namespace
}  // namespace tidebell::ui
