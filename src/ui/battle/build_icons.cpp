/*
 * Answers each request with no texture; both arguments are ignored.
 */
#include "ui/battle/build_icons.hpp"

namespace tidebell::ui {

std::optional<Texture> request_build_icon(std::string_view, std::string_view) {
    return std::nullopt;
}

}  // namespace tidebell::ui
