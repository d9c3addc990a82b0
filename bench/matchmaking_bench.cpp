// The Matchmaking and What-if tabs' cost per frame: one headless frame (new frame, the view,
// render) at 1600 × 1000 of the demo analysis with its server-wide sample (own scope and
// server-wide scope), and of the What-if view over the demo baseline with the hit slider moved
// (held still, and dragged: a new value every frame), against an empty frame of the same harness
// in the same run. The difference is what a view adds to every frame; it should stay under half a
// millisecond. Run on one core:
//   taskset -c 2 build/bench/bench/matchmaking_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/matchmaking/matchmaking.hpp"
#include "ui/matchmaking/simulator.hpp"
#include "ui/state.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

json fixture(const char* name) {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / name);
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

void BM_MatchmakingFrame(benchmark::State& state, bool server_wide) {
    testing::HeadlessImGui gui(1600, 1000);
    const json answers = fixture("matchmaking_demo.json");
    if (!answers.is_object()) state.SkipWithError("fixture missing");
    ui::AppState app;
    // Stored as the window stores them: decoded once, outside the frames.
    ui::store_answer(app.clan.matchmaking, answers["analysis"], ui::decode_matchmaking_analysis);
    ui::store_answer(app.clan.mm_global, answers["server_wide"], ui::decode_mm_global);
    if (!app.clan.matchmaking.record || !app.clan.mm_global.record)
        state.SkipWithError("fixture does not decode");
    app.nav.mm_server_wide = server_wide;
    testing::RecordingWindow window;  // the charts ask for frames only while they grow
    const auto draw = [&] {
        in_window([&] { ui::show_matchmaking_view(app.clan, app.nav, true, window); });
    };
    gui.frames(3, draw);
    for (auto _ : state)
        gui.frames(1, draw);
}
BENCHMARK_CAPTURE(BM_MatchmakingFrame, own_scope, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatchmakingFrame, server_wide, true)->Unit(benchmark::kMicrosecond);

// The hit slider four points above the player's 31 %: the change text, the ticks, the moved
// outcome chips and the Insight card. `dragging` moves it by a point every frame, as a drag
// does, so the projection and every figure text change between frames.
void BM_WhatifFrame(benchmark::State& state, bool dragging) {
    testing::HeadlessImGui gui(1600, 1000);
    ui::AppState app;
    ui::store_answer(app.whatif.simulation, fixture("whatif_baseline.json"), ui::decode_whatif);
    const auto& record = app.whatif.simulation.record;
    if (!ui::seed_whatif_sliders(app.whatif, record && record->result ? &*record->result : nullptr))
        state.SkipWithError("fixture missing");
    const double moved = app.whatif.whatif_hit_rate + 0.04;
    app.whatif.whatif_hit_rate = moved;
    // As the central panel calls it, in demo mode.
    const auto draw = [&] { in_window([&] { ui::show_whatif_view(app.whatif, true); }); };
    gui.frames(3, draw);
    int frame = 0;
    for (auto _ : state) {
        if (dragging) app.whatif.whatif_hit_rate = moved + 0.01 * (++frame % 8);
        gui.frames(1, draw);
    }
}
BENCHMARK_CAPTURE(BM_WhatifFrame, moved, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WhatifFrame, dragging, true)->Unit(benchmark::kMicrosecond);

}  // namespace
