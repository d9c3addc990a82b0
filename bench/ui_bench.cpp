// Window benchmarks: baking the font atlas at 1 and 2 pixels per point, one idle frame, and the
// CPU an idle window takes compared with one that draws every frame (needs a display: run under
// xvfb-run).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "app/window_options.hpp"
#include "ui/fonts.hpp"
#include "ui/renderer.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

namespace {

using namespace tidebell;

// A toolkit context without a window: the atlas is built on the CPU only.
struct Context {
    Context() {
        context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    }
    ~Context() {
        ui::release_fonts();
        ImGui::DestroyContext(context);
    }
    ImGuiContext* context;
};

// The fonts construction bakes: the text styles' sizes.
void BM_AtlasStartSizes(benchmark::State& state) {
    Context context;
    const ui::FontSet set = ui::application_font_set();
    for (auto _ : state) {
        ui::install_fonts(set);
        ui::set_pixels_per_point(static_cast<float>(state.range(0)));
        ui::prepare_fonts();
    }
}
BENCHMARK(BM_AtlasStartSizes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every (family, size) of the table at once.
void BM_AtlasEverySize(benchmark::State& state) {
    Context context;
    const ui::FontSet set = ui::application_font_set();
    for (auto _ : state) {
        ui::install_fonts(set);
        ui::set_pixels_per_point(static_cast<float>(state.range(0)));
        ui::bake_every_font_size();
        ui::prepare_fonts();
    }
}
BENCHMARK(BM_AtlasEverySize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What an idle wake-up costs: the frame is built and compared with the one presented.
void BM_IdleFrame(benchmark::State& state) {
    Context context;
    ui::install_fonts();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    for (auto _ : state) {
        ImGui::NewFrame();
        ui::draw_shell_frame();
        ImGui::Render();
        benchmark::DoNotOptimize(ui::draw_data_fingerprint(ImGui::GetDrawData()));
    }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Draws the shell for `seconds`, then closes. `every_frame` asks for a repaint each frame and
// draws a changing counter; otherwise the window only wakes to close.
class TimedClient final : public ui::FrameClient {
  public:
    TimedClient(double seconds, bool every_frame) : seconds_(seconds), every_frame_(every_frame) {}
    void frame(ui::FrameContext& context) override {
        if (start_ < 0) {
            start_ = context.input.input_time;
            context.window.request_repaint_after(seconds_);
        }
        ui::draw_shell_frame();
        if (every_frame_) {
            ImGui::GetForegroundDrawList()->AddText(ImVec2(20, 60), IM_COL32_WHITE,
                                                    std::to_string(++frames_).c_str());
            context.window.request_repaint();
        }
        if (context.input.input_time - start_ >= seconds_) context.window.close();
    }

  private:
    double seconds_;
    bool every_frame_;
    double start_ = -1;
    long frames_ = 0;
};

double window_cpu_percent(double seconds, bool every_frame) {
    WindowOptions options = make_window_options(WindowSize{1280, 800}, false, std::nullopt);
    const double cpu_before = cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    ui::run_window(options, [&] { return std::make_unique<TimedClient>(seconds, every_frame); });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    return 100.0 * (cpu_seconds() - cpu_before) / wall;
}

// One run of each window, 10 s apiece; the figures are counters (per cent of one core).
void BM_WindowCpu(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["idle_cpu_percent"] = window_cpu_percent(10.0, false);
        state.counters["every_frame_cpu_percent"] = window_cpu_percent(10.0, true);
    }
}
BENCHMARK(BM_WindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
