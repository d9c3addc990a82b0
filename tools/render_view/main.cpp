// Draws a view into a PNG without showing a window (run under Xvfb):
//   xvfb-run -a build/debug/tools/render_view VIEW out.png [--size W H] [--zoom Z] [--time T]
//                                                        [--fixture FILE]
// Each view lives in its own file beside this one and registers itself.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/image_io.hpp"
#include "render_view.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

namespace tidebell::render_view {

namespace {

std::map<std::string, ViewFactory>& registry() {
    static std::map<std::string, ViewFactory> table;
    return table;
}

const ViewRegistration kShell("shell", [](const RenderArgs&) -> DrawFrame {
    return [] { ui::draw_shell_frame(); };
});

int usage() {
    std::fprintf(stderr,
                 "usage: render_view VIEW OUT.png [--size W H] [--zoom Z] [--time T] "
                 "[--fixture FILE]\nviews:");
    for (const auto& [name, factory] : registry())
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

void register_view(const std::string& name, ViewFactory factory) {
    registry()[name] = std::move(factory);
}

}  // namespace tidebell::render_view

int main(int argc, char** argv) {
    using namespace tidebell::render_view;
    if (argc < 3) return usage();
    auto it = registry().find(argv[1]);
    if (it == registry().end()) {
        std::fprintf(stderr, "unknown view: %s\n", argv[1]);
        return usage();
    }
    RenderArgs args;
    int width = 1600;
    int height = 1000;
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (flag == "--zoom" && i + 1 < argc) {
            args.zoom = static_cast<float>(std::atof(argv[++i]));
        } else if (flag == "--time" && i + 1 < argc) {
            args.time = std::atof(argv[++i]);
        } else if (flag == "--fixture" && i + 1 < argc) {
            args.fixture = argv[++i];
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", flag.c_str());
            return usage();
        }
    }
    serve_ship_icons_from_fixtures();
    DrawFrame draw;
    // --size is the window in pixels; --zoom sets its pixels per point, so the views lay out
    // in size / zoom points. The first frame meets characters the fonts bake before the next,
    // and areas that fit their content settle over the frames after it.
    auto capture = tidebell::ui::render_offscreen(
        width, height, 8, [&] { draw = it->second(args); }, [&] { draw(); }, args.zoom);
    if (!capture.error.empty()) {
        std::fprintf(stderr, "Error: %s\n", capture.error.c_str());
        return 1;
    }
    std::string error = tidebell::write_png(argv[2], capture.rgba, capture.width, capture.height);
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
