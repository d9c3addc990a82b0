/*
 * Checks the update offer from its text model to its painted popup, along with the small version
 * card and the manual check behind it. The model and the bar's width are tested as plain functions
 * first. The popup is then drawn off screen with an installation starter that records its calls
 * and returns a known progress handle, so no update is installed. The popup gets the shown
 * installation state separately from the handle in the state, and tests set both to simulate
 * progress. The last test sends checks through a job queue that can be told to refuse.
 */
#include "ui/dialogs/update_popup.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui::update_popup_test {
namespace {

using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// Fills the main button while an update is offered and the finished part of the bar while one is
// installing. The button changes colour during an installation, so the two are not mixed up.
constexpr Colour kAccent = rgb(0xe23d4d);

// Calls with the same notes give equal manifests, which lets a test compare a recorded
// installation with a new offer().
UpdateManifest offer(std::string notes = "Faster roster loading.\nFixes the CB ladder.") {
    UpdateManifest m;
    m.version = "1.9.0";
    m.notes = std::move(notes);
    return m;
}

TEST(UpdatePopupModel, StatusLineAndBarFollowTheInstallation) {
    const struct {
        const char* what;
        std::optional<UpdateState> status;
        std::string line;
        // No share means that no bar is drawn. A total of 0 counts as unknown, which also avoids a
        // division by zero, and a share above 1 is cut: 2500 of 1000 bytes gives 1.0 and 100%.
        std::optional<double> share;
    } cases[] = {
        {"no status yet reads as checking", std::nullopt, "Checking…", std::nullopt},
        {"checking", UpdateChecking{}, "Checking…", std::nullopt},
        {"40 %", UpdateDownloading{400, 1000}, "Downloading  40%", 0.4},
        {"no known total", UpdateDownloading{400, std::nullopt}, "Downloading…", std::nullopt},
        {"a total of 0", UpdateDownloading{400, 0}, "Downloading…", std::nullopt},
        {"more than the total", UpdateDownloading{2500, 1000}, "Downloading  100%", 1.0},
        {"verifying", UpdateVerifying{}, "Verifying…", std::nullopt},
        {"restarting", UpdateRestarting{}, "Restarting…", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdatePopupModel model = update_popup_model(offer(), "", true, c.status);
        EXPECT_TRUE(model.installing);
        EXPECT_EQ(model.status_line, c.line);
        EXPECT_EQ(model.download_share, c.share);
    }
    // The error belongs to the offer, shown once no installation is running; the status line is
    // then empty.
    const UpdatePopupModel offered = update_popup_model(offer(), "disk full", false, std::nullopt);
    EXPECT_EQ(offered.version_line, "Version 1.9.0 is ready to install.");
    EXPECT_EQ(offered.error, "disk full");
    EXPECT_FALSE(offered.installing);
    EXPECT_EQ(offered.status_line, "");
}

TEST(UpdatePopupModel, FilledPartIsNeverNarrowerThanTheBarIsTall) {
    // A thousandth of 380 is 0.38, less than the bar's height, so it is raised to 6. In the middle
    // of the range the width is plain multiplication, 380 × 0.4 = 152, and a share of 2.5 stops at
    // the full 380.
    EXPECT_FLOAT_EQ(progress_fill_width(380, 1.0 / 1000), 6.0f);
    EXPECT_FLOAT_EQ(progress_fill_width(380, 0.4), 152.0f);
    EXPECT_FLOAT_EQ(progress_fill_width(380, 2.5), 380.0f);
}

// The popup's body in a window of the popup's content width, with a recorded installation
// starter.
struct UpdatePopupTest : ::testing::Test {
    HeadlessImGui gui{1000, 800};
    PaintRecorder recorder;
    RecordingWindow window;
    AppState state;
    // What the popup shows as progress. It is passed to the body on its own, so a test can set a
    // stage without putting it into the slot.
    std::optional<UpdateState> status;
    std::vector<UpdateManifest> started;
    // The starter hands out this handle, so a test can compare pointers to see that the state kept
    // the one it was given.
    UpdateProgress next_progress = make_slot<UpdateState>();
    StartSelfUpdate start = [this](const UpdateManifest& manifest) {
        started.push_back(manifest);
        return next_progress;
    };

    UpdatePopupTest() { state.update.available_update = offer(); }

    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The padding is added on both sides so that exactly 380 points remain for the content,
        // the number that the bar and button checks count on.
        ImGui::SetNextWindowSize(ImVec2(380 + 2 * ImGui::GetStyle().WindowPadding.x, 600));
        ImGui::Begin("popup", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        update_popup_body(state.dialogs, state.update, status, start, window);
        ImGui::End();
    }
    // Two frames, so the notes area has measured its content.
    void draw() {
        gui.frames(1, [this] { frame(); });
        // Emptied between the two frames, so that records and repaint requests come from the
        // second one alone; counts such as a single track would otherwise double.
        recorder.clear();
        window.clear();
        gui.frames(1, [this] { frame(); });
    }
    // There is no redraw afterwards, so the recorder must not be used to judge the effect of the
    // click; tests look at the state and the recorded starts.
    void click(const std::string& button) {
        draw();
        const auto rect = recorder.widget_rect(button);
        ASSERT_TRUE(rect) << button;
        gui.click(rect->centre().x, rect->centre().y, [this] { frame(); });
    }
    // Having a slot in the state is what marks an installation as running. The slot stays empty,
    // since the stage to show is taken from status.
    void install(UpdateState shown) {
        state.update.update_install = make_slot<UpdateState>();
        status = std::move(shown);
    }
    // Keeps the drawing order, so index 0 is the first rectangle painted in that colour.
    std::vector<PaintRecord> fills(Colour colour) const {
        std::vector<PaintRecord> out;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::FilledRect))
            if (r.colour == colour) out.push_back(r);
        return out;
    }
};

