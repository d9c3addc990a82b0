// The Battle tab's pictures, drawn through the central panel from the statuses of
// tests/fixtures/ui (or --fixture): "battle-folder", "battle-idle", "battle-loading",
// "battle-gate", "battle-live", "battle-analysis", "battle-ended", "battle-demo" (the first-run
// banner over the demo battle), "battle-live-table" (also "battle-table": the live battle in the
// Table layout), "battle-settings" (the display-settings popup open) and "battle-clan" (the demo
// clan battle of TIDEBELL_DEMO_CB with its clan-battle panel and the ENEMY INTEL section open);
// "battle-odd-keys" (the live battle with a float match-quality score, one enemy row that does
// not read, a bullet that is not a text and a team summary without its count: the battle stays,
// less those values).
// The ships without a built-in silhouette show the pictures of tests/fixtures/ui/ship_icons
// (ship_icons.cpp).
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/app_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

json read_status(const RenderArgs& args, const char* name) {
    const std::filesystem::path path =
        args.fixture.empty() ? std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / name
                             : std::filesystem::path(args.fixture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

struct BattlePicture {
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    StillWindow window;
    json status;
    bool settings_open = false;
    bool enemy_intel_open = false;

    void draw() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const Rect panel{ImVec2(viewport->Pos.x, viewport->Pos.y + kTopBarHeight),
                         ImVec2(viewport->Pos.x + viewport->Size.x,
                                viewport->Pos.y + viewport->Size.y - kStatusBarHeight)};
        // The toolbar keeps its popup's open state in the panel window's memory.
        if (settings_open)
            if (ImGuiWindow* central = ImGui::FindWindowByName("##central"))
                central->StateStorage.SetInt(
                    ImHashStr("battle_toolbar/open_popup"),
                    static_cast<int>(ImHashStr("battle_display_settings")));
        // The ENEMY INTEL strip keeps its open flag in the storage of the window it is drawn in.
        if (enemy_intel_open)
            for (ImGuiWindow* w : GImGui->Windows)
                w->StateStorage.SetBool(ImHashStr("enemy_capability_chips", 0, w->ID), true);
        draw_central_panel(panel, state, CentralPanelInputs{false, {}, &window, &commands});
    }
};

DrawFrame picture(const RenderArgs& args, const char* fixture, bool demo, bool first_run,
                  const std::function<void(BattlePicture&)>& adjust = {}) {
    auto p = std::make_shared<BattlePicture>();
    p->status = read_status(args, fixture);
    store_battle_status(p->state.live.status, p->status);
    p->commands.shell.demo_mode = [demo] { return demo; };
    p->commands.shell.first_run_demo_mode = [first_run] { return first_run; };
    p->commands.settings.get_wg_auth_status = [] { return json{{"signed_in", false}}; };
    if (adjust) adjust(*p);
    return [p] { p->draw(); };
}

const ViewRegistration kFolder("battle-folder", [](const RenderArgs& args) {
    return picture(args, "battle_folder.json", false, false);
});
const ViewRegistration kIdle("battle-idle", [](const RenderArgs& args) {
    return picture(args, "battle_idle.json", false, false);
});
const ViewRegistration kLoading("battle-loading", [](const RenderArgs& args) {
    return picture(args, "battle_loading.json", false, false);
});
const ViewRegistration kGate("battle-gate", [](const RenderArgs& args) {
    return picture(args, "battle_enriching.json", false, false);
});
const ViewRegistration kLive("battle-live", [](const RenderArgs& args) {
    return picture(args, "battle_live.json", false, false);
});
const ViewRegistration kAnalysis("battle-analysis", [](const RenderArgs& args) {
    return picture(args, "battle_live.json", false, false,
                   [](BattlePicture& p) { p.state.nav.analysis_open = true; });
});
const ViewRegistration kEnded("battle-ended", [](const RenderArgs& args) {
    return picture(args, "battle_ended.json", false, false);
});
const ViewRegistration kDemo("battle-demo", [](const RenderArgs& args) {
    return picture(args, "battle_live.json", true, true);
});
// The live battle in the Table layout; at 979 px wide the two teams stack.
DrawFrame table_picture(const RenderArgs& args) {
    return picture(args, "battle_live.json", false, false, [](BattlePicture& p) {
        p.state.roster.battle_view_mode = BattleViewMode::Table;
    });
}
const ViewRegistration kLiveTable("battle-live-table", table_picture);
const ViewRegistration kTable("battle-table", table_picture);
const ViewRegistration kSettings("battle-settings", [](const RenderArgs& args) {
    return picture(args, "battle_live.json", false, false,
                   [](BattlePicture& p) { p.settings_open = true; });
});

const ViewRegistration kClan("battle-clan", [](const RenderArgs&) -> DrawFrame {
    setenv("TIDEBELL_DEMO_CB", "1", 1);
    BattleData battle = demo_clan_battle();
    battle.active = true;
    auto p = std::make_shared<BattlePicture>();
    p->status = build_status_json(battle);
    store_battle_status(p->state.live.status, p->status);
    p->commands.shell.demo_mode = [] { return true; };
    p->commands.shell.first_run_demo_mode = [] { return false; };
    p->commands.settings.get_wg_auth_status = [] { return json{{"signed_in", false}}; };
    p->enemy_intel_open = true;
    return [p] { p->draw(); };
});

const ViewRegistration kOddKeys("battle-odd-keys", [](const RenderArgs& args) {
    return picture(args, "battle_live.json", false, false, [](BattlePicture& p) {
        json& status = p.status;
        if (!status.is_object()) return;
        status["match_quality"]["overall_score"] = 72.0;
        if (status["enemies"].is_array() && status["enemies"].size() > 3)
            status["enemies"][3]["tier"] = "X";
        status["battle_narrative"]["bullets"] = {"Their carrier is the one to watch.", 5};
        status["ally_summary"].erase("players_with_stats");
        p.state.live.status = {};
        store_battle_status(p.state.live.status, status);
        p.state.nav.analysis_open = true;
    });
});

}  // namespace

}  // namespace tidebell::render_view
