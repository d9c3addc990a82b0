// The probes' guard: they run only while the statistics service and the publisher proxy are
// named by loopback addresses, so they never reach a real service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/text_util.hpp"
#include "net/http_client.hpp"

namespace tidebell::probe {

// 127.0.0.0/8, ::1, localhost and every name under it.
inline bool loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    constexpr std::string_view kLocal = ".localhost";
    if (host.size() > kLocal.size() && host.ends_with(kLocal)) return true;
    std::vector<std::string_view> parts;
    std::string_view rest = host;
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        parts.push_back(rest.substr(0, dot));
        rest.remove_prefix(dot + 1);
    }
    parts.push_back(rest);
    if (parts.size() != 4 || parts[0] != "127") return false;
    for (std::string_view part : parts) {
        auto number = part.empty() || part.front() == '+' ? std::nullopt : parse_decimal_u64(part);
        if (!number || *number > 255) return false;
    }
    return true;
}

inline bool names_loopback(const char* variable) {
    auto value = env_text(variable);
    if (!value) return false;
    auto host = url_host(std::string(trim_unicode(*value)));
    return host && loopback_host(*host);
}

}  // namespace tidebell::probe
