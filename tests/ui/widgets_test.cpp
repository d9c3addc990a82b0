/*
 * Draws the widgets in a headless ImGui and checks the list of shapes and texts they painted, each
 * with its colour, size and place. A `Frame` clears the list and runs one frame, so the checks see
 * the last frame drawn. A `Pointer` moves and presses the mouse between such frames, and the
 * widget's body is run again each time to show how it reacts. The tests of the sign-in banner use
 * a fixture of their own, because the banner also changes state that has to last from frame to
 * frame.
 */
#include "ui/widgets.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "commands/core_commands.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr Colour kGreen = rgb(0x52bf9f);

// A full-screen window at the origin, as views draw into.
using testing::in_window;

// Draws one frame and keeps what it painted.
struct Frame {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;

    // The list of the former frame is dropped, but ImGui's own state in `gui`, such as the pointer
    // and the widget held down, carries over to the next draw. Hovering and clicking depend on
    // that.
    void draw(const std::function<void()>& body) {
        recorder.clear();
        gui.frames(1, [&] { in_window(body); });
    }
    std::vector<PaintRecord> of(PaintKind kind) const { return recorder.of_kind(kind); }
};

// Moves the pointer to the middle of the widget recorded under `id`, optionally presses and
// releases the primary button over it, and runs one more frame. The pointer reaches the
// toolkit at the start of the next frame, so each step is one frame.
struct Pointer {
    Frame& frame;

    // The first draw is needed to learn where the widget is, the second lets it see the pointer. A
    // missing id ends just this method, so `press` and `click` still go on after the failure.
    void hover(const std::string& id, const std::function<void()>& body) {
        frame.draw(body);
        const auto rect = frame.recorder.widget_rect(id);
        ASSERT_TRUE(rect) << id;
        ImGui::GetIO().MousePos = rect->centre();
        frame.draw(body);
    }
    // Leaves the button down, so that a test can look at the pressed state after this third frame.
    void press(const std::string& id, const std::function<void()>& body) {
        hover(id, body);
        ImGui::GetIO().MouseDown[0] = true;
        frame.draw(body);
    }
    // Runs the body four times: twice to hover, once to press, once to release. Tests that collect
    // one result per draw therefore find the click in the fourth.
    void click(const std::string& id, const std::function<void()>& body) {
        press(id, body);
        ImGui::GetIO().MouseDown[0] = false;
        frame.draw(body);
    }
};

// The result points into `records`, so pass a vector that outlives it and not the temporary that
// `Frame::of` returns.
const PaintRecord* first(const std::vector<PaintRecord>& records, Colour colour) {
    for (const PaintRecord& r : records)
        if (r.colour == colour) return &r;
    return nullptr;
}

// Compared edge by edge, so that a failure tells which side is off.
void expect_rect(const Rect& actual, const Rect& expected) {
    EXPECT_FLOAT_EQ(actual.left(), expected.left());
    EXPECT_FLOAT_EQ(actual.top(), expected.top());
    EXPECT_FLOAT_EQ(actual.right(), expected.right());
    EXPECT_FLOAT_EQ(actual.bottom(), expected.bottom());
}

TEST(Badges, ThoseThatDoNotFitGiveWayLastFirst) {
    HeadlessImGui gui;
    gui.frames(1, [] {
        const std::vector<Badge> badges = {
            {"YOU", palette::kAccent}, {"LB #15", palette::kAccent}, {"R5 *", palette::kAccent}};
        // Each badge needs its own width and a gap of 5 before it, so all three need 15 points on
        // top of their widths. One point less drops the last badge, and the width of "YOU" without
        // its gap holds none. Zero and negative widths keep none either.
        const float you = tinted_chip_size("YOU").x;
        const float lb = tinted_chip_size("LB #15").x;
        const float all = 3 * 5.0f + you + lb + tinted_chip_size("R5 *").x;
        const struct {
            float width;
            std::size_t kept;
        } cases[] = {{all, 3},        {all - 1.0f, 2}, {5.0f + you + 5.0f + lb, 2},
                     {5.0f + you, 1}, {you, 0},        {0.0f, 0},
                     {-10.0f, 0}};
        for (const auto& c : cases)
            EXPECT_EQ(badges_that_fit(badges, c.width, 5.0f), c.kept) << c.width;
    });
}

// Both helpers choose the family and the colour themselves. The caption also fixes its size at 11,
// while the title takes the size it is given.
TEST(TextStyles, StrongAndCaptionUseTheSemiboldFamily) {
    const RichText title = strong_text("Clan", 18.0f);
    EXPECT_EQ(title.text, "Clan");
    EXPECT_EQ(title.style.family, FontFamily::Semibold);
    EXPECT_EQ(title.style.size, 18.0f);
    EXPECT_EQ(title.style.colour, rgb(0xeef2f6));
    const RichText caption = caption_text("AVG");
    EXPECT_EQ(caption.style.family, FontFamily::Semibold);
    EXPECT_EQ(caption.style.size, 11.0f);
    EXPECT_EQ(caption.style.colour, rgb(0x7e8c9a));
}

TEST(ChipBackdrop, HoverBrightensFillAndStrokeByOnePointThree) {
    Frame frame;
    const Colour fill = premultiplied(36, 10, 12, 41);
    const Colour stroke = premultiplied(102, 27, 35, 115);
    for (bool hovered : {false, true}) {
        frame.draw([&] {
            // The response is made by hand, so hovering can be switched on without a pointer or a
            // real widget.
            Response response;
            response.rect = Rect{ImVec2(10, 10), ImVec2(80, 30)};
            response.hovered = hovered;
            paint_chip_backdrop(Painter::window(), response, 5.0f, fill, stroke, true);
        });
        const float h = hovered ? 1.3f : 1.0f;
        const auto fills = frame.of(PaintKind::FilledRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, fill * h);
        EXPECT_EQ(fills[0].radius, 5.0f);
        const auto strokes = frame.of(PaintKind::StrokedRect);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].colour, stroke * h);
        EXPECT_EQ(strokes[0].width, 1.0f);
        // The highlight along the top, inset by the radius.
        const auto lines = frame.of(PaintKind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].colour, premultiplied(61, 61, 61, 12));
        // The rectangle runs from x 10 to 80, so the radius of 5 leaves 15 to 75. The line lies
        // one point below the top edge at y 10.
        EXPECT_FLOAT_EQ(lines[0].points[0].x, 15.0f);
        EXPECT_FLOAT_EQ(lines[0].points[1].x, 75.0f);
        EXPECT_FLOAT_EQ(lines[0].points[0].y, 11.0f);
    }
    // The factor applies to alpha as well and each channel is rounded: 36 becomes 46.8 and then
    // 47, 12 becomes 15.6 and then 16, and 41 becomes 53.3 and then 53.
    EXPECT_EQ(premultiplied(36, 10, 12, 41) * 1.3f, premultiplied(47, 13, 16, 53));
}