TEST_F(UpdatePopupTest, OfferShowsVersionNotesErrorAndBothButtons) {
    state.update.update_error = "Checksum mismatch";
    draw();
    const PaintRecord* title = recorder.find_text("Update available");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size, 21.0f);
    EXPECT_EQ(title->family, FontFamily::Semibold);
    const PaintRecord* version = recorder.find_text("Version 1.9.0 is ready to install.");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->size, 13.5f);
    EXPECT_EQ(version->colour, rgb(0xb4c0cc));
    const PaintRecord* notes = recorder.find_text("Fixes the CB ladder.");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->size, 12.5f);
    const PaintRecord* error = recorder.find_text("Checksum mismatch");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->size, 11.5f);
    EXPECT_EQ(error->colour, rgb(0xe06b63));
    EXPECT_LT(notes->rect.bottom(), error->rect.top());

    const auto install = recorder.widget_rect("Update & restart");
    const auto later = recorder.widget_rect("Later");
    ASSERT_TRUE(install && later);
    EXPECT_GE(install->width(), 150.0f);
    EXPECT_GE(install->height(), 36.0f);
    // Later ends 380 points to the right of where the main button begins, so the two buttons span
    // the full content width.
    EXPECT_FLOAT_EQ(later->right(), recorder.widget_rect("Update & restart")->left() + 380.0f);
    ASSERT_FALSE(fills(kAccent).empty());
    EXPECT_EQ(fills(kAccent)[0].radius, 10.0f);
    EXPECT_EQ(recorder.find_text("Updating…"), nullptr);
}

TEST_F(UpdatePopupTest, EmptyNotesLeaveNoAreaAndNoSpace) {
    // With no notes the gap between the version line and the button is one item spacing plus 20
    // points. An empty notes area would add its own height and another spacing, and the check
    // below would fail.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    state.update.available_update = offer("");
    draw();
    const PaintRecord* version = recorder.find_text("Version 1.9.0 is ready to install.");
    ASSERT_NE(version, nullptr);
    const auto install = recorder.widget_rect("Update & restart");
    ASSERT_TRUE(install);
    // Labels take whole points of height, so the text box may end up to a point higher.
    EXPECT_NEAR(install->top(), version->rect.bottom() + spacing + 20.0f, 1.0f);
}

TEST_F(UpdatePopupTest, UpdateAndRestartStartsACopyAndClearsTheLastFailure) {
    state.update.update_error = "Checksum mismatch";
    UpdateProgress previous = make_slot<UpdateState>();
    state.update.update_install.reset();
    // A weak pointer watches the earlier handle without keeping it alive, which makes its release
    // visible later on.
    std::weak_ptr<SharedSlot<UpdateState>> previous_alive = previous;
    click("Update & restart");
    ASSERT_EQ(started.size(), 1u);
    // The starter got a copy equal to the offer, and the error of the last attempt was cleared in
    // the same click.
    EXPECT_EQ(started[0], offer());
    EXPECT_EQ(state.update.update_error, "");
    ASSERT_TRUE(state.update.update_install);
    EXPECT_EQ(*state.update.update_install, next_progress);

    // A new attempt replaces (and releases) the handle of an earlier one.
    state.update.update_install = previous;
    // With the local pointer gone, the state is the last owner of the earlier handle. The function
    // is called directly because the button takes no clicks while an installation is set.
    previous.reset();
    begin_update_install(state.update, start);
    EXPECT_TRUE(previous_alive.expired());
    EXPECT_EQ(*state.update.update_install, next_progress);
}

