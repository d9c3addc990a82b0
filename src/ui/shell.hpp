// The bare application frame: the program's name over the window background. It stands in
// for the application object until the views exist.
#pragma once

#include "ui/window.hpp"

namespace tidebell::ui {

// Draws the shell frame into the current ImGui context.
void draw_shell_frame();

class ShellClient final : public FrameClient {
  public:
    void frame(FrameContext& /*context*/) override { draw_shell_frame(); }
};

}  // namespace tidebell::ui
