/*
 * Runs the layout and painting helpers inside headless ImGui frames and checks what they leave
 * behind: returned rectangles, cursor positions, paint records and the raw vertices of the
 * window's draw list. Most tests hand a body to a shared fixture that wraps it in one fixed
 * window, then read its recorder or draw list once the frame is over. Records follow the order of
 * the paint calls, while the index buffer follows the order in which triangles are drawn, and the
 * framing tests rely on the two being different things.
 */
#include "ui/layout.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// One ImGui harness and one recorder live for the whole test, so state that ImGui carries from
// frame to frame, such as the content size behind a scroll bar, survives between calls of draw.
struct Laid {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;
    // Null until the first draw. ImGui owns the list and refills it on the next frame, so read it
    // before drawing again.
    ImDrawList* list = nullptr;

    // Clearing first makes the records describe the latest frame alone. Position and size are set
    // before Begin because they apply to the next window begun, and NoDecoration keeps a title bar
    // or the window's own scroll bar from taking room away from the body.
    void draw(const std::function<void()>& body) {
        recorder.clear();
        gui.frames(1, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("layout", nullptr, ImGuiWindowFlags_NoDecoration);
            list = ImGui::GetWindowDrawList();
            body();
            ImGui::End();
        });
    }
};

// Where in the drawing order (the position in the index buffer) the first triangle corner of
// `list` with the colour `c` comes, or -1.
int first_drawn(const ImDrawList* list, Colour c) {
    // Goes through the indices, not the vertices, because triangles are drawn in index order
    // whatever the order of vertex storage. With indices 4, 5, 6, 0 and the colour on vertex 0
    // alone, the result is 3.
    for (int i = 0; i < list->IdxBuffer.Size; ++i)
        if (list->VtxBuffer[list->IdxBuffer[i]].col == packed(c)) return i;
    return -1;
}

TEST(Framed, BackgroundGoesBeneathContentAndWrapsItWithTheMargins) {
    Laid laid;
    FrameStyle style;
    style.fill = rgb(0x1e2a3a);
    style.stroke = rgb(0x273545);
    style.stroke_width = 1.0f;
    style.radius = 10.0f;
    // Four different values, so that swapped sides would show. The checks below read them as left
    // 15, right 13, top 11 and bottom 7.
    style.margins = Margins{15, 13, 11, 7};
    const TextStyle text{FontFamily::Proportional, 13.0f, rgb(0xeef2f6)};
    Rect outer;
    Rect content;
    laid.draw([&] { outer = framed(style, [&] { content = label("inside", text); }); });
    EXPECT_FLOAT_EQ(content.left(), outer.left() + 15.0f);
    EXPECT_FLOAT_EQ(content.top(), outer.top() + 11.0f);
    EXPECT_FLOAT_EQ(outer.right(), content.right() + 13.0f);
    EXPECT_FLOAT_EQ(outer.bottom(), content.bottom() + 7.0f);
    // Painted after the content, yet the fill's vertices come first in the draw list.
    const auto& r = laid.recorder.records();
    ASSERT_EQ(r.size(), 3u);
    // The frame's size depends on its content, so the text is recorded before the fill that wraps
    // it.
    EXPECT_EQ(r[0].kind, PaintKind::Text);
    EXPECT_EQ(r[1].kind, PaintKind::FilledRect);
    const int fill = first_drawn(laid.list, rgb(0x1e2a3a));
    const int label_vertex = first_drawn(laid.list, rgb(0xeef2f6));
    // Both positions must be found before they are compared: a missing fill gives -1, which would
    // pass as coming before the label.
    ASSERT_GE(fill, 0);
    ASSERT_GE(label_vertex, 0);
    EXPECT_LT(fill, label_vertex);
}

