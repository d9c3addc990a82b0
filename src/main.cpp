// Tidebell Agent: runs the start-up steps, then the window with the application object until the
// window closes.
#include <cstdio>
#include <string>
#include <vector>

#include "app/crash_handler.hpp"
#include "app/startup.hpp"
#include "app/window_options.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/version.hpp"
#include "ui/app.hpp"
#include "ui/window.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    mark_main_thread();
    init_crash_logging(kVersion);

    const bool config_missing = run_startup_steps();
    // Kept for the program's life: the monitor thread, the workers and the window use them.
    const ProgramServices services = start_program_services(config_missing);

    // A window started hidden stays in the tray; when no tray icon can be made, the
    // application's construction shows it again and its first frame minimises it.
    const std::vector<std::string> args(argv, argv + argc);
    const WindowOptions options =
        make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")), start_hidden(args),
                            parse_zoom(env_text("TIDEBELL_ZOOM")));

    const std::string error = ui::run_window(options, ui::app_creator(services.api, args));
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        end_process(1);
    }
    // Detached threads still read statics: end at once rather than return from main.
    end_process(0);
}
