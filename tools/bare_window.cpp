// The platform's share of the program's memory and start-up: the same window as the program's
// (GLFW, OpenGL, the toolkit and the program's renderer, same size and options) with the
// toolkit's own font and style, drawing empty frames. It prints the time from launch to the
// first frame on screen and its memory after that frame, so the program's figures can be read
// as ours minus the platform on the same machine (tools/memory_probe starts it in the same run).
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/tools/bare_window
#include <cstdio>
#include <memory>

#include "app/window_options.hpp"
#include "core/env.hpp"
#include "process_memory.hpp"
#include "ui/window.hpp"

namespace {

using namespace tidebell;

const std::int64_t kProcessStart = probe::monotonic_ns();

// Draws nothing. The window loop calls the second frame right after presenting the first, so
// the time at that call is when the first frame reached the screen (the program's probe reads
// its own first frame the same way).
class EmptyClient final : public ui::FrameClient {
  public:
    void frame(ui::FrameContext& context) override {
        ++frames_;
        if (frames_ == 2) {
            std::printf("first_frame_ms=%.1f loaded_ms=%.1f\n",
                        probe::ms_since_launch(kProcessStart), probe::loaded_ms(kProcessStart));
            probe::print_figures("bare_window", probe::memory_now());
            context.window.close();
        }
    }

  private:
    int frames_ = 0;
};

}  // namespace

int main() {
    WindowOptions options = make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")),
                                                false, parse_zoom(env_text("TIDEBELL_ZOOM")));
    options.toolkit_look = true;
    const std::string error =
        ui::run_window(options, [] { return std::make_unique<EmptyClient>(); });
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