TEST(Chips, FrameTheLabelWithTheirMarginsAndColours) {
    struct Case {
        const char* name;
        // Called inside the frame by the loop below, since a chip can be drawn only while a frame
        // is open.
        std::function<Response()> draw;
        Margins margins;
        float radius;
        Colour fill;
        Colour stroke;
        TextStyle text;
        bool highlight;
    };
    const Colour amber = rgb(0xd6b05c);
    const std::vector<Case> cases = {
        {"tinted",
         [&] { return tinted_chip("LB #3", amber); },
         {7, 7, 2, 2},
         5.0f,
         amber * 0.16f,
         amber * 0.45f,
         {FontFamily::Semibold, 10.5f, amber},
         true},
        {"choice",
         [] { return choice_chip("Fleet", false); },
         {8, 8, 3, 3},
         7.0f,
         rgb(0x1e2a3a),
         rgb(0x273545),
         {FontFamily::Semibold, 10.5f, rgb(0x7e8c9a)},
         false},
        {"choice selected",
         [] { return choice_chip("Table", true); },
         {8, 8, 3, 3},
         7.0f,
         rgb(0xe23d4d),
         rgb(0xb82a39),
         {FontFamily::Semibold, 10.5f, rgb(0xfff1f2)},
         false},
        {"status",
         [&] { return status_chip("Live", kGreen); },
         {10, 10, 5, 5},
         13.0f,
         kGreen * 0.14f,
         kGreen * 0.45f,
         {FontFamily::Proportional, 11.0f, rgb(0xb4c0cc)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        Response response;
        // The response is copied out of the frame, because its rectangle is the outer edge that
        // the fill and the label are measured against.
        frame.draw([&] { response = c.draw(); });
        const auto texts = frame.of(PaintKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        const PaintRecord& text = texts[0];
        EXPECT_EQ(text.family, c.text.family);
        EXPECT_EQ(text.size, c.text.size);
        EXPECT_EQ(text.colour, c.text.colour);
        // The chip's fill is painted before other filled shapes, so the first record is the
        // background.
        const auto fills = frame.of(PaintKind::FilledRect);
        ASSERT_GE(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, c.fill);
        EXPECT_EQ(fills[0].radius, c.radius);
        expect_rect(fills[0].rect, response.rect);
        EXPECT_EQ(frame.of(PaintKind::StrokedRect)[0].colour, c.stroke);
        EXPECT_EQ(frame.of(PaintKind::Line).size(), c.highlight ? 1u : 0u);
        // The label sits inside the margins (the status chip's dot and spacing come first).
        const float lead = c.name == std::string("status") ? 8.0f + 6.0f : 0.0f;
        EXPECT_FLOAT_EQ(text.rect.left(), response.rect.left() + c.margins.left + lead);
        EXPECT_FLOAT_EQ(response.rect.right(), text.rect.right() + c.margins.right);
        // The text height is rounded up to whole points before the margins are added. For the
        // status chip the content is at least 8 high, the size of the square that holds the dot.
        EXPECT_FLOAT_EQ(response.rect.height(),
                        std::max(std::ceil(text.rect.height()), lead > 0 ? 8.0f : 0.0f) +
                            c.margins.top + c.margins.bottom);
    }
}

// The left margin of 10 and half of the 8-point square put the dot's centre 14 points in. The
// label follows after the whole square and a gap of 6, at 24 points.
TEST(Chips, StatusDotSitsInAnEightPointSquareBeforeTheLabel) {
    Frame frame;
    Response response;
    frame.draw([&] { response = status_chip("Live", kGreen); });
    const auto discs = frame.of(PaintKind::Disc);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].radius, 3.4f);
    EXPECT_EQ(discs[0].colour, kGreen);
    EXPECT_FLOAT_EQ(discs[0].points[0].x, response.rect.left() + 10.0f + 4.0f);
    const PaintRecord* text = frame.recorder.find_text("Live");
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->rect.left(), response.rect.left() + 10.0f + 8.0f + 6.0f);
    // Dot and label share a centre line.
    EXPECT_NEAR(discs[0].points[0].y, text->rect.centre().y, 0.01f);
}

TEST(Chips, HoveredChipBrightensAndChoiceChipClicks) {
    Frame frame;
    Pointer pointer{frame};
    Response response;
    auto body = [&] { response = choice_chip("Fleet", false); };
    // The steps after this hover are done by hand instead of with `Pointer::click`, so that the
    // response can be read between press and release.
    pointer.hover("Fleet", body);
    EXPECT_TRUE(response.hovered);
    EXPECT_EQ(frame.of(PaintKind::FilledRect)[0].colour, rgb(0x1e2a3a) * 1.3f);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    ImGui::GetIO().MouseDown[0] = true;
    frame.draw(body);
    EXPECT_TRUE(response.pressed);
    // Pressing alone is not a click; it counts when the button is released over the chip.
    EXPECT_FALSE(response.clicked);
    ImGui::GetIO().MouseDown[0] = false;
    frame.draw(body);
    EXPECT_TRUE(response.clicked);
}

