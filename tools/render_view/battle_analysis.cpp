// The analysis pane of the Battle tab and its toolbar, drawn from the monitor's demo battle:
// "analysis-pane" (names shown), "analysis-pane-streamer" (streamer mode on) and
// "battle-toolbar" (a header row ending in the toolbar, its display-settings popup open; with
// the pointer resting on the popup's button in "battle-toolbar-hover").
#include "ui/battle/battle_analysis.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/battle/battle_toolbar.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// The monitor's demo battle status read back as the window reads it.
BattleStatus demo_status() {
    JsonRead<BattleStatus> read = decode_battle_status(build_status_json(demo_clan_battle()));
    return read.value ? std::move(*read.value) : BattleStatus{};
}

// A panel over the whole display on the central panel's background.
void in_panel(const char* id, const std::function<void()>& body) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(id, nullptr, kFlags)) body();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

struct PanePicture {
    BattleStatus status = demo_status();
    bool streamer = false;

    void draw() {
        in_panel("##analysis_pane", [&] {
            const StreamerMask mask = build_streamer_mask(streamer, status.allies, status.enemies);
            label(strong_text("Random Battle · Mountain Range", 18.0f));
            if (const auto badge = match_quality_badge_info(status.match_quality)) {
                ImGui::SameLine(0.0f, 10.0f);
                match_quality_badge(*badge);
            }
            vertical_space(8.0f);
            battle_analysis_pane(status.match_quality, status.battle_narrative, mask);
        });
    }
};

DrawFrame pane(bool streamer) {
    auto picture = std::make_shared<PanePicture>();
    picture->streamer = streamer;
    return [picture] { picture->draw(); };
}

const ViewRegistration kPane("analysis-pane", [](const RenderArgs&) { return pane(false); });
const ViewRegistration kPaneStreamer("analysis-pane-streamer",
                                     [](const RenderArgs&) { return pane(true); });

struct ToolbarPicture {
    BattleStatus status = demo_status();
    AppState state;
    AppCommands commands =
        tidebell::testing::neutral_app_commands();  // nothing stored: the picture only shows the
                                                    // popup
    StillWindow window;
    bool opened = false;
    bool pointer_on_button = false;  // the pointer rests on the display-settings button
    std::optional<ImVec2> pointer;

    void draw() {
        PaintRecorder recorder;
        in_panel("##battle_toolbar", [&] {
            if (!opened) {
                open_battle_display_settings();
                opened = true;
            }
            // The window feeds the toolkit no pointer here, so the picture places it itself.
            if (pointer) {
                ImGui::GetIO().MousePos = *pointer;
                ImGui::GetCurrentContext()->HoveredWindow = ImGui::GetCurrentWindow();
            }
            label(strong_text("Random Battle · Mountain Range", 18.0f));
            if (const auto badge = match_quality_badge_info(status.match_quality)) {
                ImGui::SameLine(0.0f, 10.0f);
                match_quality_badge(*badge);
            }
            ImGui::SameLine();
            battle_toolbar(state, status, commands, window);
        });
        if (pointer_on_button && !pointer)
            if (const auto button = recorder.widget_rect("Display settings"))
                pointer = button->centre();
    }
};

const ViewRegistration kToolbar("battle-toolbar", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<ToolbarPicture>();
    return [picture] { picture->draw(); };
});
const ViewRegistration kToolbarHover("battle-toolbar-hover", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<ToolbarPicture>();
    picture->pointer_on_button = true;
    return [picture] { picture->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
