// The statistics service as the uploads and the service fetches of the command layer reach it:
// its address and key (`stats_base_url`), the JSON POST every upload shares, and the JSON GET of
// the clan-battle jobs with its error answer. All of them go straight to the shared HTTP client:
// no request queue, no circuit breaker.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace tidebell {

// The statistics service's base URL and API key.
struct StatsEndpoint {
    std::string base_url;
    std::string api_key;  // secret
};

// BRINEDEX_API_URL when set and not blank (trimmed), else the service's built-in address; the
// key of `resolve_stats_api_key`. Read afresh on every call.
StatsEndpoint stats_base_url();

// The base URL without its trailing "/" characters, followed by the path.
std::string service_url(std::string_view base_url, std::string_view path);

// True for the statuses 200 to 299.
inline bool is_success_status(long status) {
    return status >= 200 && status <= 299;
}

// "Server error (HTTP <status>)": a service's answer outside 200 to 299.
std::string server_error_text(long status);

// What a request that went out came to: success, or the failure's message.
struct ServiceOutcome {
    bool ok = false;
    std::string message;  // empty on success
};

// A POST of the body to the path with the Content-Type and, when the trimmed key is not blank,
// "Authorization: Bearer <key>".
HttpRequest service_post(const StatsEndpoint& endpoint, std::string_view path,
                         std::string content_type, std::string body);

// POSTs the body as compact JSON to the path with Content-Type "application/json" and, when
// the trimmed key is not blank, "Authorization: Bearer <key>", on the shared client with its
// default limits. The raw result, for callers that read the status.
HttpResult send_service_json(const StatsEndpoint& endpoint, std::string_view path,
                             const nlohmann::json& body);

// send_service_json's outcome: any 2xx is success; another status gives "HTTP <status>", a
// transport failure its friendly text. The body of the answer is not read.
ServiceOutcome post_service_json(const StatsEndpoint& endpoint, std::string_view path,
                                 const nlohmann::json& body);

// {"ready": true, "error": message}, and the list key with an empty list when it is not empty.
nlohmann::json service_error_json(std::string_view list_key, std::string_view message);

// GETs one JSON document (20 s; "Authorization: Bearer <key>" when the trimmed key is not
// blank). A 2xx JSON answer comes back as it is, an object with "ready" set to true; every
// failure comes back as `service_error_json`.
nlohmann::json get_service_json(const std::string& url, const std::string& api_key,
                                std::string_view list_key);

}  // namespace tidebell