TEST_F(UpdatePopupTest, LaterDismissesTheOffer) {
    click("Later");
    EXPECT_TRUE(state.dialogs.update_dismissed);
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdatePopupTest, InstallingShowsProgressAndTakesNoClicks) {
    // The button's disabled fill, scaled by 140/255 or about 0.55. Searching for this exact colour
    // tells the disabled button from the active one.
    const Colour disabled = rgb(0x7c222a) * (140.0f / 255.0f);
    const struct {
        const char* what;
        UpdateState status;
        const char* line;
        std::optional<float> fill;  // the filled part's width; none: no bar
    } cases[] = {
        {"40 %", UpdateDownloading{400, 1000}, "Downloading  40%", 152.0f},
        {"1 of 1,000 bytes", UpdateDownloading{1, 1000}, "Downloading  0%", 6.0f},
        {"beyond the total", UpdateDownloading{5000, 1000}, "Downloading  100%", 380.0f},
        {"no total", UpdateDownloading{400, std::nullopt}, "Downloading…", std::nullopt},
        {"verifying", UpdateVerifying{}, "Verifying…", std::nullopt},
    };
    // The text and the bar may differ at the low end: 1 of 1000 bytes reads 0% but fills 6 points,
    // the least the bar shows. Stages without a known total have a text and no bar at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.status);
        draw();
        EXPECT_EQ(recorder.find_text("Later"), nullptr);
        ASSERT_NE(recorder.find_text("Updating…"), nullptr);
        ASSERT_EQ(fills(disabled).size(), 1u);
        const PaintRecord* line = recorder.find_text(c.line);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->size, 12.5f);
        const auto track = fills(rgb(0x1e2a3a));
        // The main button is in its disabled colour here, so the one accent fill left is the
        // finished part of the bar.
        const auto filled = fills(kAccent);
        if (c.fill) {
            ASSERT_EQ(track.size(), 1u);
            ASSERT_EQ(filled.size(), 1u);
            EXPECT_FLOAT_EQ(track[0].rect.width(), 380.0f);
            EXPECT_FLOAT_EQ(track[0].rect.height(), 6.0f);
            EXPECT_EQ(track[0].radius, 3.0f);
            EXPECT_FLOAT_EQ(filled[0].rect.width(), *c.fill);
            EXPECT_FLOAT_EQ(filled[0].rect.left(), track[0].rect.left());
        } else {
            EXPECT_TRUE(track.empty());
            EXPECT_TRUE(filled.empty());
        }
        // Progress comes without any input from the user, so the popup has to ask for its next
        // frame itself. Other parts may ask too, hence the search for 0.15 among the delays.
        const std::vector<double> delays = window.repaint_delays();
        EXPECT_NE(std::find(delays.begin(), delays.end(), 0.15), delays.end());
    }

    // The label still has a widget rectangle, so the click does land on the button; it just must
    // not start a second installation.
    click("Updating…");
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdatePopupTest, VersionCardChecksOrShowsTheRunningCheck) {
    int checks = 0;
    bool checking = false;
    // Captures by reference, so setting checking to true further down changes what the next frame
    // draws.
    auto card = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 200));
        ImGui::Begin("card", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        version_card(
            checking, [&] { ++checks; }, window);
        ImGui::End();
    };
    gui.frames(1, card);
    const PaintRecord* version = recorder.find_text("Tidebell Agent v1.8.26");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->size, 12.0f);
    EXPECT_EQ(version->colour, rgb(0xb4c0cc));
    const auto button = recorder.widget_rect("Check for updates");
    ASSERT_TRUE(button);
    // The button follows the version text on the same line, 6 points to the right of where the
    // text ends.
    EXPECT_NEAR(button->left(), version->rect.right() + 6.0f, 0.01f);
    gui.click(button->centre().x, button->centre().y, card);
    EXPECT_EQ(checks, 1);

    checking = true;
    recorder.clear();
    window.clear();
    gui.frames(1, card);
    EXPECT_FALSE(recorder.widget_rect("Check for updates"));
    const PaintRecord* label = recorder.find_text("Checking…");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->colour, rgb(0x7e8c9a));
    // The list is compared as a whole: while a check runs, the card asks for one repaint per
    // frame, after 0.12.
    EXPECT_EQ(window.repaint_delays(), std::vector<double>{0.12});
}

// The manual check over the program's commands, whose job queue a test can refuse.
struct ManualCheckTest : tidebell::testing::SettingsFolderTest {
    // Read when a job is sent, so a test can let the first checks through and refuse a later one.
    std::string refusal;
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [this](BackgroundJob) { return refusal; });
    AppCommands commands = program_app_commands(api);
    AppState state;
};

TEST_F(ManualCheckTest, AFreshCellRunsUntilTheJobFillsItAndARefusedSendFailsAtOnce) {
    start_update_check(state.update, commands.update);
    ASSERT_TRUE(state.update.update_check);
    // Keeps the first cell alive while the state moves on, so that the comparison below cannot be
    // fooled by a new cell at the same address.
    const UpdateCheckSlot first = *state.update.update_check;
    EXPECT_TRUE(update_check_running(state.update));

    // A second check replaces the cell.
    start_update_check(state.update, commands.update);
    EXPECT_NE(*state.update.update_check, first);
    EXPECT_TRUE(update_check_running(state.update));

    refusal = "the pool is shut down";
    start_update_check(state.update, commands.update);
    EXPECT_FALSE(update_check_running(state.update));
    // A refused job will not fill the cell, so the sender has to do it at once; otherwise the
    // check would seem to run forever. The queue's reason gets the prefix "submit failed: " and
    // goes into both the outcome and the crash log.
    EXPECT_EQ((*state.update.update_check)->copy(),
              UpdateCheckOutcome(UpdateCheckFailed{"submit failed: the pool is shut down"}));
    EXPECT_NE(crash_log().find("submit failed: the pool is shut down"), std::string::npos);
}

}  // namespace
}  // namespace tidebell::ui::update_popup_test
