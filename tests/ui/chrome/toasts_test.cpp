/*
 * Tests toasts from their opacity over time to the effect of their buttons. `ToastFrames` draws
 * the toast area over a clickable view with a hand-driven clock, so fades and clicks are
 * repeatable. A click on a button only fills a `ToastRequests`; `apply_toast_requests` later turns
 * it into commands and state changes. The toasts being drawn are a copy of the list, so a
 * dismissal shows in the `ToastList` and not in the drawn vector.
 */
#include "ui/chrome/toasts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "commands/core_commands.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/manual_clock.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::ManualClock;

// The defaults give a plain "Saved" toast without a button, so the opacity cases need name only
// the times.
Toast toast_at(ToastClock::time_point created, nanoseconds lifetime, ToastKind kind = {},
               std::string text = "Saved", std::optional<ToastAction> action = {}) {
    return Toast{kind, std::move(text), std::move(action), created, lifetime};
}

// Opacity is limited by two ramps: age divided by 0.16 s on the way in, and time left divided by
// 0.4 s on the way out. At 4400 ms of 4600 ms, 0.2 s remain and give 0.5. Outside the lifetime the
// result is held at 0.
TEST(ToastOpacity, FadesInOverASixthOfASecondAndOutOverTheLastFortieth) {
    const ToastClock::time_point pushed(std::chrono::hours(1));
    const nanoseconds life = kToastLifetime;  // 4.6 s
    const struct {
        nanoseconds lifetime;
        milliseconds at;
        float opacity;
    } cases[] = {
        {life, milliseconds(-500), 0.0f},  // a clock behind the push counts as the push
        {life, milliseconds(0), 0.0f},
        {life, milliseconds(80), 0.5f},
        {life, milliseconds(160), 1.0f},
        {life, milliseconds(4200), 1.0f},
        {life, milliseconds(4400), 0.5f},
        {life, milliseconds(4600), 0.0f},
        {life, milliseconds(6000), 0.0f},
        // Exactly long enough to touch 1 at 0.16 s.
        {milliseconds(560), milliseconds(160), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(toast_opacity(toast_at(pushed, c.lifetime), pushed + c.at), c.opacity, 1e-4)
            << c.at.count() << " ms of " << c.lifetime.count() << " ns";

    // Shorter than 0.56 s: the peak is where both ramps meet, below 1.
    const Toast brief = toast_at(pushed, milliseconds(400));
    float peak = 0.0f;
    for (int ms = 0; ms <= 400; ++ms)
        peak = std::max(peak, toast_opacity(brief, pushed + milliseconds(ms)));
    EXPECT_NEAR(peak, 0.4f / 0.56f, 0.01f);
    EXPECT_LT(peak, 1.0f);
}

// Draws the toast area for a few frames at the harness's viewport.
struct ToastFrames {
    HeadlessImGui gui{1200, 800};
    ManualClock clock;
    std::vector<Toast> toasts;
    ToastRequests requests;
    // Goes up only when a click reaches the view below, which tells whether the toast area let it
    // through.
    int clicks_beneath = 0;

    void draw() {
        // Cleared on each frame, so a request lasts only for the frame in which its button was
        // clicked.
        requests = {};
        draw_toast_area(*ImGui::GetMainViewport(), toasts, clock.now(), requests);
        // The view underneath, drawn after the toasts as the central panel is.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        // This window fills the display. Without NoBringToFrontOnFocus a click on it would raise
        // it over the toasts and spoil later clicks.
        ImGui::Begin("beneath", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        if (interact(Rect::from_size(ImVec2(0, 0), ImGui::GetIO().DisplaySize), "beneath").clicked)
            ++clicks_beneath;
        ImGui::End();
    }
    void frames(int count) {
        gui.frames(count, [&] { draw(); });
    }
    // Clicks the middle of `rect`; the requests are those of the frame the button was released.
    void click(const Rect& rect) {
        // A harness click takes more than one frame and `draw` resets the requests every time, so
        // the filled ones are kept aside here. If no button was hit, the requests end up empty.
        ToastRequests filled;
        gui.click(rect.centre().x, rect.centre().y, [&] {
            draw();
            if (requests.open_folder || requests.share_battle) filled = requests;
        });
        requests = filled;
    }
};

TEST(ToastCards, OnlyTheShadowKeepsItsColourWhileACardFades) {
    ToastFrames f;
    const Colour amber = rgb(0xd6b05c);
    // The opacities become ages of 0, 80 and 160 ms. The clock stands still within each pass, so
    // both frames draw the same opacity.
    for (const float opacity : {0.0f, 0.5f, 1.0f}) {
        // Pushed 80 ms before `now` per half of opacity, on the way in.
        f.toasts = {toast_at(f.clock.now() - milliseconds(static_cast<int>(opacity * 160)),
                             kToastLifetime, ToastKind::PersonalBest, "New best: 212,400 damage")};
        f.frames(1);  // the area takes its size from the frame before
        // Created after the first frame so that it holds the second frame alone; the exact counts
        // below depend on that.
        PaintRecorder recorder;
        f.frames(1);
        const auto shadows = recorder.of_kind(PaintKind::Shadow);
        ASSERT_FALSE(shadows.empty()) << opacity;
        // The same alpha of 80 is expected at every opacity, whereas the colours below are
        // multiplied by it.
        EXPECT_EQ(shadows.back().colour, premultiplied(0, 0, 0, 80)) << opacity;
        EXPECT_EQ(shadows.back().points.front().y, 7.0f);
        EXPECT_EQ(shadows.back().width, 27.0f);

        const PaintRecord* text = recorder.find_text("New best: 212,400 damage");
        if (opacity == 0.0f) {
            // Nothing but the shadow shows at the instant of the push.
            EXPECT_EQ(text, nullptr);
            EXPECT_TRUE(recorder.of_kind(PaintKind::FilledRect).empty());
            EXPECT_TRUE(recorder.of_kind(PaintKind::ConvexFill).empty());
            // Skips the remaining checks, which would read the text record that is null at opacity
            // 0.
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->colour, rgb(0xeef2f6) * opacity);
        EXPECT_EQ(text->size, 12.5f);
        const auto fills = recorder.of_kind(PaintKind::FilledRect);
        const auto strokes = recorder.of_kind(PaintKind::StrokedRect);
        ASSERT_EQ(fills.size(), 2u);  // the card, then the accent bar
        EXPECT_EQ(fills[0].colour, rgb(0x151e2b) * opacity);
        EXPECT_EQ(fills[0].radius, 10.0f);
        // The border and the bar have a strength of their own besides the fade: at opacity 0.5 the
        // border is amber times 0.275 and the bar amber times 0.425.
        EXPECT_EQ(strokes.back().colour, amber * (0.55f * opacity));
        const Rect& card = fills[0].rect;
        const Rect& bar = fills[1].rect;
        EXPECT_EQ(fills[1].colour, amber * (0.85f * opacity));
        // The bar starts one pixel inside the card, past its border, and stops 7 short of the top
        // and the bottom.
        EXPECT_FLOAT_EQ(bar.left(), card.left() + 1);
        EXPECT_FLOAT_EQ(bar.width(), 3);
        EXPECT_FLOAT_EQ(bar.top(), card.top() + 7);
        EXPECT_FLOAT_EQ(bar.bottom(), card.bottom() - 7);
        EXPECT_EQ(fills[1].corners, kCornersRight);
        // The star: two triangles in the kind colour.
        const auto star = recorder.of_kind(PaintKind::ConvexFill);
        ASSERT_EQ(star.size(), 2u);
        EXPECT_EQ(star[0].colour, amber * opacity);
        // The card sits 14 from the right edge and 34 above the bottom, 380 wide.
        EXPECT_FLOAT_EQ(card.right(), 1200 - 14);
        // In the 1200 by 800 window the card therefore runs from 806 to 1186 across and ends at
        // 766.
        EXPECT_FLOAT_EQ(card.bottom(), 800 - 34);
        EXPECT_FLOAT_EQ(card.width(), 380);
    }
}

TEST(ToastCards, EachKindHasItsColourAndIcon) {
    const struct {
        ToastKind kind;
        Colour colour;
        PaintKind icon_part;
        std::size_t parts;
    } cases[] = {
        {ToastKind::Started, rgb(0xe23d4d), PaintKind::Disc, 1},
        {ToastKind::Success, rgb(0x5cb892), PaintKind::Polyline, 1},
        {ToastKind::Failure, rgb(0xe06b63), PaintKind::Disc, 1},  // the dot under the stroke
        {ToastKind::PersonalBest, rgb(0xd6b05c), PaintKind::ConvexFill, 2},
    };
    ToastFrames f;
    for (const auto& c : cases) {
        // One second is past the 0.16 s fade in and well before the fade out, so colours are at
        // full strength and can be compared without scaling.
        f.toasts = {toast_at(f.clock.now() - std::chrono::seconds(1), kToastLifetime, c.kind)};
        PaintRecorder recorder;
        f.frames(2);
        std::vector<PaintRecord> icon;
        // Other parts of a frame may use the same kind of shape, so only those in the toast's own
        // colour count as icon.
        for (const PaintRecord& r : recorder.of_kind(c.icon_part))
            if (r.colour == c.colour) icon.push_back(r);
        EXPECT_EQ(icon.size(), c.parts * 2) << static_cast<int>(c.kind);  // two frames
        EXPECT_EQ(toast_kind_colour(c.kind), c.colour);
    }
}

TEST(ToastCards, ClicksFallThroughUnlessAToastOffersAnAction) {
    // A fixed time, since the toasts are built before any `ToastFrames` and its clock exist. The
    // clock has to start soon after it, or the toasts would not be showing.
    const auto shown = ToastClock::time_point(std::chrono::hours(1)) - std::chrono::seconds(1);
    const Toast plain = toast_at(shown, kToastLifetime, ToastKind::Success, "Settings saved");
    const Toast card = toast_at(shown, kActionToastLifetime, ToastKind::Success, "Card saved",
                                ToastAction{ToastAction::Kind::RevealFile, "/tmp/card.png"});
    const struct {
        std::vector<Toast> toasts;
        int clicks_beneath;
    } cases[] = {
        {{plain}, 1}, {{plain, card}, 0},  // the area takes clicks, also on a card without a button
    };
    for (const auto& c : cases) {
        ToastFrames f;
        f.toasts = c.toasts;
        PaintRecorder recorder;
        // Several frames let the area settle, as it takes its size from the frame before.
        f.frames(3);
        const PaintRecord* text = recorder.find_text("Settings saved");
        ASSERT_NE(text, nullptr);
        // The click lands on the plain toast in both cases. In the second, the mere presence of
        // another toast with an action keeps it from the view beneath.
        f.click(text->rect);
        EXPECT_EQ(f.clicks_beneath, c.clicks_beneath) << c.toasts.size();
        // Hitting a toast's text is not hitting its button, so nothing may be requested.
        EXPECT_FALSE(f.requests.open_folder);
        EXPECT_FALSE(f.requests.share_battle);
    }
}

TEST(ToastCards, OpenFolderDismissesEveryToastWithItsTextAndRevealsTheFile) {
    platform::fake::FakePlatform fake;
    // Puts the fake platform in place for the rest of the test, so revealing a path is noted in
    // `fake.shell` instead of reaching the desktop.
    platform::ScopedPlatform scoped(fake.view());
    ToastFrames f;
    // Shares the harness's clock, so the list and the drawing agree on each toast's age.
    ToastList list(f.clock.as_function());
    const auto shown = f.clock.now() - std::chrono::seconds(1);
    const ToastAction reveal{ToastAction::Kind::RevealFile, "/home/me/cards/battle.png"};
    list.items = {
        toast_at(shown, kActionToastLifetime, ToastKind::Success, "Card saved", reveal),
        toast_at(shown, kToastLifetime, ToastKind::Started, "Publishing battle report…"),
        toast_at(shown, kActionToastLifetime, ToastKind::Success, "Card saved", reveal),
    };
    AppCommands commands = tidebell::testing::neutral_app_commands();
    // Dismissal goes by text rather than by identity, which is why one click removes both "Card
    // saved" entries.
    commands.shell.dismiss_toast = [&](const std::string& text) { dismiss_toast(list, text); };
    commands.shell.reveal_path = [](const std::string& path) {
        // The thread starter passed in runs the body at once and reports success. The reveal is
        // thus finished before the checks, with no thread to wait for.
        spawn_reveal_path(path, [](std::string, std::function<void()> body) {
            body();
            return ThreadStart(true);
        });
    };
    f.toasts = current_toasts(list);
    PaintRecorder recorder;
    f.frames(3);
    // Two toasts offer this button. Either one will do, since they carry the same text and the
    // same path.
    const auto button = recorder.widget_rect("Open folder");
    ASSERT_TRUE(button);
    f.click(*button);
    ASSERT_TRUE(f.requests.open_folder);
    EXPECT_EQ(f.requests.open_folder->path, "/home/me/cards/battle.png");

    AppState state;
    // Drawing has changed neither the list nor the file manager so far; the request takes effect
    // in this call.
    apply_toast_requests(state, commands, f.requests);
    const auto left = current_toasts(list);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "Publishing battle report…");
    EXPECT_EQ(fake.shell.revealed, std::vector<std::filesystem::path>{"/home/me/cards/battle.png"});
    EXPECT_TRUE(fake.shell.opened_urls.empty());  // the picture itself is not opened
    // Revealing a file does not move the user to another view.
    EXPECT_EQ(state.nav.view, AppView::Battle);
}

TEST(ToastCards, ShareBattleOpensHistoryAtThatBattle) {
    ToastFrames f;
    ToastList list(f.clock.as_function());
    push_toast(list, ToastKind::PersonalBest, "New best: 9 frags", kActionToastLifetime,
               ToastAction{ToastAction::Kind::OpenReport, "b.wowsreplay"});
    // Moves past the fade in, so the card is fully shown before its button is sought.
    f.clock.advance(std::chrono::seconds(1));
    AppCommands commands = tidebell::testing::neutral_app_commands();
    commands.shell.dismiss_toast = [&](const std::string& text) { dismiss_toast(list, text); };
    // The wanted battle is second in the answer, so a report index of 1 proves that it was looked
    // up by file name and not left at the first entry.
    commands.history.request_history_list = [] {
        return nlohmann::json{
            {"battles", {{{"file", "a.wowsreplay"}}, {{"file", "b.wowsreplay"}}}}};
    };
    f.toasts = current_toasts(list);
    PaintRecorder recorder;
    f.frames(3);
    const auto button = recorder.widget_rect("Share battle");
    ASSERT_TRUE(button);
    f.click(*button);

    AppState state;
    apply_toast_requests(state, commands, f.requests);
    EXPECT_EQ(state.nav.view, AppView::History);
    EXPECT_EQ(state.report.pending_report, "b.wowsreplay");
    EXPECT_EQ(state.nav.report_index, 1u);
    // Following the button also dismisses the toast that offered it.
    EXPECT_TRUE(current_toasts(list).empty());
}

}  // namespace
}  // namespace tidebell::ui
