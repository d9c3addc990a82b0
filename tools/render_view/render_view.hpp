// The views render_view can draw. Each view file registers itself with a static
// `ViewRegistration`; the factory runs once the window and the toolkit exist and returns the
// function that draws one frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/window_requests.hpp"

namespace tidebell::render_view {

struct RenderArgs {
    float zoom = 1.0f;    // --zoom
    double time = 0.0;    // --time: seconds of input time the frame is drawn at
    std::string fixture;  // --fixture: a JSON file the view draws from, empty for its default
};

using DrawFrame = std::function<void()>;
using ViewFactory = std::function<DrawFrame(const RenderArgs&)>;

// Registers a view under `name`. Used through ViewRegistration at namespace scope.
void register_view(const std::string& name, ViewFactory factory);

struct ViewRegistration {
    ViewRegistration(const std::string& name, ViewFactory factory) {
        register_view(name, std::move(factory));
    }
};

// Ship silhouettes for every view: the built-in ones, and for other ships the pictures of
// tests/fixtures/ui/ship_icons ("<ship id>.png"), served through the injected fetcher (no
// network) and downloaded as in the program, the job run at once on the frame's thread.
void serve_ship_icons_from_fixtures();

// Window requests nobody acts on: a rendered picture is a few frames, and repaints come anyway.
class StillWindow final : public ui::WindowRequests {
  public:
    void start_moving() override {}
    void minimise() override {}
    void set_maximised(bool) override {}
    bool is_maximised() const override { return false; }
    void close() override {}
    void cancel_close() override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void request_repaint() override {}
    void request_repaint_after(double) override {}
    std::string set_clipboard_text(const std::string&) override { return {}; }
    std::string set_clipboard_png(const std::vector<std::uint8_t>&) override { return {}; }
};

}  // namespace tidebell::render_view
