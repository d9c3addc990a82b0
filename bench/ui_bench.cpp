// Window benchmarks: baking the font atlas at 1 and 2 pixels per point, one idle frame, and the
// CPU an idle window takes compared with one that draws every frame (needs a display: run under
// xvfb-run).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <sys/resource.h>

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

// Bakes the atlas at state.range(0) pixels per point: the sizes construction bakes (the text
// styles'), or every (family, size) of the table at once.
void BM_Atlas(benchmark::State& state, bool every_size) {
    Context context;
    const ui::FontSet set = ui::application_font_set();
    ui::set_pixels_per_point(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        if (!every_size) {
            ui::install_fonts(set);
            continue;
        }
        state.PauseTiming();
        ui::install_fonts(set);
        ui::bake_every_font_size();
        state.ResumeTiming();
        ui::prepare_fonts();
    }
}
BENCHMARK_CAPTURE(BM_Atlas, start_sizes, false)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Atlas, every_size, true)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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

// Draws the shell; one second after opening (start-up done) it measures the process's CPU
// time for `seconds`, then closes. `every_frame` asks for a repaint each frame and draws a
// changing counter; otherwise the window only wakes for the two timed repaints.
class TimedClient final : public ui::FrameClient {
  public:
    TimedClient(double seconds, bool every_frame, double& cpu_percent)
        : seconds_(seconds), every_frame_(every_frame), cpu_percent_(cpu_percent) {}
    void frame(ui::FrameContext& context) override {
        const double now = context.input.input_time;
        if (opened_ < 0) {
            opened_ = now;
            context.window.request_repaint_after(kSettle);
        } else if (cpu_start_ < 0 && now - opened_ >= kSettle) {
            cpu_start_ = cpu_seconds();
            measure_start_ = now;
            context.window.request_repaint_after(seconds_);
        } else if (cpu_start_ >= 0 && now - measure_start_ >= seconds_) {
            cpu_percent_ = 100.0 * (cpu_seconds() - cpu_start_) / (now - measure_start_);
            context.window.close();
        }
        ui::draw_shell_frame();
        if (every_frame_) {
            ImGui::GetForegroundDrawList()->AddText(ImVec2(20, 60), IM_COL32_WHITE,
                                                    std::to_string(++frames_).c_str());
            context.window.request_repaint();
        }
    }

  private:
    static constexpr double kSettle = 1.0;
    double seconds_;
    bool every_frame_;
    double& cpu_percent_;
    double opened_ = -1;
    double cpu_start_ = -1;
    double measure_start_ = -1;
    long frames_ = 0;
};

double window_cpu_percent(double seconds, bool every_frame) {
    WindowOptions options = make_window_options(WindowSize{1280, 800}, false, std::nullopt);
    double cpu_percent = -1;
    ui::run_window(
        options, [&] { return std::make_unique<TimedClient>(seconds, every_frame, cpu_percent); });
    return cpu_percent;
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
