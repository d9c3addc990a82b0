// The History tab's cost per frame: one headless frame (new frame, the view, render) at
// 1600 × 1000 of the list of 20 battles beside the results report of a 12 v 12 battle, and of
// the same list beside the scouting report, against an empty frame of the same harness in the
// same run. The difference is what the view adds to every frame; it should stay under half a
// millisecond. Made-up answers from tests/fixtures/ui/history_made_up.json. Run on one core:
//   taskset -c 2 build/bench/bench/report_view_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/report/history.hpp"
#include "ui/report/history_records.hpp"
#include "ui/state.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;
using testing::in_window;

json made_up_answers() {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "history_made_up.json");
    return json::parse(in, nullptr, false);
}

void BM_EmptyFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    gui.frames(3, [] { in_window([] {}); });
    for (auto _ : state)
        gui.frames(1, [] { in_window([] {}); });
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The History view with the battle at `index` selected and `report_key` its report object.
void history_frames(benchmark::State& state, std::size_t index, const char* report_key) {
    testing::HeadlessImGui gui(1600, 1000);
    const json answers = made_up_answers();
    if (!answers.is_object()) {
        state.SkipWithError("fixture missing");
        return;
    }
    ui::AppState app;
    app.nav.view = ui::AppView::History;
    ui::store_report_answer(app.report, app.report.history, answers["list"],
                            ui::decode_history_list);
    ui::store_report_answer(app.report, app.report.player_lookups, answers["outcomes"],
                            ui::decode_replay_outcomes);
    app.nav.report_index = index;
    ui::store_report_answer(app.report, app.report.battle_intel, answers[report_key],
                            ui::decode_replay_report);
    ui::store_report_answer(app.report, app.report.replay_pr, answers["ratings"],
                            ui::decode_replay_ratings);
    const AppCommands commands = testing::neutral_app_commands();
    testing::RecordingWindow window;  // nothing here asks for repaints
    const auto draw = [&] {
        in_window([&] { ui::show_history_view(app, commands.history, "", window); });
    };
    gui.frames(3, draw);
    for (auto _ : state)
        gui.frames(1, draw);
}

void BM_HistoryResultsFrame(benchmark::State& state) {
    history_frames(state, 0, "results_report");
}
BENCHMARK(BM_HistoryResultsFrame)->Unit(benchmark::kMicrosecond);

void BM_HistoryScoutingFrame(benchmark::State& state) {
    history_frames(state, 1, "scouting_report");
}
BENCHMARK(BM_HistoryScoutingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
