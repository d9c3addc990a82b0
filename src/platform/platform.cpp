/*
 * Keeps one process-wide set of service pointers that a scope can swap and restore, and converts
 * single arguments to and from Exec quoting.
 */
#include "platform/platform.hpp"

namespace tidebell::platform {

Platform& current() {
    static Platform instance = linux_platform();
    return instance;
}

ScopedPlatform::ScopedPlatform(Platform replacement) : previous_(current()) {
    // Only pointers are copied, so the replacement's services must outlive this scope, and nested
    // scopes must end in reverse order.
    current() = replacement;
}

ScopedPlatform::~ScopedPlatform() {
    current() = previous_;
}

std::string quote_exec_argument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string unquote_exec_argument(std::string_view quoted) {
    std::string out;
    // Text without an opening quote is read from index 0.
    std::size_t i = quoted.empty() || quoted.front() != '"' ? 0 : 1;
    for (; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') break;
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < quoted.size()) {
            out += quoted[++i];
        } else if (c == '%' && i + 1 < quoted.size() && quoted[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tidebell::platform