TEST(Buttons, PrimaryAndSecondaryLooksAndMinimumHeight) {
    Frame frame;
    Response secondary;
    Response primary;
    frame.draw([&] {
        secondary = secondary_button("Cancel");
        primary = primary_button("Save");
    });
    EXPECT_GE(secondary.rect.height(), 32.0f);
    EXPECT_GE(primary.rect.height(), 32.0f);
    // Records come in painting order, so the first fill belongs to "Cancel" and the second to
    // "Save".
    const auto fills = frame.of(PaintKind::FilledRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].colour, rgb(0x1e2a3a));
    EXPECT_EQ(fills[0].radius, 9.0f);
    EXPECT_EQ(fills[1].colour, rgb(0xe23d4d));
    const auto strokes = frame.of(PaintKind::StrokedRect);
    ASSERT_EQ(strokes.size(), 1u);  // the primary button has no border
    EXPECT_EQ(strokes[0].colour, rgb(0x273545));
    const PaintRecord* cancel = frame.recorder.find_text("Cancel");
    const PaintRecord* save = frame.recorder.find_text("Save");
    ASSERT_TRUE(cancel && save);
    EXPECT_EQ(cancel->family, FontFamily::Proportional);
    EXPECT_EQ(cancel->colour, rgb(0xb4c0cc));
    EXPECT_EQ(save->family, FontFamily::Semibold);
    EXPECT_EQ(save->colour, rgb(0xfff1f2));
    // The label is centred in the button on both axes. The small tolerance leaves room for float
    // rounding.
    EXPECT_NEAR(save->rect.centre().x, primary.rect.centre().x, 0.01f);
    EXPECT_NEAR(save->rect.centre().y, primary.rect.centre().y, 0.01f);
}

TEST(Buttons, HoveredButtonGrowsByOnePoint) {
    Frame frame;
    Pointer pointer{frame};
    Response response;
    pointer.hover("Save", [&] { response = primary_button("Save"); });
    ASSERT_TRUE(response.hovered);
    // Just the painted fill grows, by one point on each side. The rectangle in the response does
    // not include the growth, so code that lays things out around it is not affected.
    expect_rect(frame.of(PaintKind::FilledRect)[0].rect, response.rect.expanded(1.0f));
}

TEST(SegmentedTabs, ClickReportsTheTabCurrentOneIncluded) {
    const std::vector<std::string> labels = {"Battle", "History", "Clan"};
    // Tab 0 is the current one. Clicking it is reported like any other, so the caller has to cope
    // with a choice that changes nothing.
    for (std::size_t target : {std::size_t{2}, std::size_t{0}}) {
        SCOPED_TRACE(target);
        Frame frame;
        Pointer pointer{frame};
        std::vector<std::optional<std::size_t>> results;
        auto body = [&] { results.push_back(segmented_tabs(labels, 0, false)); };
        pointer.click(labels[target], body);
        // One result for each of the four frames of a click: the press in the third reports
        // nothing yet, the release in the fourth gives the tab's index.
        ASSERT_EQ(results.size(), 4u);
        EXPECT_EQ(results[0], std::nullopt);
        EXPECT_EQ(results[2], std::nullopt);
        EXPECT_EQ(results[3], target);
    }
}

TEST(SegmentedTabs, LooksOfCurrentAndHoveredTabsAndTheKeyHint) {
    const std::vector<std::string> labels = {"Battle", "History"};
    Frame frame;
    Pointer pointer{frame};
    // The last argument turns on the key hint. The key is counted from one, so the tab with index
    // 1 is announced as "press 2".
    pointer.hover("History", [&] { segmented_tabs(labels, 0, true); });
    const auto fills = frame.of(PaintKind::FilledRect);
    // Frame, the hover slot of tab 2, the current tab's fill.
    ASSERT_NE(first(fills, rgb(0x1e2a3a)), nullptr);
    const PaintRecord* slot = first(fills, rgb(0x28374a));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->radius, 10.0f);
    // The hover slot and the current tab's fill each cover the whole widget, so what lights up is
    // also what can be clicked.
    expect_rect(slot->rect, *frame.recorder.widget_rect("History"));
    const PaintRecord* current = first(fills, rgb(0xe23d4d));
    ASSERT_NE(current, nullptr);
    expect_rect(current->rect, *frame.recorder.widget_rect("Battle"));
    EXPECT_GE(current->rect.height(), 26.0f);
    EXPECT_EQ(frame.recorder.find_text("Battle")->colour, rgb(0xfff1f2));
    EXPECT_EQ(frame.recorder.find_text("History")->colour, rgb(0xb4c0cc));
    EXPECT_NE(frame.recorder.find_text("History · press 2"), nullptr);
    // The frame's margins of 3 around the tabs.
    const auto outline = frame.of(PaintKind::StrokedRect);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].radius, 13.0f);
    // The outline lies 3 points outside the first tab.
    EXPECT_FLOAT_EQ(outline[0].rect.left() + 3.0f, current->rect.left());
}

