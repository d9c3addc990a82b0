// How the sign-in code talks to the publisher: the hosts of each region, query and form
// encoding, sending through the "wargaming-api" breaker and reading the publisher's error
// answers.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http.hpp"
#include "net/query_string.hpp"

namespace tidebell {

// The publisher's hosts of a region (scheme and host, no trailing "/").
struct WgHosts {
    std::string sign_in_api;
    std::string game_api;
    std::string account_site;
};

// The hosts of the region normalised with normalize_region: "asia" the Asian hosts, "na" the
// North American ones, everything else the European ones.
WgHosts wg_hosts(std::string_view region);
// The three regions' hosts in the order eu, na, asia.
std::vector<WgHosts> wg_all_hosts();

// Puts other hosts in place of the built-in table for its lifetime (tests point them at a
// local fake). A region missing from `hosts` (fewer than 3) uses the first one.
class ScopedWgHosts {
  public:
    explicit ScopedWgHosts(std::vector<WgHosts> hosts);
    ~ScopedWgHosts();
    ScopedWgHosts(const ScopedWgHosts&) = delete;
    ScopedWgHosts& operator=(const ScopedWgHosts&) = delete;

  private:
    std::optional<std::vector<WgHosts>> previous_;
};

// The answer of a publisher request; `error` empty means success. After a refusal in a 2xx
// body the parsed answer is still there.
struct WgApiResult {
    std::optional<nlohmann::json> answer;
    std::string error;
    // The HTTP status of the answer; 0 when none came (transport failure, time-out, open breaker,
    // no request slot).
    long status = 0;

    bool ok() const { return error.empty(); }
    // A failure that says nothing about what was asked: no answer in time, or a server error.
    bool unanswered() const { return !ok() && (status == 0 || status >= 500); }
};

inline constexpr double kWgApiMaxTimeoutSecs = 5.0;

// Puts a lower cap than 5 s on every publisher request for its lifetime (tests let a request
// time out against a local fake without waiting seconds).
class ScopedWgApiTimeoutCap {
  public:
    explicit ScopedWgApiTimeoutCap(double cap_secs);
    ~ScopedWgApiTimeoutCap();
    ScopedWgApiTimeoutCap(const ScopedWgApiTimeoutCap&) = delete;
    ScopedWgApiTimeoutCap& operator=(const ScopedWgApiTimeoutCap&) = delete;

  private:
    double previous_;
};

// How a request stands to the "wargaming-api" breaker.
enum class WgBreakerUse {
    // Admitted by it and counted on it: the program's own requests.
    Counted,
    // Admitted by it (an open breaker refuses at once) but never counted: a request on behalf of
    // a caller nobody vouches for, such as a callback without the run's state, whose refused
    // token is that caller's failure and not the publisher's.
    AdmittedOnly,
};

// Sends one request to the publisher through the global request queue and the "wargaming-api"
// breaker, with the smaller of `timeout_secs` and 5 s. A 2xx object whose "status" reads exactly
// "error" fails with its error message (or "WG API error") and counts one breaker failure.
WgApiResult wg_api_send(const HttpRequest& request, double timeout_secs,
                        WgBreakerUse breaker_use = WgBreakerUse::Counted);

// The message of a publisher error answer: "message (code)", the message, the code, or the
// fallback.
std::string wg_error_text(const nlohmann::json& answer, std::string_view fallback);

// Every byte but the unreserved ones escaped as "%XX" (upper case); a blank gives "%20".
std::string percent_encode(std::string_view text);

// key=value pairs, both percent-encoded, joined by "&" in the given order.
std::string form_encode(const QueryPairs& pairs);

}  // namespace tidebell
