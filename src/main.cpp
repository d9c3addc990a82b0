// Tidebell Agent: opens the window with the start-up splash, runs the start-up steps and the
// application object while it shows, then the window until it closes.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/crash_handler.hpp"
#include "app/startup.hpp"
#include "app/window_options.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/version.hpp"
#include "ui/program_window.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    mark_main_thread();
    init_crash_logging(kVersion);
    // Blocks of 128 KiB and more (decoded replays, the armour extraction's temporaries) get
    // pages of their own that go back to the system when freed. Left to itself the allocator
    // raises that line each time such a block is freed, up to 32 MiB, and serves the next ones
    // from its arenas, where what they leave among small live blocks stays resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    // A window started hidden stays in the tray; when no tray icon can be made, the
    // application's construction shows it again and its first frame minimises it.
    const std::vector<std::string> args(argv, argv + argc);
    const WindowOptions options =
        make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")), start_hidden(args),
                            parse_zoom(env_text("TIDEBELL_ZOOM")));

    const std::string error = ui::run_program_window(options, args);
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        end_process(1);
    }
    // Detached threads still read statics: end at once rather than return from main.
    end_process(0);
}
