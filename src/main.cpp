// Tidebell Agent: starts the error log, reads the window switches and runs the window.
#include <cstdio>
#include <string>

#include "config.hpp"
#include "crash_log.hpp"
#include "env.hpp"
#include "failure.hpp"
#include "startup.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"
#include "version.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    mark_main_thread();

    trim_crash_log();
    trim_log_file(config_dir() / "wg_auth.log", kLogTrimLimit);
    log_error("startup", std::string(kAppName) + " " + kVersion + " starting");

    // "--minimized" starts hidden only together with a tray icon, which Linux does not
    // have; the window therefore always starts visible here.
    (void)argc;
    (void)argv;
    const bool start_hidden = false;

    WindowOptions options =
        make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")), start_hidden,
                            parse_zoom(env_text("TIDEBELL_ZOOM")));
    std::string error = ui::run_window(options, [] { return std::make_unique<ui::ShellClient>(); });
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