TEST(Framed, FillWidthTakesTheAvailableWidthAndFramesNest) {
    Laid laid;
    FrameStyle style;
    style.fill = rgb(0x151e2b);
    style.margins = Margins::all(18.0f);
    style.fill_width = true;
    Rect outer;
    Rect inner;
    float available = 0.0f;
    laid.draw([&] {
        // Read before framed moves the cursor, so this is the full content width that the outer
        // frame has to take.
        available = ImGui::GetContentRegionAvail().x;
        outer = framed(style, [&] {
            FrameStyle chip;
            chip.fill = rgb(0xe23d4d);
            chip.margins = Margins::all(3.0f);
            inner = framed(chip, [] { label("x", TextStyle{}); });
        });
    });
    EXPECT_FLOAT_EQ(outer.width(), available);
    EXPECT_FLOAT_EQ(inner.left(), outer.left() + 18.0f);
    // The chip leaves fill_width unset and therefore hugs its one letter plus 3 points on either
    // side, even inside a frame that stretches.
    EXPECT_LT(inner.width(), 40.0f);
    EXPECT_LT(first_drawn(laid.list, rgb(0x151e2b)), first_drawn(laid.list, rgb(0xe23d4d)));
}

TEST(Card, FrameShadowAndTopLine) {
    Laid laid;
    Rect outer;
    Rect content;
    laid.draw([&] { outer = card([&] { content = label("card", TextStyle{}); }); });
    EXPECT_FLOAT_EQ(content.left() - outer.left(), 18.0f);
    const auto shadows = laid.recorder.of_kind(PaintKind::Shadow);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0].colour, premultiplied(0, 0, 0, 80));
    // A shadow record carries its offset in points[0], its blur in width and its spread in size:
    // here 7 down, 27 and none.
    EXPECT_FLOAT_EQ(shadows[0].points[0].y, 7.0f);
    EXPECT_FLOAT_EQ(shadows[0].width, 27.0f);
    EXPECT_FLOAT_EQ(shadows[0].size, 0.0f);
    EXPECT_FLOAT_EQ(shadows[0].radius, 13.0f);
    const auto fills = laid.recorder.of_kind(PaintKind::FilledRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].colour, rgb(0x151e2b));
    EXPECT_EQ(laid.recorder.of_kind(PaintKind::StrokedRect)[0].colour, rgb(0x273545));
    const auto lines = laid.recorder.of_kind(PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, premultiplied(40, 43, 46, 40));
    // The inset of 13 equals the corner radius seen in the shadow, so the line covers just the
    // straight part of the top edge.
    EXPECT_FLOAT_EQ(lines[0].points[0].x, outer.left() + 13.0f);
    EXPECT_FLOAT_EQ(lines[0].points[1].x, outer.right() - 13.0f);
    EXPECT_FLOAT_EQ(lines[0].points[0].y, outer.top() + 1.0f);
}

TEST(ScrollArea, KeptWidthDoesNotChangeWhenTheScrollBarAppears) {
    Laid laid;
    for (const bool keep : {false, true}) {
        std::vector<float> widths;
        // Content of 100 points fits the 600-point window and needs no bar; 2000 points overflow
        // it.
        for (const float content_height : {100.0f, 2000.0f}) {
            float width = 0.0f;
            // Two frames: the scroll bar follows the content of the frame before.
            for (int frame = 0; frame < 2; ++frame)
                laid.draw([&] {
                    fill_scroll_area(
                        keep ? "##kept" : "##plain",
                        [&] {
                            width = ImGui::GetContentRegionAvail().x;
                            ImGui::Dummy(ImVec2(10.0f, content_height));
                        },
                        keep);
                });
            widths.push_back(width);
        }
        // widths[0] was measured without a bar and widths[1] with one, so equality means the room
        // was reserved from the start.
        if (keep)
            EXPECT_FLOAT_EQ(widths[0], widths[1]);
        else
            EXPECT_GT(widths[0], widths[1]) << "without keeping, the bar takes its width";
    }
}

