// Window tests: ImGui's assertions throw ImGuiAssertion instead of aborting, and frames can
// be drawn without a screen or OpenGL.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

struct ImGuiContext;

namespace tidebell::testing {

// Thrown by every failed assertion inside ImGui (and any assert()) in test executables.
class ImGuiAssertion : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// An ImGui context with a built font atlas and a display size, but no backend: NewFrame and
// Render run, nothing is drawn on a screen.
class HeadlessImGui {
  public:
    explicit HeadlessImGui(float width = 1600, float height = 1000);
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Runs `frames` frames calling `draw` inside each; an ImGui assertion propagates.
    void frames(int count, const std::function<void()>& draw);

  private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace tidebell::testing
