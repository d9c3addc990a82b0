// The "modals" view: the settings dialog over the help dialog, each over its own backdrop, on a
// stand-in window content; the two bodies hold sample lines so the layers show. The "search"
// view: the player search bar under the top edge, over the same content.
#include "ui/chrome/modals.hpp"

#include <imgui.h>

#include <memory>
#include <string>

#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/search_overlay.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// A dark panel with a few cards, so the backdrops have something to darken.
void stand_in_content() {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport.Pos);
    ImGui::SetNextWindowSize(viewport.Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##content", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(24, 24));
    accent_bar();
    label(strong_text("Battle", 18));
    for (int i = 0; i < 3; ++i) {
        card([i] {
            label(caption_text("TEAM " + std::to_string(i + 1)));
            label("Kraken_Slayer  ·  Yamato  ·  2,140 PR",
                  TextStyle{FontFamily::Proportional, 13, rgb(0xb4c0cc)});
        });
        ImGui::SameLine(0, 16);
    }
    ImGui::End();
}

void sample_lines(int count) {
    for (int i = 1; i <= count; ++i)
        label("Sample line " + std::to_string(i) + " of the dialog's body",
              TextStyle{FontFamily::Proportional, 13, rgb(0xb4c0cc)});
}

struct ModalsView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    FrameInput input;
    ModalBodies bodies;
};

const ViewRegistration kModals("modals", [](const RenderArgs&) -> DrawFrame {
    auto view = std::make_shared<ModalsView>();
    view->app.state.dialogs.help_open = true;
    view->app.state.dialogs.settings_open = true;
    view->bodies.help = [](SettingsMirror&, std::string_view, DialogFrame& frame) {
        modal_body_layout(frame, [] { sample_lines(14); });
    };
    view->bodies.settings = [](AppState&, DialogFrame& frame) {
        modal_body_layout(frame, [] { sample_lines(5); });
    };
    return [view] {
        stand_in_content();
        draw_modal_dialogs(view->app, view->commands, view->input, view->bodies);
    };
});

const ViewRegistration kSearch("search", [](const RenderArgs&) -> DrawFrame {
    auto state = std::make_shared<AppState>();
    state->dialogs.search_open = true;
    return [state] {
        FrameInput input;
        stand_in_content();
        draw_search_overlay(*state, input);
    };
});

}  // namespace

}  // namespace tidebell::render_view
