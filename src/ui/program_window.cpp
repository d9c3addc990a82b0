/*
 * Hands the window loop two callbacks: one paints the splash, the other builds the frame client.
 * The services start before the application object, because its commands are made from their API.
 */
#include "ui/program_window.hpp"

#include <imgui.h>

#include "core/version.hpp"
#include "ui/app.hpp"
#include "ui/chrome/central_panel.hpp"

namespace tidebell::ui {

void draw_first_splash_frame() {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    draw_splash(Rect::from_size(viewport.Pos, viewport.Size), 0.0, kVersion);
}

std::string run_program_window(const WindowOptions& options, std::vector<std::string> args,
                               const ProgramClientWrap& wrap,
                               const std::function<void()>& first_frame_shown) {
    // Kept for the program's life: the monitor thread, the workers and the window use them.
    static ProgramServices services;
    // Captures the parameters by reference, so it may be called only while this function is still
    // running.
    const ClientFactory make_program = [&]() -> std::unique_ptr<FrameClient> {
        if (first_frame_shown) first_frame_shown();
        const bool config_missing = run_startup_steps();
        services = start_program_services(config_missing);
        std::unique_ptr<FrameClient> program =
            app_creator(program_app_commands(services.api), args)();
        // The wrapper takes ownership of the client and returns the one the window will run.
        return wrap ? wrap(std::move(program), services) : std::move(program);
    };
    return run_window(options, make_program, draw_first_splash_frame);
}

}  // namespace tidebell::ui
