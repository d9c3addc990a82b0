// The player detail window's cost per frame: one headless frame (new frame, the modal frame and
// its body, render) of the ally state of tests/fixtures/ui/player_detail.json with every section
// and every build icon already a texture, against a frame of the same modal frame with an empty
// body in the same run. The difference should stay under 1 ms. The "decodes" counter shows that
// frames with unchanged inputs decode nothing. Run on one core:
//   taskset -c 2 build/bench/bench/player_detail_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/app_commands.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/player_detail_state.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/dialogs/player_detail.hpp"
#include "ui/report/history_records.hpp"
#include "ui/window_requests.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

// Every icon is already a texture, as after the downloads.
std::optional<ui::Texture> cached_icon(ui::WindowRequests&, std::string_view, std::string_view) {
    return ui::Texture{reinterpret_cast<void*>(std::uintptr_t{1}), 48, 48};
}

json ally_state() {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "player_detail.json");
    const json fixture = json::parse(in, nullptr, false);
    if (!fixture.is_object()) return json();
    return fixture.value("states", json::object()).value("ally", json());
}

struct DetailFrame {
    ui::MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    testing::RecordingWindow window;
    ui::PlayerDetailCache cache;
    bool empty_body = false;

    void draw(ui::FrameInput& input) {
        ui::ModalBodies bodies;
        bodies.player_detail = [this](const ui::Dialogs& dialogs, ui::DialogFrame& frame,
                                      const ui::PlayerDetailInputs& inputs) {
            if (empty_body) {
                ui::modal_body_layout(frame, [] {});
                return;
            }
            const ui::PlayerDetailModel& model =
                ui::cached_player_detail(cache, inputs, *dialogs.player_detail);
            ui::player_detail_body(frame, inputs, model, nullptr, &cached_icon, window);
        };
        ui::draw_modal_dialogs(app, commands, input, bodies);
    }
};

void run(benchmark::State& state, bool empty_body) {
    testing::HeadlessImGui gui(1600, 1000);
    const json ally = ally_state();
    if (!ally.is_object()) {
        state.SkipWithError("fixture missing");
        return;
    }
    DetailFrame detail;
    detail.empty_body = empty_body;
    if (const std::string error = testing::load_player_detail_state(detail.app.state, ally);
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto draw = [&detail](ui::FrameInput& input) { detail.draw(input); };
    gui.frames(3, draw);
    const std::uint64_t decodes_before = detail.cache.decode_count;
    for (auto _ : state) {
        gui.frames(1, draw);
        detail.window.clear();
    }
    state.counters["decodes"] = static_cast<double>(detail.cache.decode_count - decodes_before);
}

void BM_EmptyDialogFrame(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_EmptyDialogFrame)->Unit(benchmark::kMicrosecond);

void BM_AllyDetailFrame(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_AllyDetailFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
