// One view of the central panel as the window draws it between its top bar and status bar, on a
// command state without a reader and window requests nobody acts on. `step` advances the
// toolkit's clock each frame, for views that animate.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/app_commands.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/top_bar.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {

struct CentralPanelPicture {
    ui::AppState state;
    AppCommands neutral = testing::neutral_app_commands();
    StillWindow window;
    bool demo = false;
    double step = 0.0;
    const AppCommands* commands = nullptr;  // the views' commands, where the picture needs them

    void draw() {
        ImGui::GetCurrentContext()->Time += step;
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const ui::Rect panel{ImVec2(viewport->Pos.x, viewport->Pos.y + ui::kTopBarHeight),
                             ImVec2(viewport->Pos.x + viewport->Size.x,
                                    viewport->Pos.y + viewport->Size.y - ui::kStatusBarHeight)};
        ui::CentralPanelInputs inputs{demo, [] {}};
        inputs.window = &window;
        inputs.commands = commands != nullptr ? commands : &neutral;
        ui::draw_central_panel(panel, state, inputs);
    }
};

}  // namespace tidebell::render_view