TEST(IconButton, FillBorderAndIconColourFollowTheState) {
    struct Case {
        const char* state;
        bool active;
        Colour fill, border, icon;
    };
    const Case cases[] = {
        {"rest", false, rgb(0x1e2a3a), rgb(0x273545), rgb(0xb4c0cc)},
        {"rest", true, rgb(0x1e2a3a), rgb(0xe23d4d), rgb(0xe23d4d)},
        {"hovered", false, rgb(0x28374a), rgb(0x3b4c60), rgb(0xeef2f6)},
        {"pressed", false, rgb(0x151e2b), rgb(0x3b4c60), rgb(0xe23d4d)},
    };
    // The state text decides how far the pointer goes: not at all, over the button, or down on it.
    // At rest, an active button differs in its border and icon while the fill stays the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.active ? " active" : ""));
        Frame frame;
        Pointer pointer{frame};
        Response response;
        auto body = [&] { response = icon_button(IconKind::Search, "Find a player", c.active); };
        const bool pressed = std::string(c.state) == "pressed";
        if (std::string(c.state) == "hovered")
            pointer.hover("Find a player", body);
        else if (pressed)
            pointer.press("Find a player", body);
        else
            frame.draw(body);
        EXPECT_FLOAT_EQ(response.rect.width(), 34.0f);
        EXPECT_FLOAT_EQ(response.rect.height(), 34.0f);
        const auto fills = frame.of(PaintKind::FilledRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, c.fill);
        EXPECT_EQ(fills[0].radius, 9.0f);
        EXPECT_EQ(frame.of(PaintKind::StrokedRect)[0].colour, c.border);
        const auto circle = frame.of(PaintKind::Circle);
        ASSERT_EQ(circle.size(), 1u);
        EXPECT_EQ(circle[0].colour, c.icon);
        EXPECT_EQ(circle[0].width, 1.7f);
        // Pressed moves the icon a point down: the lens of Search sits at 0.42 of the inset.
        const float inset_top = response.rect.top() + 34.0f * 0.12f;
        // The icon's box leaves 12 % free on each side: it starts 4.08 points down and is 25.84
        // high. 0.42 of that is 10.85, so the lens has its centre 14.93 points below the button's
        // top, or 15.93 when pressed.
        EXPECT_FLOAT_EQ(circle[0].points[0].y,
                        inset_top + 0.42f * 34.0f * 0.76f + (pressed ? 1.0f : 0.0f));
    }
}

TEST(CloseButton, CrossOfTwoLinesAndAClick) {
    Frame frame;
    Pointer pointer{frame};
    std::vector<bool> clicks;
    pointer.click("close_button", [&] { clicks.push_back(close_button()); });
    // One answer per frame of the click: the button reports true in the frame of the release and
    // not while it is hovered or held.
    EXPECT_EQ(clicks, (std::vector<bool>{false, false, false, true}));
    const auto lines = frame.of(PaintKind::Line);
    ASSERT_EQ(lines.size(), 2u);
    const Rect rect = *frame.recorder.widget_rect("close_button");
    EXPECT_FLOAT_EQ(rect.width(), 22.0f);
    // Both strokes reach 5 points from the centre. The first starts at the upper left and the
    // second on the lower side, which makes them cross.
    EXPECT_FLOAT_EQ(lines[0].points[0].x, rect.centre().x - 5.0f);
    EXPECT_FLOAT_EQ(lines[0].points[0].y, rect.centre().y - 5.0f);
    EXPECT_FLOAT_EQ(lines[1].points[0].y, rect.centre().y + 5.0f);
    EXPECT_EQ(lines[0].width, 1.6f);
    EXPECT_EQ(lines[0].colour, rgb(0xeef2f6));  // still hovered after the click
}

TEST(WindowControlButton, HoverFillAndGlyphPerKind) {
    struct Case {
        WindowControl kind;
        Colour hover_fill;
        Colour hovered_glyph;
        PaintKind glyph;
        std::size_t glyph_count;
    };
    const Case cases[] = {
        {WindowControl::Minimise, premultiplied(22, 22, 22, 22), rgb(0x7e8c9a), PaintKind::Line, 1},
        {WindowControl::Maximise, premultiplied(22, 22, 22, 22), rgb(0x7e8c9a),
         PaintKind::StrokedRect, 1},
        {WindowControl::Close, rgb(0xc42b37), rgb(0xffffff), PaintKind::Line, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The widget's id contains the enum's integer value, so it is put together here in the
        // same way to find the rectangle.
        const std::string id = "window_control/" + std::to_string(static_cast<int>(c.kind));
        Frame frame;
        Pointer pointer{frame};
        std::vector<bool> clicks;
        auto body = [&] { clicks.push_back(window_control_button(c.kind)); };
        frame.draw(body);
        // At rest a button has no background at all, just its glyph.
        EXPECT_TRUE(frame.of(PaintKind::FilledRect).empty());
        ASSERT_EQ(frame.of(c.glyph).size(), c.glyph_count);
        EXPECT_EQ(frame.of(c.glyph)[0].colour, rgb(0x7e8c9a));
        const Rect rect = *frame.recorder.widget_rect(id);
        EXPECT_FLOAT_EQ(rect.width(), 34.0f);
        EXPECT_FLOAT_EQ(rect.height(), 30.0f);
        clicks.clear();
        pointer.click(id, body);
        EXPECT_TRUE(clicks.back());
        // The pointer is still over the button after the click, so this last frame shows the
        // hovered look. For the close button the glyph changes colour along with the fill.
        const auto fills = frame.of(PaintKind::FilledRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, c.hover_fill);
        EXPECT_EQ(fills[0].radius, 6.0f);
        EXPECT_EQ(frame.of(c.glyph)[0].colour, c.hovered_glyph);
        EXPECT_EQ(frame.of(c.glyph)[0].width, 1.4f);
    }
}

TEST(NoticeBanner, AmberFrameDotAndLabel) {
    Frame frame;
    frame.draw([] { notice_banner("Delayed"); });
    const auto fills = frame.of(PaintKind::FilledRect);
    ASSERT_EQ(fills.size(), 1u);
    // The amber 0xd6b05c is (214, 176, 92). At 12 % that gives 25.7, 21.1 and 11.0 with an alpha
    // of 30.6, which round to these bytes. The next check states the same colour as a product.
    EXPECT_EQ(fills[0].colour, premultiplied(26, 21, 11, 31));
    EXPECT_EQ(fills[0].colour, rgb(0xd6b05c) * 0.12f);
    EXPECT_EQ(frame.of(PaintKind::StrokedRect)[0].colour, rgb(0xd6b05c) * 0.45f);
    const PaintRecord* text = frame.recorder.find_text("Delayed");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size, 12.0f);
    // The label starts 27 points in: a margin of 12, the dot's square of 8 and a gap of 7.
    EXPECT_FLOAT_EQ(text->rect.left(), fills[0].rect.left() + 12.0f + 8.0f + 7.0f);
}

