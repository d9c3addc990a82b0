// The program's window as main() runs it: the splash's first frame on screen before anything
// else, then the start-up steps, the program's services and the application object while the
// splash shows, then the frame loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "app/window_options.hpp"
#include "ui/window.hpp"

namespace tidebell::ui {

// Wraps the application's frame client (measuring tools); none keeps it as it is.
using ProgramClientWrap = std::function<std::unique_ptr<FrameClient>(
    std::unique_ptr<FrameClient> program, const ProgramServices& services)>;

// The splash as it first looks (its fade-in starts from nothing), over the whole viewport.
void draw_first_splash_frame();

// Opens the window with `options` and runs the program in it until it closes; `args` is the
// command line, program path included. Returns the window's error text, empty on success. The
// services started stay for the program's life. `first_frame_shown` (measuring tools) is called
// once the splash's first frame is on screen, before anything else starts.
std::string run_program_window(const WindowOptions& options, std::vector<std::string> args,
                               const ProgramClientWrap& wrap = {},
                               const std::function<void()>& first_frame_shown = {});

}  // namespace tidebell::ui