TEST(Shadow, FadesSmoothlyFromFullToNothingOverTheBlur) {
    Laid laid;
    const Rect rect{ImVec2(100, 100), ImVec2(300, 200)};
    const Shadow shadow{ImVec2(0, 7), 27.0f, 2.0f, premultiplied(0, 0, 0, 80)};
    int first = 0;
    laid.draw([&] {
        // The window may already hold vertices of its own; counting them first limits the loops
        // below to the shadow's.
        first = laid.list->VtxBuffer.Size;
        paint_shadow(Painter::window(), rect, 13.0f, shadow);
    });
    // The shadow covers the shape moved down by 7, grown by 2, then half the blur outside.
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    int alpha_max = 0, alpha_min = 255;
    for (int i = first; i < laid.list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = laid.list->VtxBuffer[i];
        top = std::min(top, v.pos.y);
        bottom = std::max(bottom, v.pos.y);
        left = std::min(left, v.pos.x);
        right = std::max(right, v.pos.x);
        // ImGui's default colour packing puts alpha in the top byte.
        const int a = static_cast<int>(v.col >> 24);
        alpha_max = std::max(alpha_max, a);
        alpha_min = std::min(alpha_min, a);
    }
    // In numbers: top 91.5 and bottom 222.5. The offset is vertical only, so the sides are 84.5
    // and 315.5 without the 7.
    EXPECT_NEAR(top, 100.0f + 7.0f - 2.0f - 13.5f, 0.01f);
    EXPECT_NEAR(bottom, 200.0f + 7.0f + 2.0f + 13.5f, 0.01f);
    EXPECT_NEAR(left, 100.0f - 2.0f - 13.5f, 0.01f);
    EXPECT_NEAR(right, 300.0f + 2.0f + 13.5f, 0.01f);
    EXPECT_EQ(alpha_max, 80);
    EXPECT_EQ(alpha_min, 0);
    // Straight down from the bottom-right corner's centre (x = 302 - 15) the alpha falls in
    // small steps, never rising: no bands.
    std::vector<std::pair<float, int>> column;
    for (int i = first; i < laid.list->VtxBuffer.Size; ++i) {
        const ImDrawVert& v = laid.list->VtxBuffer[i];
        // The 15 in 302 - 15 is the radius 13 grown by the spread 2. Keeping y above 150 leaves
        // out the upper half, where the alpha would rise instead of fall.
        if (std::fabs(v.pos.x - 287.0f) < 0.01f && v.pos.y > 150.0f)
            column.push_back({v.pos.y, static_cast<int>(v.col >> 24)});
    }
    std::sort(column.begin(), column.end());
    // Pairs sort by y first, so the alphas now read from the shape outwards. Asking for 8 points
    // keeps the loop from passing on an almost empty column.
    ASSERT_GE(column.size(), 8u);
    for (std::size_t i = 1; i < column.size(); ++i) {
        EXPECT_LE(column[i].second, column[i - 1].second);
        EXPECT_LE(column[i - 1].second - column[i].second, 16);
    }
}

TEST(WrapLines, BreaksAtTheWidthAndKeepsLineBreaks) {
    HeadlessImGui gui;
    const TextStyle style{FontFamily::Proportional, 13.0f, rgb(0xb4c0cc)};
    gui.frames(1, [&] {
        // Measured with the same style inside a frame, so the limits below follow the font: 2.5
        // words hold two words and a space, but not a third word.
        const float word = text_size("word", style).x;
        const auto lines = wrap_lines("word word word\n\nend", style, word * 2.5f);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "word word");
        EXPECT_EQ(lines[1], "word");
        // The blank line between the two breaks stays as an empty entry.
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], "end");
        // Empty text still gives one line, not none.
        EXPECT_EQ(wrap_lines("", style, 100.0f).size(), 1u);
        // A word longer than the width is cut rather than looping or overflowing.
        const auto cut = wrap_lines("abcdefghijkl", style, word);
        EXPECT_GT(cut.size(), 1u);
        std::string joined;
        for (auto part : cut)
            joined += part;
        // Joining the pieces gives back the input, so a cut neither drops characters nor adds a
        // hyphen.
        EXPECT_EQ(joined, "abcdefghijkl");
    });
}

