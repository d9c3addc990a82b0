// Tidebell Agent: runs the start-up steps, reads the window switches and runs the window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "app/window_options.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    mark_main_thread();

    const bool config_missing = run_startup_steps();
    // Kept for the program's life: the monitor thread and, later, the window read it.
    const auto reader = start_battle_reader(config_missing);

    // Linux has no tray icon, so "--minimized" never hides the window: it starts minimised,
    // which is what happens without a tray icon whether or not "minimize_to_tray" is on.
    const std::vector<std::string> args(argv, argv + argc);
    WindowOptions options = make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")),
                                                false, parse_zoom(env_text("TIDEBELL_ZOOM")));
    options.minimized = has_minimized_argument(args);

    std::string error = ui::run_window(options, [] { return std::make_unique<ui::ShellClient>(); });
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        end_process(1);
    }
    end_process(0);
}
