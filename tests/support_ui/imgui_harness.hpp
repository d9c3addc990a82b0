// Window tests: ImGui's assertions throw ImGuiAssertion instead of aborting, and frames can
// be drawn without a screen or OpenGL, with the program's fonts and theme, at any pixels per
// point, with clicks, keys, text and a set input time.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window_requests.hpp"

struct ImGuiContext;

namespace tidebell::testing {

// Thrown by every failed assertion inside ImGui (and any assert()) in test executables.
class ImGuiAssertion : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// An ImGui context with the program's fonts and theme and a display size in points, but no
// backend: NewFrame and Render run, nothing is drawn on a screen. Textures made meanwhile get
// stand-in ids.
class HeadlessImGui {
  public:
    explicit HeadlessImGui(float width = 1600, float height = 1000, float pixels_per_point = 1.0f);
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Runs `count` frames calling `draw` inside each; an ImGui assertion propagates.
    void frames(int count, const std::function<void()>& draw);
    // The same, handing each frame the input the window would collect (keys, time, viewport).
    void frames(int count, const std::function<void(ui::FrameInput&)>& draw);

    // Moves the pointer to `x`, `y` (points) and clicks the primary button there: one frame to
    // hover, one pressed, one released.
    void click(float x, float y, const std::function<void()>& draw);
    void click(float x, float y, const std::function<void(ui::FrameInput&)>& draw);

    // Keys and text for the next frame: the key reaches both the frame's key events and the
    // toolkit (so text fields see Enter, Backspace …); text is typed into the focused field.
    void press_key(ui::Key key, ui::KeyModifiers modifiers = {});
    void type_text(std::string_view text);

    // The input time of the next frames, in seconds (frames otherwise advance it by 1/60 s).
    void set_time(double seconds);
    double time() const { return time_; }

    // Changes the pixels per point; the fonts are baked anew before the next frame.
    void set_pixels_per_point(float ppp);

  private:
    void run_frame(const std::function<void(ui::FrameInput&)>& draw);

    ImGuiContext* context_ = nullptr;
    double time_ = 0.0;
    std::vector<ui::KeyEvent> pending_keys_;
    std::vector<int> released_keys_;
};

// Runs `body` inside a borderless window that covers the whole display, as views are drawn.
void in_window(const std::function<void()>& body);

}  // namespace tidebell::testing