TEST(TitledCard, LeftAlignedValueOverCaptionWithStripeAndTopLine) {
    Frame frame;
    const Colour cyan = rgb(0x22d3ee);
    frame.draw([&] { titled_card("Avg PR", "1,742", cyan, false, 20.0f); });
    const auto fills = frame.of(PaintKind::FilledRect);
    // The card's own fill comes first and the stripe is painted over it, so the order of the
    // records matters below.
    ASSERT_EQ(fills.size(), 2u);
    const Rect outer = fills[0].rect;
    EXPECT_EQ(fills[0].colour, rgb(0x1e2a3a));
    EXPECT_EQ(fills[0].radius, 10.0f);
    const PaintRecord& stripe = fills[1];
    // The stripe is 3 points wide, stands one point inside the left edge and stops 9 points short
    // of the top and bottom. It keeps clear of the border and of the corners with their radius of
    // 10.
    expect_rect(stripe.rect, Rect{ImVec2(outer.left() + 1, outer.top() + 9),
                                  ImVec2(outer.left() + 4, outer.bottom() - 9)});
    EXPECT_EQ(stripe.colour, cyan * 0.85f);
    EXPECT_EQ(stripe.corners, kCornersRight);
    EXPECT_EQ(stripe.radius, 2.0f);
    const PaintRecord* value = frame.recorder.find_text("1,742");
    const PaintRecord* caption = frame.recorder.find_text("Avg PR");
    ASSERT_TRUE(value && caption);
    EXPECT_EQ(value->family, FontFamily::Semibold);
    EXPECT_EQ(value->size, 20.0f);
    EXPECT_EQ(caption->size, 10.0f);
    EXPECT_EQ(caption->colour, rgb(0x7e8c9a));
    EXPECT_FLOAT_EQ(value->rect.left(), outer.left() + 15.0f);
    EXPECT_FLOAT_EQ(caption->rect.left(), outer.left() + 15.0f);
    // The value must end above the start of the caption, so the two cannot overlap.
    EXPECT_LT(value->rect.bottom(), caption->rect.top());
    const auto lines = frame.of(PaintKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, premultiplied(40, 43, 46, 40));
    EXPECT_FLOAT_EQ(lines[0].points[0].x, outer.left() + 13.0f);
    EXPECT_FLOAT_EQ(lines[0].points[1].x, outer.right() - 13.0f);
}

TEST(StatCardRow, EqualColumnsOfFullWidthCards) {
    Frame frame;
    const StatCard cards[] = {{"Battles", "12", rgb(0xeef2f6)},
                              {"Win rate", "54.2%", rgb(0x047857)},
                              {"Damage", "48.4K", rgb(0xc084fc)}};
    frame.draw([&] { stat_card_row(cards); });
    std::vector<Rect> tiles;
    // Cards are told apart by their fill colour, so that other filled shapes in the row are not
    // counted as cards.
    for (const PaintRecord& r : frame.of(PaintKind::FilledRect))
        if (r.colour == rgb(0x1e2a3a)) tiles.push_back(r.rect);
    ASSERT_EQ(tiles.size(), 3u);
    // A difference of up to one point is accepted, which leaves room for columns rounded to whole
    // points.
    EXPECT_NEAR(tiles[0].width(), tiles[1].width(), 1.0f);
    EXPECT_NEAR(tiles[1].width(), tiles[2].width(), 1.0f);
    // The window is 800 wide, so a third of it is at most about 267. More than 200 shows that a
    // card fills its column and does not shrink to its short text.
    EXPECT_GT(tiles[0].width(), 200.0f);  // each fills its third of the window
    EXPECT_LT(tiles[0].right(), tiles[1].left());
    EXPECT_EQ(frame.recorder.find_text("54.2%")->size, 23.0f);
}

TEST(EmptyStateCard, CentredColumnWithGlyphTitleBodyAndAction) {
    Frame frame;
    Pointer pointer{frame};
    std::vector<bool> results;
    auto body = [&] {
        results.push_back(
            empty_state_card(IconKind::Shield, "No battle", "Start a battle.", "Open folder"));
    };
    frame.draw(body);
    // Taken from the display and not from the card, so the wide tolerance on the disc is needed.
    // The texts are then compared with the disc itself, which allows a much tighter one.
    const float centre = ImGui::GetIO().DisplaySize.x * 0.5f;
    const auto discs = frame.of(PaintKind::Disc);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].radius, 31.0f);
    EXPECT_EQ(discs[0].colour, rgb(0x151e2b));
    EXPECT_NEAR(discs[0].points[0].x, centre, 9.0f);  // the window's padding is not centred
    const PaintRecord* title = frame.recorder.find_text("No battle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size, 18.0f);
    EXPECT_NEAR(title->rect.centre().x, discs[0].points[0].x, 0.01f);
    EXPECT_NEAR(frame.recorder.find_text("Start a battle.")->rect.centre().x, discs[0].points[0].x,
                0.01f);
    // The glyph square starts 0.14 × the available height down, at most 80 points.
    EXPECT_GT(discs[0].points[0].y - 52.0f, 80.0f);
    // Adds four more results to the one from the plain draw; the last belongs to the release, when
    // the button's click is returned as the card's answer.
    pointer.click("Open folder", body);
    EXPECT_TRUE(results.back());
}

// Plays the caller of `answer_banner`: it owns the status cache, the dialog flag and the way to
// fetch a status. They are members because a click takes several frames, and what the banner
// changes in one must still be there in the next.
struct SignInBannerTest : testing::SettingsFolderTest {
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;
    RecordingWindow window;
    // No battle reader and a job runner that drops its job: the status command gets by without
    // either.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    SignInStatusCache wg_status;
    bool show_wg_auth = false;
    // Calls the real command on the test's settings folder, so a refresh brings a true signed-out
    // answer and not a made-up one.
    std::function<nlohmann::json()> fetch_status = [this] { return get_wg_auth_status(*api); };

