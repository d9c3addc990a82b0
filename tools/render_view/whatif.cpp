// The What-if tab in the central panel, from the demo simulation answer in
// tests/fixtures/ui/whatif_baseline.json (or --fixture): "whatif" (the baseline with the hit
// slider moved up four points: ticks, change text and the Insight card), "whatif-nobaseline"
// (the same simulation with empty current stats: dashes and the hint line), "whatif-sample" (the
// answer, which is marked as sample data, drawn outside demo mode: the notice) and
// "whatif-loading".
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/matchmaking/simulator.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

json read_answer(const RenderArgs& args) {
    const std::filesystem::path path =
        args.fixture.empty()
            ? std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "whatif_baseline.json"
            : std::filesystem::path(args.fixture);
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

struct WhatifPicture {
    AppState state;
    AppCommands commands = testing::neutral_app_commands();
    StillWindow window;
    bool demo = false;
};

// The answer stored as the window stores it; `without_baseline` then empties the simulation's
// current stats.
DrawFrame picture(json answer, bool demo, double hit_rate_change, bool without_baseline = false) {
    auto p = std::make_shared<WhatifPicture>();
    p->state.nav.view = AppView::WhatIf;
    p->demo = demo;
    AnswerSlot<WhatifAnswer>& slot = p->state.whatif.simulation;
    store_answer(slot, std::move(answer), decode_whatif);
    SimulationResult* result = slot.record && slot.record->result ? &*slot.record->result : nullptr;
    if (without_baseline && result != nullptr) result->current = SimulationStats{};
    if (seed_whatif_sliders(p->state.whatif, result))
        p->state.whatif.whatif_hit_rate += hit_rate_change;
    return [p] {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        draw_central_panel(Rect::from_size(viewport->Pos, viewport->Size), p->state,
                           CentralPanelInputs{p->demo, [] {}, &p->window, &p->commands});
    };
}

const ViewRegistration kWhatif("whatif", [](const RenderArgs& args) -> DrawFrame {
    return picture(read_answer(args), true, 0.04);
});

const ViewRegistration kNoBaseline("whatif-nobaseline", [](const RenderArgs& args) -> DrawFrame {
    return picture(read_answer(args), true, 0.0, true);
});

const ViewRegistration kSample("whatif-sample", [](const RenderArgs& args) -> DrawFrame {
    return picture(read_answer(args), false, 0.0);
});

const ViewRegistration kLoading("whatif-loading", [](const RenderArgs&) -> DrawFrame {
    return picture(json{{"loading", true}}, false, 0.0);
});

}  // namespace

}  // namespace tidebell::render_view
