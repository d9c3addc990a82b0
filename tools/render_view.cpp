// Draws a view into a PNG without showing a window (run under Xvfb):
//   xvfb-run -a build/debug/tools/render_view shell out.png [width height]
// Views are added to the table below as they are written.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "core/image_io.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

namespace {

const std::map<std::string, std::function<void()>>& views() {
    static const std::map<std::string, std::function<void()>> table = {
        {"shell", [] { tidebell::ui::draw_shell_frame(); }},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_view VIEW OUT.png [WIDTH HEIGHT]\nviews:");
        for (const auto& [name, draw] : views())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    auto it = views().find(argv[1]);
    if (it == views().end()) {
        std::fprintf(stderr, "unknown view: %s\n", argv[1]);
        return 2;
    }
    int width = argc >= 5 ? std::atoi(argv[3]) : 1600;
    int height = argc >= 5 ? std::atoi(argv[4]) : 1000;
    auto capture = tidebell::ui::render_offscreen(width, height, 3, it->second);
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