    // Draws one frame and returns what the banner reported. `drew` starts as false for each call,
    // so an earlier result cannot leak into this one.
    bool draw(bool loading, std::string_view error) {
        bool drew = false;
        recorder.clear();
        gui.frames(1, [&] {
            in_window([&] {
                drew = answer_banner({wg_status, show_wg_auth, fetch_status}, loading, error,
                                     IconKind::Swords, "Clan battles", window);
            });
        });
        return drew;
    }
};

// The return value and the painting have to agree: false means that nothing was drawn, so the
// caller can show its own content there.
TEST_F(SignInBannerTest, DrawsNothingWithoutLoadingOrAnError) {
    EXPECT_FALSE(draw(false, ""));
    EXPECT_TRUE(recorder.records().empty());
}

TEST_F(SignInBannerTest, LoadingShowsASpinnerThatAsksForFrames) {
    EXPECT_TRUE(draw(true, ""));
    const PaintRecord* text = recorder.find_text("Loading…");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->colour, rgb(0x7e8c9a));
    const auto arcs = recorder.of_kind(PaintKind::Polyline);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].colour, rgb(0xe23d4d));
    EXPECT_LE(arcs[0].rect.width(), 24.0f);
    // Exactly one request per frame. The spinner has to ask for the next frame itself, or it would
    // stand still until some other event caused a redraw.
    EXPECT_EQ(window.requests(), (std::vector<std::string>{"repaint"}));
}

TEST_F(SignInBannerTest, ErrorOffersSignInUnlessSignedIn) {
    const std::string_view failed = "Sign in to see your clan.";
    EXPECT_TRUE(draw(false, failed));
    EXPECT_NE(recorder.find_text("Sign in to see your clan."), nullptr);
    EXPECT_NE(recorder.find_text("Sign in with Wargaming"), nullptr);
    // Being signed in takes away the button but not the banner, since the error still has to be
    // shown.
    store_sign_in_status(wg_status, {{"signed_in", true}, {"account_id", 5012}});
    EXPECT_TRUE(draw(false, failed));
    EXPECT_EQ(recorder.find_text("Sign in with Wargaming"), nullptr);
    // This answer fails to decode, and a failed decode puts the cache back to signed out. The
    // button therefore returns, although the status before was signed in.
    store_sign_in_status(wg_status, {{"signed_in", "true"}});  // only the boolean counts
    EXPECT_TRUE(draw(false, failed));
    EXPECT_NE(recorder.find_text("Sign in with Wargaming"), nullptr);
}

TEST_F(SignInBannerTest, SignInClickRefreshesTheStatusAndOpensTheDialog) {
    const std::string_view failed = "Sign in to see your clan.";
    // The odd key marks the old answer. Without `signed_in` it also fails to decode and leaves an
    // error, so the last checks prove that the click replaced the whole answer and cleared that
    // error.
    store_sign_in_status(wg_status, {{"stale", true}});
    draw(false, failed);
    const auto rect = recorder.widget_rect("Sign in with Wargaming");
    ASSERT_TRUE(rect);
    // The click is played step by step, because `Pointer` works on a `Frame` and this fixture has
    // its own draw method. Each change of input needs a frame of its own to be seen.
    ImGui::GetIO().MousePos = rect->centre();
    draw(false, failed);
    ImGui::GetIO().MouseDown[0] = true;
    draw(false, failed);
    // Holding the button down must not open the dialog yet; that waits for the release.
    EXPECT_FALSE(show_wg_auth);
    ImGui::GetIO().MouseDown[0] = false;
    draw(false, failed);
    EXPECT_TRUE(show_wg_auth);
    EXPECT_EQ(wg_status.answer["signed_in"], false);
    EXPECT_FALSE(wg_status.answer.contains("stale"));
    EXPECT_TRUE(wg_status.error.empty()) << wg_status.error;
}

TEST(PlayerNameLine, TagNameAndBadgesOnOneCentreLine) {
    Frame frame;
    const Badge badges[] = {{"LB #3", rgb(0xd6b05c)}};
    frame.draw([&] { player_name_line("SEAL", "Bob", badges); });
    const PaintRecord* tag = frame.recorder.find_text("[SEAL]");
    const PaintRecord* name = frame.recorder.find_text("Bob");
    const PaintRecord* badge = frame.recorder.find_text("LB #3");
    ASSERT_TRUE(tag && name && badge);
    EXPECT_EQ(tag->size, 11.5f);
    EXPECT_EQ(tag->colour, rgb(0x7e8c9a));
    EXPECT_EQ(name->family, FontFamily::Semibold);
    EXPECT_EQ(name->size, 15.0f);
    EXPECT_FLOAT_EQ(name->rect.left(), tag->rect.right() + 5.0f);
    // The gap of 5 after the name is followed by the chip's own left margin of 7, so the badge's
    // text starts 12 points after the name.
    EXPECT_FLOAT_EQ(badge->rect.left(), name->rect.right() + 5.0f + 7.0f);
    EXPECT_NEAR(tag->rect.centre().y, name->rect.centre().y, 0.01f);
    EXPECT_NEAR(badge->rect.centre().y, name->rect.centre().y, 0.01f);

    // Without a tag there are no empty brackets, and a blank name is shown as a dash, so the line
    // does not vanish.
    frame.draw([] { player_name_line("", "", {}); });
    EXPECT_EQ(frame.of(PaintKind::Text).size(), 1u);  // no brackets
    EXPECT_NE(frame.recorder.find_text("—"), nullptr);
}

TEST(ShipLabel, TierClassNameAndNote) {
    Frame frame;
    frame.draw([] {
        ship_label("X", "BB", rgb(0xd2a070), "Montana", ShipNote{"premium", rgb(0xd6b05c)});
    });
    // The texts are recorded in reading order: tier, class, name, note. The checks below rely on
    // these positions.
    const auto texts = frame.of(PaintKind::Text);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "X");
    EXPECT_EQ(texts[0].family, FontFamily::Semibold);
    EXPECT_EQ(texts[1].colour, rgb(0xd2a070));
    EXPECT_EQ(texts[2].family, FontFamily::Proportional);
    EXPECT_EQ(texts[2].size, 10.5f);
    EXPECT_EQ(texts[3].size, 9.5f);
    EXPECT_EQ(texts[3].colour, rgb(0xd6b05c));
    EXPECT_FLOAT_EQ(texts[1].rect.left(), texts[0].rect.right() + 5.0f);
    // Without a note its text is left out entirely and not drawn as a blank one.
    frame.draw([] { ship_label("X", "BB", rgb(0xd2a070), "Montana", std::nullopt); });
    EXPECT_EQ(frame.of(PaintKind::Text).size(), 3u);
}

