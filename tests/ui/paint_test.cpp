/*
 * Draws through Painter inside a headless ImGui window and checks what the active PaintRecorder
 * noted down. Each test creates the HeadlessImGui context first and a recorder after it, so the
 * recorder is already listening when in_window runs the drawing body. Values that exist only
 * during the frame leave it through captured locals, and the recorded shapes are checked once the
 * frame has ended.
 */
#include "ui/paint.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// Runs body once between Begin and End, because an ImGui window has to be current while it draws.
// The window starts at 0,0 and measures 400 by 300, so the small coordinates used below fall
// inside it.
void in_window(HeadlessImGui& gui, const std::function<void()>& body) {
    gui.frames(1, [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("paint", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

TEST(Painter, TextIsPlacedByItsAnchorAndRecordedWithItsStyle) {
    HeadlessImGui gui;
    PaintRecorder recorder;
    const TextStyle style{FontFamily::Semibold, 9.0f, rgb(0xb4c0cc)};
    Rect box;
    in_window(gui, [&] {
        // The anchor (1, 1) makes (100, 50) the bottom right corner of the text, so its left edge
        // lies at 100 minus the measured width.
        box = Painter::window().text(ImVec2(100, 50), "50%", style, ImVec2(1.0f, 1.0f));
    });
    const ImVec2 size = text_size("50%", style);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_FLOAT_EQ(size.y, 9.0f);
    EXPECT_FLOAT_EQ(box.right(), 100.0f);
    EXPECT_FLOAT_EQ(box.bottom(), 50.0f);
    EXPECT_FLOAT_EQ(box.width(), size.x);
    ASSERT_EQ(recorder.records().size(), 1u);
    const PaintRecord& r = recorder.records()[0];
    EXPECT_EQ(r.kind, PaintKind::Text);
    EXPECT_EQ(r.text, "50%");
    EXPECT_EQ(r.family, FontFamily::Semibold);
    EXPECT_EQ(r.size, 9.0f);
    EXPECT_EQ(r.colour, rgb(0xb4c0cc));
    EXPECT_FLOAT_EQ(r.rect.left(), 100.0f - size.x);
}

TEST(Painter, ShapesThatWouldNotShowAreNeitherDrawnNorRecorded) {
    HeadlessImGui gui;
    PaintRecorder recorder;
    const Colour clear = premultiplied(0, 0, 0, 0);
    const Colour ink = rgb(0x273545);
    // Starts at -1 so that a body that never ran fails the check for 0.
    int vertices = -1;
    in_window(gui, [&] {
        const Painter p = Painter::window();
        // The window itself may already have put vertices in the list, so only the growth from
        // here on counts.
        const int before = p.draw_list()->VtxBuffer.Size;
        // Each call has its own reason to show nothing: zero or negative width, a fully
        // transparent colour, zero radius, empty text, or a polyline with a single point.
        p.line(ImVec2(0, 0), ImVec2(10, 0), ink, 0.0f);
        p.line(ImVec2(0, 0), ImVec2(10, 0), clear, 1.0f);
        p.rect_stroke(Rect{ImVec2(0, 0), ImVec2(5, 5)}, ink, -1.0f);
        p.rect_filled(Rect{ImVec2(0, 0), ImVec2(5, 5)}, clear);
        p.circle(ImVec2(5, 5), 0.0f, ink, 1.0f);
        p.disc(ImVec2(5, 5), 0.0f, ink);
        p.text(ImVec2(0, 0), "", TextStyle{});
        const ImVec2 one[] = {ImVec2(1, 1)};
        p.polyline(one, ink, 1.0f);
        vertices = p.draw_list()->VtxBuffer.Size - before;
    });
    EXPECT_EQ(vertices, 0);
    EXPECT_TRUE(recorder.records().empty());
}

TEST(Painter, RecordsShapesWithTheirGeometry) {
    HeadlessImGui gui;
    PaintRecorder recorder;
    const Colour ink = rgb(0xe23d4d);
    in_window(gui, [&] {
        const Painter p = Painter::window();
        // The expectations read the records by index, so they depend on the order of these calls.
        // The widget counts as a record too, which makes seven.
        p.rect_filled(Rect{ImVec2(10, 10), ImVec2(40, 20)}, ink, 4.0f, kCornersTop);
        p.rect_stroke(Rect{ImVec2(10, 10), ImVec2(40, 20)}, ink, 1.0f, 9.0f);
        const ImVec2 path[] = {ImVec2(0, 0), ImVec2(10, 5), ImVec2(0, 10)};
        p.polyline(path, ink, 1.5f, true);
        p.convex_filled(path, ink);
        p.circle(ImVec2(50, 50), 8.0f, ink, 1.0f);
        p.disc(ImVec2(50, 50), 3.0f, ink);
        record_widget("button", Rect{ImVec2(1, 2), ImVec2(3, 4)});
    });
    const auto& r = recorder.records();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].kind, PaintKind::FilledRect);
    EXPECT_EQ(r[0].corners, kCornersTop);
    EXPECT_EQ(r[0].radius, 4.0f);
    EXPECT_EQ(r[1].kind, PaintKind::StrokedRect);
    EXPECT_EQ(r[1].width, 1.0f);
    EXPECT_EQ(r[2].kind, PaintKind::Polyline);
    EXPECT_TRUE(r[2].closed);
    EXPECT_EQ(r[2].points.size(), 3u);
    EXPECT_FLOAT_EQ(r[2].rect.right(), 10.0f);
    EXPECT_EQ(r[3].kind, PaintKind::ConvexFill);
    EXPECT_EQ(r[4].kind, PaintKind::Circle);
    // The recorded rectangle of a circle is its bounds: centre 50 minus radius 8 gives 42.
    EXPECT_FLOAT_EQ(r[4].rect.left(), 42.0f);
    EXPECT_EQ(r[5].kind, PaintKind::Disc);
    EXPECT_EQ(r[5].radius, 3.0f);
    ASSERT_TRUE(recorder.widget_rect("button"));
    EXPECT_FLOAT_EQ(recorder.widget_rect("button")->bottom(), 4.0f);
    EXPECT_FALSE(recorder.widget_rect("other"));
}

TEST(PaintRecorder, NestedRecorderTakesOverAndGivesBack) {
    HeadlessImGui gui;
    PaintRecorder outer;
    auto dot = [&] {
        in_window(gui, [] { Painter::window().disc(ImVec2(5, 5), 2, rgb(0xffffff)); });
    };
    {
        PaintRecorder inner;
        // Constructing inner was enough to make it the active recorder; the end of its scope hands
        // the role back to outer.
        EXPECT_EQ(active_paint_recorder(), &inner);
        dot();
        EXPECT_EQ(inner.records().size(), 1u);
        EXPECT_TRUE(outer.records().empty());
    }
    EXPECT_EQ(active_paint_recorder(), &outer);
    dot();
    // The count is 1 although dot ran twice, since the first disc went to inner alone.
    EXPECT_EQ(outer.records().size(), 1u);
}

}  // namespace
}  // namespace tidebell::ui
