// The native window: GLFW with OpenGL 3 and Dear ImGui, the frame loop that sleeps between
// repaints, and off-screen rendering of a frame into pixels (for tests and tools).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_options.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

// What one frame of the client sees: the window to make requests of, and the frame's input.
struct FrameContext {
    WindowRequests& window;
    FrameInput& input;
};

// What the window drives each frame. Implemented by the application object.
class FrameClient {
  public:
    virtual ~FrameClient() = default;
    // Draws one frame with ImGui calls (between NewFrame and Render). Repaints without input
    // are asked for through `context.window`.
    virtual void frame(FrameContext& context) = 0;
};

// Builds the client once the window and its ImGui context exist.
using ClientFactory = std::function<std::unique_ptr<FrameClient>()>;

// Opens the window with `options`, runs the event loop until it closes. Returns an empty
// text on success, else the toolkit's error (no display, no OpenGL context, ...).
std::string run_window(const WindowOptions& options, const ClientFactory& make_client);

// A captured frame: RGBA pixels, rows top to bottom.
struct FrameCapture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;  // empty on success
};

// Draws `frames` frames of `draw` into an invisible window of the given size and reads the
// last one back. Needs a display (Xvfb in tests and tools).
FrameCapture render_offscreen(int width, int height, int frames, const std::function<void()>& draw);

// Applies the zoom factor to the current ImGui context (fonts and sizes).
void apply_zoom(float zoom);

}  // namespace tidebell::ui
