// The Battle tab's cost per frame: one headless frame (new frame, the tab, render) of the
// 24-player running battle of the fixtures at 1600 × 1000, in the Fleet layout with every ship's
// silhouette already made (the built-in ones and the two served from tests/fixtures/ui/ship_icons)
// and in the Table layout, against an empty frame of the same harness in the same run. The
// difference is what the tab adds to every frame; it should stay under half a millisecond. Run
// on one core:
//   xvfb-run -a taskset -c 5 build/bench/bench/battle_view_bench
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_commands.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/battle/battle.hpp"
#include "ui/roster/ship_icon.hpp"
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

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Downloads answered from the fixture folder at once, on the frame's thread: after the warm-up
// frames every silhouette of the battle is a texture.
void serve_ship_icons_from_fixtures() {
    const auto folder = std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "ship_icons";
    ui::IconServices services = ui::default_icon_services();
    services.fetch = [folder](const std::string& url) {
        HttpResult result;
        result.response = HttpResponse{};
        const auto file = folder / url.substr(url.rfind('/') + 1);
        result.response->status = std::filesystem::is_regular_file(file) ? 200 : 404;
        result.response->body = read_bytes(file);
        return result;
    };
    services.submit = [](BackgroundJob job) {
        job();
        return std::string();
    };
    ui::replace_shared_ship_icons(services, [](std::int64_t id) {
        return std::optional<std::string>("https://icons.invalid/" + std::to_string(id) + ".png");
    });
}

// Draws the live battle in `mode` after three warm-up frames, one frame per iteration.
void live_battle_frames(benchmark::State& state, ui::BattleViewMode mode) {
    serve_ship_icons_from_fixtures();
    testing::HeadlessImGui gui(1600, 1000);
    const json status = live_status();
    if (!status.is_object()) state.SkipWithError("fixture missing");
    ui::AppState app;
    app.roster.battle_view_mode = mode;
    // Stored once, as the window stores each polled answer: frames draw the decoded record.
    ui::store_battle_status(app.live.status, status);
    AppCommands commands = tidebell::testing::neutral_app_commands();
    QuietWindow window;
    const auto draw = [&] { in_window([&] { ui::show_battle_view(app, commands, window); }); };
    gui.frames(3, draw);
    if (mode == ui::BattleViewMode::Fleet &&
        ui::shared_ship_icons().downloads().texture_count() != 2)
        state.SkipWithError("the downloaded silhouettes were not made");
    for (auto _ : state)
        gui.frames(1, draw);
}

void BM_EmptyFrame(benchmark::State& state) {
    testing::HeadlessImGui gui(1600, 1000);
    gui.frames(3, [] { in_window([] {}); });
    for (auto _ : state)
        gui.frames(1, [] { in_window([] {}); });
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The Fleet layout, every silhouette cached.
void BM_LiveBattleFrame(benchmark::State& state) {
    live_battle_frames(state, ui::BattleViewMode::Fleet);
}
BENCHMARK(BM_LiveBattleFrame)->Unit(benchmark::kMicrosecond);

void BM_LiveBattleTableFrame(benchmark::State& state) {
    live_battle_frames(state, ui::BattleViewMode::Table);
}
BENCHMARK(BM_LiveBattleTableFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