TEST(WrappedLabel, CentresEachLineInItsBox) {
    Laid laid;
    const TextStyle style{FontFamily::Proportional, 13.0f, rgb(0xb4c0cc)};
    Rect box;
    laid.draw([&] { box = wrapped_label("a long line\nx", style, 300.0f, 0.5f); });
    EXPECT_FLOAT_EQ(box.width(), 300.0f);
    // Two lines of 13 points each, with no extra spacing between them.
    EXPECT_FLOAT_EQ(box.height(), 26.0f);
    const PaintRecord* x = laid.recorder.find_text("x");
    ASSERT_NE(x, nullptr);
    // The short line is centred in the full 300 points on its own, not lined up with the start of
    // the longer one.
    EXPECT_NEAR(x->rect.centre().x, box.centre().x, 0.01f);
    EXPECT_FLOAT_EQ(x->rect.top(), box.top() + 13.0f);
}

TEST(Rows, CentredRowFromTheRightAndCentredItems) {
    Laid laid;
    laid.draw([&] {
        const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        // place takes the size of the coming item and moves the cursor, so it must be called
        // before that item is submitted.
        RowFromRight from_right(4.0f);
        from_right.place(ImVec2(34, 30));
        const ImVec2 first = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(34, 30));
        from_right.place(ImVec2(20, 10));
        const ImVec2 second = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(20, 10));
        from_right.finish();
        EXPECT_FLOAT_EQ(first.x, right - 34.0f);
        // The second item ends one gap of 4 left of the first: 34 + 4 + 20 puts its start 58
        // points from the right edge.
        EXPECT_FLOAT_EQ(second.x, right - 34.0f - 4.0f - 20.0f);
        // Heights of 30 and 10 still share one top, so this row does not centre vertically.
        EXPECT_FLOAT_EQ(second.y, first.y);

        const float top = ImGui::GetCursorScreenPos().y;
        EXPECT_GE(top, first.y + 30.0f);
        const float left = ImGui::GetCursorScreenPos().x;
        Row row(5.0f, 20.0f);
        row.place(ImVec2(10, 8));
        EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().x, left);
        // An 8-point item in a 20-point row moves down by (20 - 8) / 2 = 6.
        EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y, top + 6.0f);
        ImGui::Dummy(ImVec2(10, 8));
        row.place(ImVec2(12, 20));
        // The first item's width 10 plus the gap 5.
        EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().x, left + 15.0f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y, top);
        ImGui::Dummy(ImVec2(12, 20));
        row.finish();
        EXPECT_GE(ImGui::GetCursorScreenPos().y, top + 20.0f);

        const float avail = ImGui::GetContentRegionAvail().x;
        const float x0 = ImGui::GetCursorScreenPos().x;
        centre_next(100.0f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().x, x0 + (avail - 100.0f) / 2.0f);
    });
}

TEST(Spinner, AsksForTheNextFrame) {
    Laid laid;
    testing::RecordingWindow window;
    laid.draw([&] { spinner(24.0f, rgb(0xe23d4d), window); });
    // The animation moves on only if another frame is drawn, so drawing it must request exactly
    // one repaint.
    EXPECT_EQ(window.requests(), (std::vector<std::string>{"repaint"}));
    const auto arc = laid.recorder.of_kind(PaintKind::Polyline);
    ASSERT_EQ(arc.size(), 1u);
    EXPECT_EQ(arc[0].colour, rgb(0xe23d4d));
    EXPECT_LE(arc[0].rect.width(), 24.0f);
    EXPECT_FLOAT_EQ(round_to_32nds(10.01f), 10.0f);
    // 0.14 × 333 = 46.62, times 32 is 1491.84, which rounds to 1492, and 1492 / 32 = 46.625.
    EXPECT_FLOAT_EQ(round_to_32nds(0.14f * 333.0f), 46.625f);
}

}  // namespace
}  // namespace tidebell::ui
