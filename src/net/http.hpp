// The program's one road for JSON and text calls to remote services: `send_json` and
// `send_text` pass a circuit breaker and the process-wide request queue of 4 slots, and turn
// every outcome into a value or an error text the user can read. Also the error texts that
// downloads and uploads use (`friendly_network_error`).
// Budget: an answer body of at most RequestOptions::max_body_bytes (1 MiB unless the call names
// its endpoint's own cap), then the guarded parse's value budget.
//
// Sections: options and results · the request queue · sending · error texts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "net/circuit_breaker.hpp"
#include "net/http_client.hpp"

namespace tidebell {

// --- Options and results ----------------------------------------------------------------------

// The answer cap of a call that names none: far above what a look-up, a search or a players
// answer for a whole battle sends, far below what would strain memory.
inline constexpr std::size_t kDefaultAnswerBytes = std::size_t{1} << 20;
// The cap of the few answers that list a whole account's ships, a hundred accounts or clans, the
// reference values of every ship, or a clan's dashboard.
inline constexpr std::size_t kLargeAnswerBytes = std::size_t{4} << 20;

struct RequestOptions {
    // Overall time-out in seconds; absent, zero, negative or NaN means 5 s.
    std::optional<double> timeout_secs;
    // Longest wait for a request slot; absent: twice the time-out, at least 15 s. Negative: 0.
    std::optional<double> queue_timeout_secs;
    // The remote service's breaker; none: the call is not guarded.
    CircuitBreaker* breaker = nullptr;
    // False: the call bypasses the request queue and is never counted by it.
    bool use_queue = true;
    // Largest answer body held in memory; a longer answer fails the call. Calls whose endpoint
    // sends more name their own cap.
    std::size_t max_body_bytes = kDefaultAnswerBytes;
};

// A call succeeded exactly when `error` is empty.
struct JsonResponse {
    // The parsed answer; also set when a 2xx object carried a truthy "error" (the whole object).
    std::optional<nlohmann::json> value;
    std::string error;
    // The HTTP status of the answer; 0 when no answer came (transport failure, time-out, open
    // breaker, no request slot).
    long status = 0;

    bool ok() const { return error.empty(); }
    // True when the service never answered or answered with a server error (5xx): the failure
    // says nothing about what was asked, so asking again later may succeed.
    bool unanswered() const { return !ok() && (status == 0 || status >= 500); }
};

struct TextResponse {
    std::string text;  // the body, empty unless the call succeeded
    std::string error;

    bool ok() const { return error.empty(); }
};

inline constexpr double kDefaultCallTimeoutSecs = 5.0;
inline constexpr double kMinQueueWaitSecs = 15.0;

// The call's time-out: `timeout_secs` when greater than 0, else 5 s.
double effective_timeout_secs(const RequestOptions& options);
// The longest wait for a slot, in seconds (never negative).
double queue_wait_limit_secs(const RequestOptions& options);

// --- The request queue ------------------------------------------------------------------------

enum class SlotOutcome { NotQueued, Taken, TimedOut };

// A counter of free slots under a mutex; callers wait on a condition variable, nothing polls.
class RequestQueue {
  public:
    explicit RequestQueue(unsigned slots);
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    SlotOutcome acquire(const RequestOptions& options);
    // Returns a taken slot and wakes one waiting caller.
    void release();

    unsigned free_slots() const;
    unsigned waiting() const;  // callers now waiting for a slot

  private:
    const unsigned max_;
    mutable std::mutex mutex_;
    std::condition_variable slot_freed_;
    unsigned free_;
    unsigned waiting_ = 0;
};

inline constexpr unsigned kRequestSlots = 4;

// The process-wide queue of 4 slots.
RequestQueue& request_queue();
SlotOutcome acquire_request_slot(const RequestOptions& options);
void release_request_slot();

// --- Sending ----------------------------------------------------------------------------------

// Sends a request and reads a JSON answer. Never fails otherwise: every failure is the
// `error` text.
JsonResponse send_json(const HttpRequest& request, const RequestOptions& options);
// Sends a request and gives the body text of a 2xx answer.
TextResponse send_text(const HttpRequest& request, const RequestOptions& options);

// --- Error texts ------------------------------------------------------------------------------

// The message of a failed answer's body: from its "error", "message" or "status" member when
// it is a JSON object, else the trimmed body cut to 240 characters. Empty for an empty body.
std::string error_message_from_body(std::string_view body);
// The message a JSON value carries (see the source for the exact rules).
std::string json_error_message(const nlohmann::json& value);
// The Retry-After header as seconds: a non-negative finite decimal number, else nothing
// (an HTTP date gives nothing).
std::optional<double> retry_after_seconds(const HttpHeaders& headers);
// The user's text for a failed download, upload or request.
std::string friendly_network_error(std::string_view description);

// The hold in seconds an overloaded service (429, 502, 503, 504) gets: 30 s, 60 s for 503,
// or the Retry-After, always within 1 to 120 s. Nothing for other statuses.
std::optional<double> overload_hold_secs(long status, std::optional<double> retry_after);
// A body as text by the answer's declared character set (UTF-8 when none), with undecodable
// bytes replaced.
std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace tidebell
