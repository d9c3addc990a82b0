// The Battle tab's cost per frame: one headless frame (new frame, the tab, render) of the
// 24-player running battle of the fixtures in the Fleet layout at 1600 × 1000, against an empty
// frame of the same harness in the same run. The difference is what the tab adds to every
// frame; it should stay under half a millisecond. Run on one core:
//   taskset -c 2 build/bench/bench/battle_view_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/battle/battle.hpp"
#include "ui/window_requests.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

class QuietWindow final : public ui::WindowRequests {
  public:
    void start_moving() override {}
    void minimise() override {}
    void set_maximised(bool) override {}
    bool is_maximised() const override { return false; }
    void close() override {}
    void cancel_close() override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void request_repaint() override {}
    void request_repaint_after(double) override {}
    std::string set_clipboard_text(const std::string&) override { return {}; }
    std::string set_clipboard_png(const std::vector<std::uint8_t>&) override { return {}; }
};

json live_status() {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "battle_live.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

using testing::in_window;

void BM_EmptyFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    gui.frames(3, [] { in_window([] {}); });
    for (auto _ : state)
        gui.frames(1, [] { in_window([] {}); });
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_LiveBattleFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    const json status = live_status();
    if (!status.is_object()) state.SkipWithError("fixture missing");
    ui::AppState app;
    app.battle_view_mode = ui::BattleViewMode::Fleet;
    AppCommands commands;
    QuietWindow window;
    const auto draw = [&] {
        in_window([&] { ui::show_battle_view(app, status, commands, window); });
    };
    gui.frames(3, draw);
    for (auto _ : state)
        gui.frames(1, draw);
}
BENCHMARK(BM_LiveBattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
