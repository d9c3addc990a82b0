/*
 * Turns raw start-up inputs, optional texts and the argument list, into typed values and builds
 * the window options. The parsers answer an absent or malformed text with no value instead of an
 * error. They share no state; make_window_options takes a size and a zoom of the types they
 * return.
 */
#include "startup.hpp"

#include <cmath>
#include <cstdlib>

#include "text_util.hpp"
#include "version.hpp"

namespace tidebell {

namespace {

// A whole-text decimal number (as the C locale reads it); nothing when anything is left over.
std::optional<float> parse_float(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtof needs a terminated string, which a view does not guarantee.
    std::string copy(text);
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // strtof accepts hexadecimal forms; the variables are decimal.
    if (copy.find_first_of("xX") != std::string::npos) return std::nullopt;
    return value;
}

}  // namespace

std::optional<WindowSize> parse_win_size(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto x = value->find('x');
    if (x == std::string::npos) return std::nullopt;
    // "1280 x 720" splits at the first 'x' into 1280 and 720; "1280x720x2" fails because the
    // second part is not a whole number text.
    auto width = parse_float(trim_unicode(std::string_view(*value).substr(0, x)));
    auto height = parse_float(trim_unicode(std::string_view(*value).substr(x + 1)));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

std::optional<float> parse_zoom(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto zoom = parse_float(trim_unicode(*value));
    // Both bounds are exclusive, and the negated comparisons refuse NaN too.
    if (!zoom || !(*zoom > 0.3f) || !(*zoom < 4.0f)) return std::nullopt;
    return zoom;
}

bool demo_enabled(const std::optional<std::string>& value) {
    // Any text but "0" turns it on, even an empty one.
    return value.has_value() && *value != "0";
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
    // Without an explicit size the defaults of WindowOptions stand.
    if (explicit_size) {
        options.inner_size = *explicit_size;
        options.maximized = false;
    }
    options.visible = !start_hidden;
    options.zoom = zoom;
    return options;
}

}  // namespace tidebell
