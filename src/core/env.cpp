/*
 * Reads environment variables; env_switch builds on env_text, so a value that is not valid UTF-8
 * counts as off.
 */
#include "core/env.hpp"

#include <cstdlib>

#include "core/text_util.hpp"

namespace tidebell {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

bool env_switch(const char* name) {
    auto value = env_text(name);
    return value.has_value() && *value != "0";
}

}  // namespace tidebell
