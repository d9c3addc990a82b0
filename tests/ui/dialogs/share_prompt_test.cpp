/*
 * Draws the body of the data-sharing question off screen and answers it with either button.
 * Painted texts and rectangles are checked for wording, style and layout. After an answer the
 * checks compare four places that have to agree: the prompt's open flag, the window's copy of the
 * consent, the settings file and the toast list. One of the answers is given while the settings
 * file cannot be written.
 */
#include "ui/dialogs/share_prompt.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "settings/config.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;

// The prompt's body over the program's own commands: the real settings file in a temporary
// folder and the real toast list.
struct SharePromptTest : tidebell::testing::SettingsFolderTest {
    // Jobs are accepted and dropped, as nothing here waits for one. The commands are built from
    // this object and so have to be declared after it.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppCommands commands = program_app_commands(api);
    AppState state;
    HeadlessImGui gui{800, 600};
    PaintRecorder recorder;

    SharePromptTest() {
        state.prefs.share_battle_data = false;
        state.dialogs.share_prompt_open = true;
    }

    // The body is left out once the prompt has closed, as an answer closes it while further frames
    // may still be drawn for the same click. The window flags keep ImGui from adding a title bar
    // or remembering a position between runs.
    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(440, 200));
        ImGui::Begin("prompt", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (state.dialogs.share_prompt_open)
            share_prompt_body(state.dialogs, state.prefs, commands);
        ImGui::End();
    }
    void draw() {
        recorder.clear();
        gui.frames(1, [this] { frame(); });
    }
    // Draws first, because the button's position is known only from a painted frame. There is no
    // draw afterwards: tests that click go on to check the state and not the painting.
    void click(const std::string& button) {
        draw();
        const auto rect = recorder.widget_rect(button);
        ASSERT_TRUE(rect) << button;
        gui.click(rect->centre().x, rect->centre().y, [this] { frame(); });
    }
    // The result may be a discarded value when the file is missing or broken, so callers have to
    // check is_object() before they read a key.
    json stored() const {
        return json::parse(tidebell::testing::read_file(config()), nullptr, false);
    }
};

TEST_F(SharePromptTest, BodyAsksWithTheSiteHostAndOrdersItsAnswers) {
    draw();
    // Both texts wrap inside the body, so their lines are joined back before comparing.
    std::string question;
    // The question is picked out by font, size and colour together, so text in another style, such
    // as the button labels, stays out of the joined string.
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.family == FontFamily::Semibold && r.size == 13.0f && r.colour == rgb(0xeef2f6))
            question += (question.empty() ? "" : " ") + r.text;
    EXPECT_EQ(question, kSharePromptQuestion);

    std::string explanation;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.size == 11.0f && r.colour == rgb(0x7e8c9a))
            explanation += (explanation.empty() ? "" : " ") + r.text;
    EXPECT_EQ(explanation,
              "Contributes ship builds and anonymous matchmaking samples to brinedex.app. You can "
              "change this any time in Settings.");

    const auto enable = recorder.widget_rect("Enable");
    const auto decline = recorder.widget_rect("No thanks");
    ASSERT_TRUE(enable && decline);
    // These are lower limits, so a longer label may widen the button. Enable must stand to the
    // left of the refusal, with both centres at the same height.
    EXPECT_GE(enable->width(), 96.0f);
    EXPECT_GE(enable->height(), 30.0f);
    EXPECT_LT(enable->right(), decline->left());
    EXPECT_FLOAT_EQ(enable->centre().y, decline->centre().y);
    const PaintRecord* label = recorder.find_text("Enable");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->family, FontFamily::Semibold);
    EXPECT_EQ(label->size, 12.5f);
    EXPECT_EQ(label->colour, rgb(0xfff1f2));
    // Other shapes may be filled in the frame as well, so the test looks for an accent-coloured
    // rectangle with the right corners that covers the button's centre instead of relying on the
    // drawing order.
    bool accent_fill = false;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::FilledRect))
        if (r.colour == rgb(0xe23d4d) && r.radius == 10.0f && r.rect.contains(enable->centre()))
            accent_fill = true;
    EXPECT_TRUE(accent_fill);
}

TEST_F(SharePromptTest, EachAnswerStoresItsChoiceAndCloses) {
    const struct {
        const char* button;
        bool writable;
        // A null stands for a key that isn't in the file. "No thanks" expects it together with
        // prompt_done set to true: a refusal stores that the question was answered, but writes no
        // consent of its own.
        json consent;  // "share_battle_data" in the file afterwards
        bool prompt_done;
        bool copy;  // the window's copy afterwards
        std::vector<std::pair<ToastKind, std::string>> toasts;
    } cases[] = {
        {"Enable",
         true,
         true,
         true,
         true,
         {{ToastKind::Success, "Thanks — battle-data sharing is on."}}},
        {"No thanks", true, nullptr, true, false, {}},
        // A settings file that cannot be written: the copy keeps the stored consent and the
        // user is told the choice was not kept, not thanked for it.
        {"Enable",
         false,
         nullptr,
         false,
         false,
         {{ToastKind::Failure, "Couldn't save the data-sharing choice — see crash.log."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.writable ? "" : ", unwritable"));
        // Each round starts from an empty folder, as an answer stored by the round before would
        // make the checks on the file and on share_prompt_done() meaningless.
        std::filesystem::remove_all(settings.dir());
        std::filesystem::create_directories(settings.dir());
        // A directory where the lock file belongs makes the save fail.
        if (!c.writable) std::filesystem::create_directories(settings.file("config.json.lock"));
        // A new object brings an empty toast list. The commands must be rebuilt with it, or they
        // would go on working with the previous one and the toasts read below would be missing.
        api = api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
        commands = program_app_commands(api);
        state.prefs.share_battle_data = false;
        state.dialogs.share_prompt_open = true;

        click(c.button);

        // The prompt closes even when saving failed, so an unwritable file cannot trap the user in
        // it. The question still counts as unanswered in that case, since prompt_done stays false.
        EXPECT_FALSE(state.dialogs.share_prompt_open);
        EXPECT_EQ(state.prefs.share_battle_data, c.copy);
        const json file = stored();
        // In the unwritable round there may be no readable file at all; null then serves for that
        // as well as for a missing key.
        EXPECT_EQ(file.is_object() ? file.value("share_battle_data", json()) : json(), c.consent);
        EXPECT_EQ(commands.settings.share_prompt_done(), c.prompt_done);
        std::vector<std::pair<ToastKind, std::string>> toasts;
        for (const Toast& t : current_toasts(api->toasts)) {
            toasts.emplace_back(t.kind, t.text);
            EXPECT_EQ(t.lifetime, kToastLifetime);
        }
        EXPECT_EQ(toasts, c.toasts);
        if (!c.writable) {
            EXPECT_NE(crash_log().find("config.save_config"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tidebell::ui
