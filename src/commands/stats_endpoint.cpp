/*
 * Builds and sends the requests to the statistics service and turns what comes back into small,
 * uniform answers. Uploads go from service_post through send_service_json to post_service_json,
 * each adding one step: the request, the sending, the verdict. Fetches go through
 * get_service_json, which folds transport, status and parse failures into one JSON error shape, so
 * its callers handle JSON alone. Both paths share the bearer rule and keep no state between calls.
 */
#include "commands/stats_endpoint.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr auto kServiceGetTimeout = std::chrono::seconds(20);

// Sets "Authorization: Bearer <key>" when the trimmed key is not blank.
void add_bearer(HttpRequest& request, std::string_view api_key) {
    const std::string_view key = trim_unicode(api_key);
    // Assignment replaces an Authorization header already present. The trimmed key is what goes
    // out: " abc " is sent as "Bearer abc".
    if (!key.empty()) request.headers["Authorization"] = "Bearer " + std::string(key);
}

}  // namespace

StatsEndpoint stats_base_url() {
    return {env_override("BRINEDEX_API_URL").value_or(std::string(kStatsServiceBaseUrl)),
            resolve_stats_api_key()};
}

// Adds no separator of its own, so the path must bring its leading "/": "host/api//" and "/v1"
// give "host/api/v1", but "v1" would give "host/apiv1".
std::string service_url(std::string_view base_url, std::string_view path) {
    return std::string(without_trailing_slashes(base_url)) + std::string(path);
}

HttpRequest service_post(const StatsEndpoint& endpoint, std::string_view path,
                         std::string content_type, std::string body) {
    HttpRequest request{service_url(endpoint.base_url, path),
                        "POST",
                        {{"Content-Type", std::move(content_type)}},
                        std::move(body)};
    add_bearer(request, endpoint.api_key);
    return request;
}

HttpResult send_service_json(const StatsEndpoint& endpoint, std::string_view path,
                             const json& body) {
    // No time-out of its own: the client's default bounds the request.
    // Only the status is read: a short answer is all the service sends.
    return http_client().send(service_post(endpoint, path, "application/json", compact_json(body)),
                              SendOptions{std::nullopt, kDefaultAnswerBytes});
}

ServiceOutcome post_service_json(const StatsEndpoint& endpoint, std::string_view path,
                                 const json& body) {
    const HttpResult result = send_service_json(endpoint, path, body);
    // Must come before the status test, because `response` is dereferenced only once the result is
    // known to be ok.
    if (!result.ok()) return {false, friendly_network_error(result.error)};
    if (!is_success_status(result.response->status))
        return {false, "HTTP " + std::to_string(result.response->status)};
    return {true, ""};
}

std::string server_error_text(long status) {
    return "Server error (HTTP " + std::to_string(status) + ")";
}

json service_error_json(std::string_view list_key, std::string_view message) {
    json answer = {{"ready", true}, {"error", message}};
    // With the empty list in place, a reader that walks the list needs no separate case for
    // errors.
    if (!list_key.empty()) answer[std::string(list_key)] = json::array();
    return answer;
}

json get_service_json(const std::string& url, const std::string& api_key,
                      std::string_view list_key) {
    HttpRequest request{url, "GET", {}, std::nullopt};
    add_bearer(request, api_key);
    // Lists of clan battles and matchmaking samples.
    const HttpResult result =
        http_client().send(request, SendOptions{kServiceGetTimeout, kLargeAnswerBytes});
    if (!result.ok()) {
        // An answer whose body could not be read whole still has its status.
        if (result.cut_short && !is_success_status(result.cut_short->status))
            return service_error_json(list_key, server_error_text(result.cut_short->status));
        // Reached only with a 2xx status: the service accepted the request, but its body is
        // incomplete and cannot be parsed.
        if (result.cut_short) return service_error_json(list_key, "Bad response");
        return service_error_json(list_key, friendly_network_error(result.error));
    }
    // Tested before parsing, so an error page that is not JSON is reported by its status and not
    // as "Bad response".
    if (!is_success_status(result.response->status))
        return service_error_json(list_key, server_error_text(result.response->status));
    JsonParse parse = parse_json_guarded(result.response->body);
    if (!parse) return service_error_json(list_key, "Bad response");
    json value = std::move(*parse.value);
    // Only an object can take the member: indexing an array by name throws, and a null would
    // silently become an object. Those answers go back unmarked.
    if (value.is_object()) value["ready"] = true;
    return value;
}

}  // namespace tidebell
