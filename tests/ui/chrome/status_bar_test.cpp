/*
 * Checks the status bar in two steps: the pure choice of which activity to announce, then a drawn
 * bar whose texts, colours and positions are read back from the recorder. The model is built first
 * from plain values, and drawing takes nothing but that model.
 */
#include "ui/chrome/status_bar.hpp"

#include <gtest/gtest.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui::status_bar_test {
namespace {

using nlohmann::json;

constexpr Colour kAccent = rgb(0xe23d4d);
constexpr Colour kMuted = rgb(0x7e8c9a);

// The cases go down the order of urgency: an install beats uploads, uploads beat an available
// update, and with none of them the muted idle text remains.
TEST(StatusActivity, TheMostUrgentActivityWins) {
    const UpdateManifest newer{"1.9.0", "", 0, "", ""};
    // Its expected text comes from `update_status_text`, so that case pins the priority and the
    // colour but not the wording.
    const UpdateState downloading = UpdateDownloading{50, 100};
    const struct {
        std::optional<UpdateState> install;
        std::uint64_t uploads;
        std::optional<UpdateManifest> available;
        StatusText expected;
    } cases[] = {
        {downloading, 2, newer, {update_status_text(downloading), kAccent}},
        {UpdateVerifying{}, 0, std::nullopt, {"Verifying…", kAccent}},
        {std::nullopt, 1, newer, {"Uploading replay…", kAccent}},
        {std::nullopt, 0, newer, {"update v1.9.0 ready", kAccent}},
        {std::nullopt, 0, std::nullopt, {"Live stats", kMuted}},
    };
    for (const auto& c : cases) {
        const StatusText got = status_activity(c.install, c.uploads, c.available);
        EXPECT_EQ(got, c.expected) << got.text;
    }
}

TEST(StatusBar, AStatusWithoutMessageStillShowsTheRightSide) {
    // A default status stands for a game that is not connected and has nothing to say. The idle
    // text, version and key reminder must appear all the same.
    const StatusBarModel model =
        status_bar_model(BattleStatus{}, std::nullopt, 0, std::nullopt, "1.8.26");
    EXPECT_FALSE(model.connected);
    EXPECT_EQ(model.message, "");

    tidebell::testing::HeadlessImGui gui(1200, 700);
    PaintRecorder recorder;
    gui.frames(1, [&] { draw_status_bar(model); });
    const PaintRecord* activity = recorder.find_text("Live stats");
    // The separator belongs to the text on its left, so the search string has to include the
    // trailing spaces and dot.
    const PaintRecord* version = recorder.find_text("v1.8.26  ·  ");
    const PaintRecord* reminder = recorder.find_text("1–7 tabs · F1 shortcuts  ·  ");
    // `find_text` gives a null pointer for text that was not painted, so this must hold before the
    // records are read.
    ASSERT_TRUE(activity && version && reminder);
    EXPECT_EQ(activity->colour, kMuted);
    // The muted colour 126, 140, 154 at alpha 204 of 255, which is 0.8, premultiplies to 101, 112,
    // 123.
    EXPECT_EQ(reminder->colour, premultiplied(101, 112, 123, 204));
    EXPECT_EQ(activity->size, 11);
    // Filled from the right edge: the reminder leftmost, the activity at the edge.
    EXPECT_LT(reminder->rect.right(), version->rect.left());
    EXPECT_LT(version->rect.right(), activity->rect.left());
    EXPECT_NEAR(activity->rect.right(), 1200 - 16, 0.5f);
    EXPECT_GE(activity->rect.top(), 700 - kStatusBarHeight);
    // The grey dot of a disconnected game.
    const auto discs = recorder.of_kind(PaintKind::Disc);
    // Stops the test before indexing if the dot is missing; a second disc would also fail here.
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].colour, kMuted);
    EXPECT_EQ(discs[0].radius, 3);
}

}  // namespace
}  // namespace tidebell::ui::status_bar_test
