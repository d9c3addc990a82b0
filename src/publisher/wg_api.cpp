/*
 * Picks the publisher API hosts for a region and sends JSON requests to them through a shared
 * circuit breaker. An answer that arrives with a success status but says "error" in its body is
 * reported as a failure and, for counted requests, recorded as one. The host override and the
 * timeout cap are state of the whole process: scoped objects replace them and put the earlier
 * value back when they end.
 */
#include "publisher/wg_api.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/lenient_json.hpp"
#include "core/region.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

std::mutex& hosts_lock() {
    static std::mutex lock;
    return lock;
}

// Read or change it only while holding `hosts_lock`; the function itself does not lock.
std::optional<std::vector<WgHosts>>& hosts_override() {
    static std::optional<std::vector<WgHosts>> hosts;
    return hosts;
}

std::atomic<double>& timeout_cap() {
    static std::atomic<double> cap{kWgApiMaxTimeoutSecs};
    return cap;
}

// The index must match the order of the host rows: 1 is na, 2 is asia, and everything else,
// unknown texts included, falls to row 0.
std::size_t region_index(std::string_view region) {
    const std::string normal = normalize_region(region);
    if (normal == "na") return 1;
    if (normal == "asia") return 2;
    return 0;
}

}  // namespace

std::vector<WgHosts> wg_all_hosts() {
    {
        std::lock_guard guard(hosts_lock());
        if (hosts_override() && !hosts_override()->empty()) {
            std::vector<WgHosts> hosts = *hosts_override();
            // Padding with the first entry keeps each region index valid, so an override with a
            // single host serves all three regions. An empty override counts as none.
            while (hosts.size() < 3)
                hosts.push_back(hosts.front());
            return hosts;
        }
    }
    std::vector<WgHosts> hosts;
    for (const WgRegionHosts& row : kWgRegionHosts) {
        hosts.push_back({std::string(row.sign_in_api), std::string(row.game_api),
                         std::string(row.account_site)});
    }
    return hosts;
}

WgHosts wg_hosts(std::string_view region) {
    return wg_all_hosts()[region_index(region)];
}

ScopedWgHosts::ScopedWgHosts(std::vector<WgHosts> hosts) {
    std::lock_guard guard(hosts_lock());
    // Nested scopes have to end in reverse order, or an outer one's hosts come back too early.
    previous_ = hosts_override();
    hosts_override() = std::move(hosts);
}

ScopedWgHosts::~ScopedWgHosts() {
    std::lock_guard guard(hosts_lock());
    hosts_override() = std::move(previous_);
}

ScopedWgApiTimeoutCap::ScopedWgApiTimeoutCap(double cap_secs)
    : previous_(timeout_cap().exchange(std::min(cap_secs, kWgApiMaxTimeoutSecs))) {}

ScopedWgApiTimeoutCap::~ScopedWgApiTimeoutCap() {
    timeout_cap().store(previous_);
}

WgApiResult wg_api_send(const HttpRequest& request, double timeout_secs, WgBreakerUse breaker_use) {
    CircuitBreaker& breaker = wargaming_api_breaker();
    const bool counted = breaker_use == WgBreakerUse::Counted;
    RequestOptions options;
    options.timeout_secs = std::min(timeout_secs, timeout_cap().load());
    options.breaker = counted ? &breaker : nullptr;
    options.use_queue = true;
    // An uncounted request hands no breaker to the HTTP layer, so the open circuit is checked
    // here; its outcome leaves the count alone.
    if (!counted && !breaker.allow_request()) {
        return {std::nullopt, breaker.name() + " temporarily unavailable (circuit open)", 0};
    }
    // Has to be read before sending, because a success clears the count.
    const std::uint32_t failures_before = breaker.failures();
    JsonResponse response = send_json(request, options);
    if (!response.ok()) {
        return {std::move(response.value), std::move(response.error), response.status};
    }
    const json& answer = response.value ? *response.value : json();
    if (answer.is_object() && answer.contains("status") &&
        json_value_text(answer["status"]) == "error") {
        std::string message;
        const json error = json_field_or_null(answer, "error");
        if (error.is_object() && error.contains("message")) {
            message = json_value_text(error["message"]);
        }
        if (message.empty()) message = "WG API error";
        // The HTTP layer took the 2xx answer for a success and cleared the count; the refusal
        // continues the run of failures before it instead.
        if (counted) {
            // Runs one time more than the earlier count: after 2 failures the count was cleared to
            // 0, and 3 calls bring it to 3.
            for (std::uint32_t i = 0; i <= failures_before; ++i)
                breaker.record_failure();
        }
        return {std::move(response.value), message, response.status};
    }
    return {std::move(response.value), {}, response.status};
}

std::string wg_error_text(const json& answer, std::string_view fallback) {
    const json error = json_field_or_null(answer, "error");
    if (!error.is_object()) return std::string(fallback);
    const std::string message = json_value_text(json_field_or_null(error, "message"));
    const std::string code = json_value_text(json_field_or_null(error, "code"));
    // Message "X" with code 407 gives "X (407)"; either one alone is used as it is.
    if (!message.empty() && !code.empty()) return message + " (" + code + ")";
    if (!message.empty()) return message;
    if (!code.empty()) return code;
    return std::string(fallback);
}

std::string percent_encode(std::string_view text) {
    return encode_path_segment(text);
}

std::string form_encode(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        out += percent_encode(key) + "=" + percent_encode(value);
    }
    return out;
}

}  // namespace tidebell
