// The Matchmaking tab's cost per frame: one headless frame (new frame, the view, render) of the
// demo analysis with its server-wide sample at 1600 × 1000, against an empty frame of the same
// harness in the same run. The difference is what the view adds to every frame; it should stay
// under half a millisecond. Run on one core:
//   taskset -c 2 build/bench/bench/matchmaking_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands/api_state.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/matchmaking/matchmaking.hpp"
#include "ui/state.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

json demo_answers() {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" /
                     "matchmaking_demo.json");
    return json::parse(in, nullptr, false);
}

using testing::in_window;

void BM_EmptyFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    gui.frames(3, [] { in_window([] {}); });
    for (auto _ : state)
        gui.frames(1, [] { in_window([] {}); });
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_MatchmakingFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    const json answers = demo_answers();
    if (!answers.is_object()) state.SkipWithError("fixture missing");
    ui::AppState app;
    app.matchmaking = answers["analysis"];
    app.mm_global = answers["server_wide"];
    const std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    testing::RecordingWindow window;  // the charts ask for frames only while they grow
    // As the central panel calls it: with a copy of the stored analysis.
    const auto draw = [&] {
        in_window([&] {
            const json analysis = app.matchmaking.value_or(json());
            ui::show_matchmaking_view(app, *api, true, analysis, window);
        });
    };
    gui.frames(3, draw);
    for (auto _ : state)
        gui.frames(1, draw);
}
BENCHMARK(BM_MatchmakingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
