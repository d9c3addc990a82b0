// The native window: GLFW with OpenGL 3 and Dear ImGui, the frame loop that sleeps between
// repaints, and off-screen rendering of a frame into pixels (for tests and tools).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// Draws the frame shown before the client exists.
using FirstFrame = std::function<void()>;

// Opens the window with `options`, runs the event loop until it closes. Returns an empty
// text on success, else the toolkit's error (no display, no OpenGL context, ...).
// With `first_frame`, the window opens with the toolkit's own font, draws and presents that frame,
// and only then builds the client, which installs the program's fonts and theme: what the client
// starts costs nothing before something is on screen.
std::string run_window(const WindowOptions& options, const ClientFactory& make_client,
                       const FirstFrame& first_frame = {});

// A captured frame: RGBA pixels, rows top to bottom.
struct FrameCapture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;  // empty on success
};

// Draws `frames` frames of `draw` into an invisible window of `width` × `height` pixels at
// `zoom` pixels per point and reads the last one back. Needs a display (Xvfb in tests and tools).
FrameCapture render_offscreen(int width, int height, int frames, const std::function<void()>& draw,
                              float zoom = 1.0f);
// The same, running `setup` once before the first frame (outside any frame, where fonts may
// still be built).
FrameCapture render_offscreen(int width, int height, int frames, const std::function<void()>& setup,
                              const std::function<void()>& draw, float zoom);

// Sets the zoom factor of the current window: pixels per point = zoom × the monitor's content
// scale. The fonts are baked anew for it before the next frame.
void apply_zoom(float zoom);

// Puts PNG bytes on the clipboard through xclip (started with an argument vector, no shell;
// it keeps serving the selection in the background). Returns an error text, empty on success.
std::string xclip_copy_png(const std::vector<std::uint8_t>& png);

// --- Repaints and presenting (pure; the frame loop runs on them) ---------------------------------

// The earliest repaint asked for, shared by every thread. Times are seconds on one clock.
class RepaintSchedule {
  public:
    // Asks for a frame at `when` (an earlier request wins); true when it made the next frame
    // earlier.
    bool request_at(double when);
    // The earliest time asked for, if any.
    std::optional<double> next() const;
    // True when a repaint is due at `now`; a due request is taken.
    bool take_due(double now);

  private:
    mutable std::mutex mutex_;
    std::optional<double> earliest_;
};

// How long the loop sleeps at `now`: until the next requested repaint (never sooner than
// `earliest_frame`, which paces repaint-only frames), or without limit (nothing) when none is
// asked for. Zero means run the next frame at once.
std::optional<double> idle_wait(const std::optional<double>& next_repaint, double now,
                                double earliest_frame);

// Whether a frame is rendered and swapped: always after exposure or a resize, otherwise only when
// what it draws differs from the frame last presented.
bool should_present(std::uint64_t fingerprint, const std::optional<std::uint64_t>& last_presented,
                    bool exposed_or_resized);

// Whether the toolkit holds back part of the frame just drawn: a window shown for the first time
// is measured in one frame and drawn in the next, and until then only what surrounds it (a
// dialog's dimmed backdrop, say) reaches the screen. The loop draws on while this is true.
bool toolkit_settling();

}  // namespace tidebell::ui