TEST(TableCells, AlignmentStylesAndHeaderHoverText) {
    Frame frame;
    Pointer pointer{frame};
    auto body = [] {
        if (ImGui::BeginTable("t", 2, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, 100.0f);
            ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, 100.0f);
            // The row is made taller than the text, so that centring in the row can be told apart
            // from sitting at its top.
            ImGui::TableNextRow(0, 30.0f);
            ImGui::TableNextColumn();
            table_header_cell("PLAYER", false);
            ImGui::TableNextColumn();
            table_header_cell("PR", true);
            ImGui::TableNextRow(0, 30.0f);
            // The first cell of this row is left empty on purpose. The value then lands under
            // "PR", and the two right-aligned texts can be compared by the right edge of one
            // column.
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            table_cell_text("2,214", rgb(0xc084fc));
            ImGui::EndTable();
        }
    };
    pointer.hover("PR", body);
    const PaintRecord* player = frame.recorder.find_text("PLAYER");
    const PaintRecord* pr = frame.recorder.find_text("PR");
    const PaintRecord* value = frame.recorder.find_text("2,214");
    ASSERT_TRUE(player && pr && value);
    EXPECT_EQ(player->size, 9.5f);
    EXPECT_EQ(player->colour, rgb(0x7e8c9a));
    EXPECT_EQ(value->family, FontFamily::Semibold);
    EXPECT_EQ(value->size, 13.0f);
    // Right-aligned cells end at their column's right edge, a header 2 points inside it so the
    // ink of its last capital is not clipped; both rows centre their labels.
    EXPECT_NEAR(pr->rect.right() + 2.0f, value->rect.right(), 0.01f);
    // "PLAYER" sits at the left of a 100-point column and "PR" at the right of the next, so a wide
    // gap must lie between them. Were "PR" left-aligned, it would be smaller.
    EXPECT_GT(pr->rect.left(), player->rect.right() + 50.0f);
    EXPECT_NEAR(player->rect.centre().y - frame.recorder.records().front().rect.top(), 15.0f,
                20.0f);
    // Hovering the header shows the explanation of its code. The text is fetched from
    // `stat_code_tooltip`, so new wording there does not break this test.
    EXPECT_NE(frame.recorder.find_text(*stat_code_tooltip("PR")), nullptr);
}

TEST(Decorations, AccentBarAndRule) {
    Frame frame;
    frame.draw([] {
        accent_bar();
        // A label after the bar shows how far the bar moves the next widget to the right.
        label("Title", TextStyle{});
    });
    const auto fills = frame.of(PaintKind::FilledRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0].rect.width(), 3.0f);
    EXPECT_FLOAT_EQ(fills[0].rect.height(), 18.0f);
    EXPECT_EQ(fills[0].radius, 2.0f);
    EXPECT_EQ(fills[0].colour, rgb(0xe23d4d));
    const PaintRecord* title = frame.recorder.find_text("Title");
    ASSERT_NE(title, nullptr);
    // The bar adds 9 points to the usual item spacing, and its own top lies 2 points below the top
    // of the text.
    EXPECT_FLOAT_EQ(title->rect.left(),
                    fills[0].rect.right() + ImGui::GetStyle().ItemSpacing.x + 9.0f);
    EXPECT_FLOAT_EQ(title->rect.top() + 2.0f, fills[0].rect.top());

    // One width for each case: below 24 nothing is drawn, 30 is used in full, and 200 is cut down
    // to 52.
    for (float width : {23.0f, 30.0f, 200.0f}) {
        SCOPED_TRACE(width);
        frame.draw([&] {
            ImGui::BeginChild("column", ImVec2(width, 20));
            accent_rule();
            ImGui::EndChild();
        });
        const auto lines = frame.of(PaintKind::Line);
        if (width < 24.0f) {
            EXPECT_TRUE(frame.recorder.records().empty());
            continue;
        }
        const float expected = std::min(width, 52.0f);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0].rect.width(), expected);
        EXPECT_EQ(lines[0].width, 1.5f);
        EXPECT_EQ(lines[0].colour, rgb(0xe23d4d) * 0.55f);
        const auto ticks = frame.of(PaintKind::FilledRect);
        // Ticks stand 9 points apart, the first one point in. A rule of 30 has ceil(29 / 9) = 4 of
        // them, at 1, 10, 19 and 28; a rule of 52 has ceil(51 / 9) = 6, the last at 46.
        ASSERT_EQ(ticks.size(), static_cast<std::size_t>(std::ceil((expected - 1.0f) / 9.0f)));
        EXPECT_FLOAT_EQ(ticks[0].rect.left(), lines[0].rect.left() + 1.0f);
        EXPECT_FLOAT_EQ(ticks[1].rect.left(), lines[0].rect.left() + 10.0f);
        EXPECT_FLOAT_EQ(ticks[0].rect.height(), 3.0f);
        EXPECT_EQ(ticks[0].colour, rgb(0xe23d4d) * 0.4f);
    }
}

