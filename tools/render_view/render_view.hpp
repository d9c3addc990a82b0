// The views render_view can draw. Each view file registers itself with a static
// `ViewRegistration`; the factory runs once the window and the toolkit exist and returns the
// function that draws one frame.
#pragma once

#include <functional>
#include <string>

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

}  // namespace tidebell::render_view
