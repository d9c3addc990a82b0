// The CB Live tab's cost per frame: one headless frame (new frame, the view, render) in demo
// mode, first on the Ladder tab, then with demo game 1's end screen open in streamer mode,
// against an empty frame of the same harness in the same run. The difference is what the view
// adds to every frame; it should stay under half a millisecond. Run on one core:
//   taskset -c 2 build/bench/bench/cb_live_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <nlohmann/json.hpp>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_live.hpp"
#include "ui/state.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;
using testing::in_window;

const json kStatus = {{"self_clan_tag", "REEFS"}, {"self_name", "Helm_Hero"}};

void BM_EmptyFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    gui.frames(3, [] { in_window([] {}); });
    for (auto _ : state)
        gui.frames(1, [] { in_window([] {}); });
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void run_view(benchmark::State& state, ui::AppState& app) {
    testing::HeadlessImGui gui(1600, 1000);
    testing::RecordingWindow window;
    // Stored as the window stores them: decoded once, outside the frames.
    ui::store_answer(app.clan.cb_matchups, json{{"ready", true}, {"matchups", json::array()}},
                     ui::decode_cb_matchups);
    ui::store_answer(app.clan.cb_ladder, json{{"ready", true}, {"standings", json::array()}},
                     ui::decode_cb_ladder);
    const AppCommands commands = testing::neutral_app_commands();
    ui::CbLiveInputs inputs{true, &window};
    inputs.commands = &commands.clan;
    inputs.self = ui::cb_self_from_status(kStatus);
    inputs.streamer_mode = app.prefs.streamer_mode;
    const auto draw = [&] {
        in_window([&] { ui::show_cb_live(app.clan, app.nav, inputs); });
        window.clear();
    };
    gui.frames(3, draw);
    for (auto _ : state)
        gui.frames(1, draw);
}

void BM_CbLiveLadderFrame(benchmark::State& state) {
    ui::AppState app;
    app.nav.cb_view = ui::CbView::Ladder;
    run_view(state, app);
}
BENCHMARK(BM_CbLiveLadderFrame)->Unit(benchmark::kMicrosecond);

void BM_CbLiveEndScreenFrame(benchmark::State& state) {
    ui::AppState app;
    app.nav.cb_view = ui::CbView::Matches;
    app.prefs.streamer_mode = true;
    app.clan.cb_selected = ui::demo_matchups(ui::system_utc_seconds())[0];
    run_view(state, app);
}
BENCHMARK(BM_CbLiveEndScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
