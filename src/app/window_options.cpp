#include "app/window_options.hpp"

#include <cmath>

#include "core/decimal.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"

namespace tidebell {

namespace {

// One half of a window size: a positive, finite number of pixels that converts to a whole
// number. Zero, negative and non-finite sizes give no window the toolkit can open.
std::optional<float> window_extent(std::string_view text) {
    auto value = parse_decimal_f32(trim_unicode(text));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // The window takes whole pixels as an int; 2^31 is the first float beyond its range.
    constexpr float kLimit = 2147483648.0f;
    if (!(*value > 0 && *value < kLimit)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<WindowSize> parse_win_size(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto x = value->find('x');
    if (x == std::string::npos) return std::nullopt;
    auto width = window_extent(std::string_view(*value).substr(0, x));
    auto height = window_extent(std::string_view(*value).substr(x + 1));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

std::optional<float> parse_zoom(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto zoom = parse_decimal_f32(trim_unicode(*value));
    if (!zoom || !(*zoom > 0.3f) || !(*zoom < 4.0f)) return std::nullopt;
    return zoom;
}

bool has_minimized_argument(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--minimized") return true;
    }
    return false;
}

WindowOptions make_window_options(const std::optional<WindowSize>& explicit_size, bool start_hidden,
                                  std::optional<float> zoom) {
    WindowOptions options;
    options.title = kAppName;
    options.app_id = kAppId;
    if (explicit_size) {
        options.inner_size = *explicit_size;
        options.maximized = false;
    }
    options.visible = !start_hidden;
    options.zoom = zoom;
    return options;
}

}  // namespace tidebell