TEST(SmallRows, ShortcutRowDrawsARaisedKeyCapBeforeItsDescription) {
    Frame frame;
    float after_row = 0;
    frame.draw([&] {
        shortcut_row("F1", "Toggle this shortcuts panel");
        // Read inside the frame, right after the row, since it is the place where the next widget
        // would go.
        after_row = ImGui::GetCursorScreenPos().y;
    });
    const auto cap = frame.recorder.widget_rect("F1");
    ASSERT_TRUE(cap);
    EXPECT_FLOAT_EQ(cap->width(), 62.0f);
    EXPECT_FLOAT_EQ(cap->height(), 23.0f);
    const auto fills = frame.of(PaintKind::FilledRect);
    ASSERT_EQ(fills.size(), 3u);
    // Shadow, body, gloss, in painting order.
    expect_rect(fills[0].rect, Rect{cap->min, ImVec2(cap->right(), cap->bottom() + 2)});
    EXPECT_EQ(fills[0].colour, rgb(0x05080d));
    expect_rect(fills[1].rect, *cap);
    EXPECT_EQ(fills[1].colour, rgb(0x1e2a3a));
    // The gloss covers the upper half, 11.5 of 23 points, so just its top corners are rounded.
    EXPECT_FLOAT_EQ(fills[2].rect.height(), 11.5f);
    EXPECT_EQ(fills[2].corners, kCornersTop);
    EXPECT_EQ(fills[2].colour, rgb(0x383838) * (10.0f / 255.0f));
    for (const PaintRecord& r : fills)
        EXPECT_EQ(r.radius, 10.0f);
    const auto outline = frame.of(PaintKind::StrokedRect);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].colour, rgb(0x273545));
    const PaintRecord* key = frame.recorder.find_text("F1");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->family, FontFamily::Semibold);
    EXPECT_EQ(key->size, 11.5f);
    EXPECT_NEAR(key->rect.centre().x, cap->centre().x, 0.01f);
    const PaintRecord* description = frame.recorder.find_text("Toggle this shortcuts panel");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->size, 12.5f);
    EXPECT_EQ(description->colour, rgb(0xb4c0cc));
    EXPECT_FLOAT_EQ(description->rect.left(), cap->right() + 12.0f);
    // The row leaves 7 points more than the usual spacing before whatever follows.
    EXPECT_NEAR(after_row, cap->bottom() + ImGui::GetStyle().ItemSpacing.y + 7.0f, 0.05f);
}

TEST(SmallRows, LoadingRowSpaceAboveTheSpinnerFollowsTheHeight) {
    Frame frame;
    RecordingWindow window;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const struct {
        float height;
        const char* message;
        float space;
    } cases[] = {{500, "Loading ladder…", 90}, {600, "Loading matchups…", 100}, {500, "", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        float top = 0;
        float middle = 0;
        float below = 0;
        frame.draw([&] {
            ImGui::BeginChild("column", ImVec2(300, c.height));
            // The positions are read inside the child window, before the row moves the cursor, so
            // that they are screen coordinates like those of the records. The child is 300 wide,
            // which puts its middle 150 to the right.
            top = ImGui::GetCursorScreenPos().y;
            middle = ImGui::GetCursorScreenPos().x + 150.0f;
            loading_row(c.message, window);
            below = ImGui::GetCursorScreenPos().y;
            ImGui::EndChild();
        });
        const auto arcs = frame.of(PaintKind::Polyline);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(arcs[0].colour, rgb(0xe23d4d));
        // Every point of the arc lies inside the 24-point square below the space.
        for (const ImVec2& p : arcs[0].points) {
            EXPECT_GE(p.y, top + c.space);
            EXPECT_LE(p.y, top + c.space + 24.0f);
            EXPECT_GE(p.x, middle - 12.0f);
            EXPECT_LE(p.x, middle + 12.0f);
        }
        // The message comes after the spinner's square of 24, the usual item spacing and another
        // 10 points.
        const float message_top = top + c.space + 24.0f + spacing + 10.0f;
        if (*c.message != 0) {
            const PaintRecord* text = frame.recorder.find_text(c.message);
            ASSERT_NE(text, nullptr);
            EXPECT_NEAR(text->rect.top(), message_top, 0.05f);
            EXPECT_EQ(text->size, 13.0f);
            EXPECT_EQ(text->colour, rgb(0x7e8c9a));
            EXPECT_NEAR(text->rect.centre().x, middle, 0.05f);
        }
        // Checked for the empty message too: the row takes up the same room down to the message
        // line, even if no text is painted there.
        EXPECT_GT(below, message_top);
    }
}

TEST(FilledButton, DisabledButtonKeepsItsShapeButTakesNoClick) {
    Frame frame;
    Pointer pointer{frame};
    const FilledButtonLook look{
        {FontFamily::Semibold, 14.0f, rgb(0xfff1f2)}, rgb(0xe23d4d), 10.0f, {150, 36}};
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        int clicks = 0;
        auto body = [&] {
            // Counts over all four frames of the click, so an enabled button that reported its
            // click twice would fail as well.
            if (filled_button("Go", look, enabled).clicked) ++clicks;
        };
        pointer.click("Go", body);
        EXPECT_EQ(clicks, enabled ? 1 : 0);
        const auto rect = frame.recorder.widget_rect("Go");
        ASSERT_TRUE(rect);
        // The size comes from the look and not from the label, and it is the same in both rounds,
        // so disabling the button does not move its neighbours.
        EXPECT_FLOAT_EQ(rect->width(), 150.0f);
        EXPECT_FLOAT_EQ(rect->height(), 36.0f);
        // The second round uses the same ImGui and the same id. Moving the pointer away lets it
        // begin without a button that is hovered from the first.
        ImGui::GetIO().MousePos = ImVec2(-100, -100);
    }
}

TEST(ArmorPresets, FirstPresetIsTheDefaultArmourProfile) {
    const std::vector<ArmorPreset> presets = armor_presets();
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(presets[0].name, "Battleship · T8–10");
    EXPECT_EQ(presets[0].class_code, "BB");
    EXPECT_EQ(presets[0].values,
              (std::array<std::uint32_t, 12>{32, 32, 380, 32, 380, 50, 32, 19, 460, 350, 350, 50}));
    // A fresh `UiState` starts with the values of the first preset. The two are compared here, so
    // a change to one of them, or a new preset put in front, fails until the other follows.
    EXPECT_EQ(UiState{}.armor_note_values, presets[0].values);
}

}  // namespace
}  // namespace tidebell::ui
