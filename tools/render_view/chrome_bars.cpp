// The window bars in their looks, stacked in one picture: "topbar-wide" and "topbar-narrow"
// (demo on and off, signed in and out, connected and offline, Refresh highlighted, a view
// without search, a search filter in force with its clear button) and "statusbar" (live stats, an
// update ready, an upload, an installation).
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/top_bar.hpp"
#include "ui/paint.hpp"

namespace tidebell::render_view {

namespace {

using nlohmann::json;

// Draws several variants of a window bar in one picture, so that their looks can be compared side
// by side. For the top bars, each look is turned into an application state and a set of commands,
// stored under the same index, and the returned closure draws them from top to bottom. The status
// bars skip that step: their models are computed once from status, update and upload values, and
// the closure only places them. Both closures own their data through a shared_ptr and first fill
// the viewport with the panel's colour.
struct BarLook {
    bool demo = false;
    bool signed_in = false;
    bool connected = false;
    bool refreshing = false;
    ui::AppView view = ui::AppView::Battle;
    std::string search;
};

// The entries of apps and commands belong together by index, so both must be appended in the same
// pass; window and input are shared by all bars.
struct TopBars {
    std::vector<BarLook> looks;
    std::vector<ui::MainApp> apps;
    std::vector<AppCommands> commands;
    StillWindow window;
    ui::FrameInput input;
};

// Space above the first bar as well as between neighbours.
constexpr float kGap = 18;

// Every look's bar `width` points wide, one under the other on the central panel's colour.
DrawFrame stacked_top_bars(const RenderArgs& args, float width, std::vector<BarLook> looks) {
    auto bars = std::make_shared<TopBars>();
    bars->input.input_time = args.time;
    for (const BarLook& look : looks) {
        ui::MainApp app;
        app.version = "1.8.26";
        app.state.nav.view = look.view;
        app.state.sign_in.auth_status.status.signed_in = look.signed_in;
        app.state.live.status.status.source_connected = look.connected;
        app.state.dialogs.search_query = look.search;
        // Busy until half a second after the input time: at --time 2 that is 2.5. The input time
        // stays fixed from frame to frame, so the highlight doesn't run out.
        if (look.refreshing) app.state.live.refresh_busy_until = args.time + 0.5;
        bars->apps.push_back(std::move(app));
        AppCommands c = tidebell::testing::neutral_app_commands();
        // The flag is captured by value because the command is called long after the loop's look
        // is gone.
        c.shell.demo_mode = [demo = look.demo] { return demo; };
        bars->commands.push_back(std::move(c));
    }
    return [bars, width] {
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        // The background list is drawn behind every ImGui window, so the fill can't cover the
        // bars.
        ImGui::GetBackgroundDrawList()->AddRectFilled(
            viewport.Pos,
            ImVec2(viewport.Pos.x + viewport.Size.x, viewport.Pos.y + viewport.Size.y),
            ui::packed(ui::rgb(0x090d14)));
        for (std::size_t i = 0; i < bars->apps.size(); ++i) {
            // Bar i starts at 18 + i * (bar height + 18), so the third one lies two bars and three
            // gaps down.
            const ImVec2 at(viewport.Pos.x, viewport.Pos.y + kGap +
                                                static_cast<float>(i) * (ui::kTopBarHeight + kGap));
            // Each bar needs its own id, or ImGui would treat them as the same one.
            const std::string id = "##top_bar_" + std::to_string(i);
            ui::draw_top_bar(bars->apps[i].state, bars->apps[i].version, bars->commands[i],
                             bars->window, bars->input,
                             ui::Rect::from_size(at, ImVec2(width, ui::kTopBarHeight)), id.c_str());
        }
    };
}

// The values follow the field order of BarLook: demo, signed in, connected, refreshing, view,
// search. A look that leaves out the search keeps it empty.
const std::vector<BarLook> kTopBarLooks = {
    {false, false, false, false, ui::AppView::Battle},
    {true, true, true, false, ui::AppView::History},
    {true, false, true, true, ui::AppView::Battle},
    {false, true, false, false, ui::AppView::Clan},
    {false, true, true, false, ui::AppView::History, "kraken"},
};

const ViewRegistration kTopBarWide("topbar-wide", [](const RenderArgs& args) {
    // Adding both margins leaves exactly kWideSearchMinWidth between them.
    return stacked_top_bars(args, ui::kWideSearchMinWidth + 2 * ui::kBarMargin, kTopBarLooks);
});

const ViewRegistration kTopBarNarrow("topbar-narrow", [](const RenderArgs& args) {
    return stacked_top_bars(args, 1200, kTopBarLooks);
});

const ViewRegistration kStatusBar("statusbar", [](const RenderArgs&) -> DrawFrame {
    const UpdateManifest newer{"1.9.0", "", 0, "", ""};
    ui::BattleStatus connected;
    connected.source_connected = true;
    connected.message = "In battle — Random Battle · Ocean";
    ui::BattleStatus idle;
    idle.message = "Looking for World of Warships...";
    // The last model gets a newer version and a running download together, so one bar has to
    // choose between competing inputs.
    auto models = std::make_shared<std::vector<ui::StatusBarModel>>(std::vector<ui::StatusBarModel>{
        ui::status_bar_model(connected, std::nullopt, 0, std::nullopt, "1.8.26"),
        ui::status_bar_model(idle, std::nullopt, 0, newer, "1.8.26"),
        ui::status_bar_model(connected, std::nullopt, 1, newer, "1.8.26"),
        ui::status_bar_model(ui::BattleStatus{}, UpdateState(UpdateDownloading{42, 100}), 1, newer,
                             "1.8.26"),
    });
    return [models] {
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        ImGui::GetBackgroundDrawList()->AddRectFilled(
            viewport.Pos,
            ImVec2(viewport.Pos.x + viewport.Size.x, viewport.Pos.y + viewport.Size.y),
            ui::packed(ui::rgb(0x090d14)));
        for (std::size_t i = 0; i < models->size(); ++i) {
            const ImVec2 at(
                viewport.Pos.x,
                viewport.Pos.y + kGap + static_cast<float>(i) * (ui::kStatusBarHeight + kGap));
            const std::string id = "##status_bar_" + std::to_string(i);
            ui::draw_status_bar(
                (*models)[i],
                ui::Rect::from_size(at, ImVec2(viewport.Size.x, ui::kStatusBarHeight)), id.c_str());
        }
    };
});

}  // namespace

}  // namespace tidebell::render_view
