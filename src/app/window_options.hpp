// The window's creation options, and what start-up reads for them from the command line and
// the environment: the explicit window size, the zoom factor and "--minimized".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidebell {

struct WindowSize {
    float width = 0;
    float height = 0;
};

// TIDEBELL_WIN_SIZE: "<width>x<height>", split at the first lower-case "x", each half trimmed
// and parsed as a decimal number. Nothing when unset, when either half does not parse, or when
// either is not positive, not finite or beyond what a window size (a whole number of pixels) can
// hold.
std::optional<WindowSize> parse_win_size(const std::optional<std::string>& value);

// TIDEBELL_ZOOM: the trimmed value as a number, only when strictly between 0.3 and 4.0.
std::optional<float> parse_zoom(const std::optional<std::string>& value);

// True when an argument (the program path included) is exactly "--minimized".
bool has_minimized_argument(const std::vector<std::string>& args);

// The window's creation options.
struct WindowOptions {
    std::string title;                  // "Tidebell Agent"
    std::string app_id;                 // "tidebell-agent"
    bool decorated = false;             // the top bar is drawn by the program itself
    WindowSize inner_size{1600, 1000};  // explicit size, or the restore size
    bool maximized = true;              // requested only without an explicit size
    WindowSize min_size{960, 640};
    int icon_size = 128;
    bool visible = true;        // false when starting hidden in the tray
    bool minimized = false;     // iconified once created ("--minimized")
    std::optional<float> zoom;  // from TIDEBELL_ZOOM
    // The toolkit's own font and style instead of the program's (the bare window that measures
    // what the platform costs).
    bool toolkit_look = false;
};

// The options from the explicit size, the start-hidden decision and the zoom.
WindowOptions make_window_options(const std::optional<WindowSize>& explicit_size, bool start_hidden,
                                  std::optional<float> zoom);

}  // namespace tidebell
