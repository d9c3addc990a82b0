/*
 * Sends HTTP requests and turns every outcome into a parsed or decoded body, or an error text for
 * the user. send_json and send_text both go through exchange, which asks the breaker, takes a slot
 * of the process-wide queue and runs the transfer; they then judge the status and body and report
 * the result to the breaker. The slot is owned by the sending function, so it stays taken while
 * the body is parsed. The remaining functions work out time limits, error messages, overload holds
 * and the body's character set.
 */
#include "net/http.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <variant>

#include "core/decimal.hpp"
#include "core/json.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace {

using nlohmann::json;

// Applies only to a body shown as raw text; a message taken from JSON is not shortened.
constexpr std::size_t kMaxMessageChars = 240;
// Waits longer than this count as waiting without a limit.
constexpr double kMaxQueueWaitSecs = 86'400.0;

// One JSON document, or the reader's description of why the text is not one.
std::variant<json, std::string> parse_json(std::string_view text) {
    JsonParse parse = parse_json_guarded(text);
    if (parse.value) return std::move(*parse.value);
    if (parse.failure == JsonParseFailure::TooDeep) {
        return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    }
    return std::move(parse.message);
}

// The first `count` Unicode characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so only bytes that begin a character
        // are counted. The cut falls on the first byte of the character after the last one wanted,
        // never inside one: "aé" with a count of 1 gives "a".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

// Holds a slot of the process-wide queue for the whole call and returns it on every path.
class SlotHold {
  public:
    explicit SlotHold(const RequestOptions& options) : outcome_(acquire_request_slot(options)) {}
    ~SlotHold() {
        // NotQueued and TimedOut took nothing, so releasing for them would hand back a slot that
        // another call still holds.
        if (outcome_ == SlotOutcome::Taken) release_request_slot();
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

    bool timed_out() const { return outcome_ == SlotOutcome::TimedOut; }

  private:
    SlotOutcome outcome_;
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

struct Answer {
    long status = 0;
    std::optional<double> retry_after;
    std::string text;
};

// The steps every call shares up to reading the body: breaker admission, a request slot,
// the transfer. Either the answer or the error text for the user.
std::variant<Answer, std::string> exchange(const HttpRequest& request,
                                           const RequestOptions& options,
                                           std::optional<SlotHold>& slot) {
    // Asked before queueing, so a call to a service on hold fails at once and neither waits for
    // nor occupies a slot.
    if (options.breaker != nullptr && !options.breaker->allow_request()) {
        return options.breaker->name() + " temporarily unavailable (circuit open)";
    }
    const double timeout = effective_timeout_secs(options);
    // The slot is built in the caller's optional, so it outlives this function. Time spent waiting
    // here is not part of the transfer timeout, and running out of it is not counted against the
    // breaker, as the service was never contacted.
    slot.emplace(options);
    if (slot->timed_out()) return std::string("HTTP request queue timeout");

    HttpResult result = http_client().send(
        request, SendOptions{timeout_from_secs(timeout), options.max_body_bytes});
    if (!result.ok()) {
        // The answer's status came but its body broke off: an error status still decides the
        // outcome (an overloaded service is held for its Retry-After), read with an empty body.
        // A success whose body was lost stays a failed transfer, never a success.
        if (result.cut_short && !is_success(result.cut_short->status)) {
            // With the empty text, fail_status falls back to the bare status, for example "HTTP
            // 503". The breaker is left to fail_status, so the failure is counted once.
            return Answer{
                result.cut_short->status, retry_after_seconds(result.cut_short->headers), {}};
        }
        if (options.breaker != nullptr) options.breaker->record_failure();
        return friendly_network_error(result.error);
    }
    const HttpResponse& response = *result.response;
    return Answer{response.status, retry_after_seconds(response.headers),
                  decode_body_text(response.body,
                                   header_value(response.headers, "Content-Type").value_or(""))};
}

// The error of a non-2xx answer; an overloaded service is held for a while, any other
// status counts as a failure.
std::string fail_status(const Answer& answer, CircuitBreaker* breaker) {
    std::string error = error_message_from_body(answer.text);
    if (error.empty()) error = "HTTP " + std::to_string(answer.status);
    if (breaker != nullptr) {
        // Exactly one of the two calls is made. Both add a failure, but only the overload statuses
        // open the breaker at once; others open it when the count reaches its threshold.
        if (auto hold = overload_hold_secs(answer.status, answer.retry_after)) {
            breaker->trip_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(*hold)));
        } else {
            breaker->record_failure();
        }
    }
    return error;
}

}  // namespace

// --- Options ----------------------------------------------------------------------------------

double effective_timeout_secs(const RequestOptions& options) {
    // Zero, negative and NaN timeouts fail the comparison and get the default.
    if (options.timeout_secs && *options.timeout_secs > 0) return *options.timeout_secs;
    return kDefaultCallTimeoutSecs;
}

double queue_wait_limit_secs(const RequestOptions& options) {
    // An explicit limit is used as given, even below the minimum. Otherwise the wait is twice the
    // call timeout, raised to the minimum for short timeouts.
    double limit = options.queue_timeout_secs
                       ? *options.queue_timeout_secs
                       : std::max(2.0 * effective_timeout_secs(options), kMinQueueWaitSecs);
    if (!(limit > 0)) return 0.0;  // negative, zero or NaN
    return limit;
}

// --- The request queue ------------------------------------------------------------------------

RequestQueue::RequestQueue(unsigned slots) : max_(slots), free_(slots) {}

SlotOutcome RequestQueue::acquire(const RequestOptions& options) {
    // The caller must not release after this result, because no slot was counted out.
    if (!options.use_queue) return SlotOutcome::NotQueued;
    const double limit = queue_wait_limit_secs(options);
    std::unique_lock lock(mutex_);
    auto has_slot = [this] { return free_ > 0; };
    if (!has_slot()) {
        ++waiting_;
        // A very large or infinite limit would not fit the clock's duration type when converted,
        // so it waits with no deadline instead.
        if (limit >= kMaxQueueWaitSecs) {
            slot_freed_.wait(lock, has_slot);
        } else {
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limit));
            slot_freed_.wait_until(lock, deadline, has_slot);
        }
        --waiting_;
        // Checked again under the lock, so a slot freed just as the deadline passes is still
        // taken. With a limit of 0 the wait ends at once and this reports the timeout.
        if (!has_slot()) return SlotOutcome::TimedOut;
    }
    --free_;
    return SlotOutcome::Taken;
}

void RequestQueue::release() {
    {
        std::lock_guard lock(mutex_);
        // A release without a matching acquire is ignored, which keeps the free count from growing
        // past the number of slots.
        if (free_ >= max_) return;
        ++free_;
    }
    // Notified after the mutex is unlocked, so the woken thread does not immediately block on it.
    // One freed slot can serve one waiter, so one is woken.
    slot_freed_.notify_one();
}

unsigned RequestQueue::free_slots() const {
    std::lock_guard lock(mutex_);
    return free_;
}

unsigned RequestQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

RequestQueue& request_queue() {
    // Allocated once and never destroyed, so threads still running at process exit can release
    // their slots.
    static auto* queue = new RequestQueue(kRequestSlots);
    return *queue;
}

SlotOutcome acquire_request_slot(const RequestOptions& options) {
    return request_queue().acquire(options);
}

void release_request_slot() {
    request_queue().release();
}

// --- Sending ----------------------------------------------------------------------------------

JsonResponse send_json(const HttpRequest& request, const RequestOptions& options) {
    // Declared before the exchange so that it lives until this function returns, whichever return
    // is taken.
    std::optional<SlotHold> slot;
    auto exchanged = exchange(request, options, slot);
    if (auto* error = std::get_if<std::string>(&exchanged))
        return JsonResponse{std::nullopt, *error};
    const Answer& answer = std::get<Answer>(exchanged);
    CircuitBreaker* breaker = options.breaker;

    if (!is_success(answer.status))
        return JsonResponse{std::nullopt, fail_status(answer, breaker), answer.status};

    auto parsed = parse_json(answer.text);
    if (auto* reader_error = std::get_if<std::string>(&parsed)) {
        // A success status with a body that is not JSON still counts as a failure of the service.
        if (breaker != nullptr) breaker->record_failure();
        return JsonResponse{std::nullopt, friendly_network_error(*reader_error), answer.status};
    }
    json value = std::move(std::get<json>(parsed));
    if (value.is_array()) {
        if (breaker != nullptr) breaker->record_success();
        return JsonResponse{std::move(value), {}, answer.status};
    }
    if (value.is_object()) {
        auto error = value.find("error");
        // An error member that is not truthy does not make the answer a failure. When it is
        // truthy, the whole object is returned beside the message, so the caller can still read
        // its other members.
        if (error != value.end() && is_truthy(*error)) {
            if (breaker != nullptr) breaker->record_failure();
            // Must be read before value is moved into the response, because error points into it.
            std::string message = json_error_message(*error);
            return JsonResponse{std::move(value), std::move(message), answer.status};
        }
        if (breaker != nullptr) breaker->record_success();
        return JsonResponse{std::move(value), {}, answer.status};
    }
    // The body is valid JSON but a bare string, number, boolean or null, which is not accepted as
    // an answer.
    if (breaker != nullptr) breaker->record_failure();
    return JsonResponse{std::nullopt, "Unexpected response", answer.status};
}

TextResponse send_text(const HttpRequest& request, const RequestOptions& options) {
    std::optional<SlotHold> slot;
    auto exchanged = exchange(request, options, slot);
    if (auto* error = std::get_if<std::string>(&exchanged)) return TextResponse{{}, *error};
    // Not const, unlike in send_json, so that the text can be moved out below.
    Answer& answer = std::get<Answer>(exchanged);
    if (!is_success(answer.status)) return TextResponse{{}, fail_status(answer, options.breaker)};
    if (options.breaker != nullptr) options.breaker->record_success();
    return TextResponse{std::move(answer.text), {}};
}

// --- Error texts ------------------------------------------------------------------------------

std::string error_message_from_body(std::string_view body) {
    if (body.empty()) return {};
    auto parsed = parse_json(body);
    if (auto* value = std::get_if<json>(&parsed); value != nullptr && value->is_object()) {
        // Tried in this order, passing over members that are missing, null or give an empty
        // message: {"error":"","message":"Bad id"} gives "Bad id". If none helps, the start of the
        // raw body is used.
        for (const char* key : {"error", "message", "status"}) {
            auto member = value->find(key);
            if (member == value->end() || member->is_null()) continue;
            std::string message = json_error_message(*member);
            if (!message.empty()) return message;
        }
    }
    return std::string(first_chars(trim_unicode(body), kMaxMessageChars));
}

std::string json_error_message(const json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) return compact_json(value);
    // The first key holding a string decides, and an integer code is appended: {"message":"Not
    // found","code":404} gives "Not found (404)". Members of other types are skipped.
    for (const char* key : {"message", "error", "detail", "description", "status", "title"}) {
        auto member = value.find(key);
        if (member == value.end() || !member->is_string()) continue;
        std::string text = member->get<std::string>();
        // An empty string ends the search, and the whole object is returned as compact JSON.
        if (text.empty()) break;
        auto code = value.find("code");
        if (code != value.end() && code->is_number_integer()) {
            text += " (" + compact_json(*code) + ")";
        }
        return text;
    }
    return compact_json(value);
}

std::optional<double> retry_after_seconds(const HttpHeaders& headers) {
    auto raw = header_value(headers, "Retry-After");
    if (!raw) return std::nullopt;
    for (char c : *raw) {
        auto byte = static_cast<unsigned char>(c);
        if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7E))) return std::nullopt;
    }
    // A value too small to represent reads as 0 and one too large as infinity (refused).
    auto seconds = parse_decimal_f64(trim_ascii(*raw));
    // Only a plain count of seconds is accepted. The date form of the header does not parse as a
    // number and is treated as if the header were absent.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    return *seconds == 0 ? 0.0 : *seconds;  // -0 gives 0
}

std::string friendly_network_error(std::string_view description) {
    const std::string_view trimmed = trim_unicode(description);
    const std::string lower = ascii_lower(trimmed);
    // Tested on the whole text first, so a certificate problem is recognised even inside a
    // wrapper.
    for (std::string_view sign : {"certificate verify failed", "certificate has expired",
                                  "invalid certificate", "certexpired", "cert has expired"}) {
        if (has_substring(lower, sign)) {
            return "Secure connection failed (SSL certificate). Check that the system date and "
                   "time are correct, then retry.";
        }
    }
    if (trimmed.size() > 14 && has_substring(lower, "urlopen error")) {
        constexpr std::string_view kPrefix = "<urlopen error ";
        if (trimmed.rfind(kPrefix, 0) == 0) {
            std::string_view inner = trimmed.substr(kPrefix.size());
            if (!inner.empty() && inner.back() == '>') inner.remove_suffix(1);
            // The unwrapped text is strictly shorter, so the recursion ends: "<urlopen error timed
            // out>" becomes "timed out" and then "Request failed: timed out".
            return friendly_network_error(inner);
        }
        return "Request failed: " + std::string(trimmed);
    }
    if (!trimmed.empty()) return "Request failed: " + std::string(trimmed);
    return "Request failed";
}

std::optional<double> overload_hold_secs(long status, std::optional<double> retry_after) {
    double hold = 0;
    if (status == 429 || status == 502 || status == 504) {
        hold = 30;
    } else if (status == 503) {
        hold = 60;
    } else {
        return std::nullopt;
    }
    // The service's own wait replaces the default, then the range is applied to either: 503
    // without the header gives 60, a wait of 0 gives 1 and a wait of 600 gives 120.
    if (retry_after) hold = *retry_after;
    return std::clamp(hold, 1.0, 120.0);
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
    // The charset parameter of the Content-Type, e.g. text/html; charset="ISO-8859-1".
    std::string charset;
    const std::string lower = ascii_lower(content_type);
    auto at = lower.find("charset=");
    if (at != std::string::npos) {
        // Lower-casing ASCII keeps the length, so a position found in the lowered copy is valid in
        // the original; 8 is the length of "charset=".
        std::string_view value = std::string_view(content_type).substr(at + 8);
        value = value.substr(0, value.find(';'));
        value = trim_ascii(value);
        // The size check keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        charset = ascii_lower(value);
    }
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return utf8_lossy(body);
    // ICU takes the length as a signed 32-bit number, so a longer body cannot be passed to it.
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) return utf8_lossy(body);

    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    // A character set ICU does not know is no error for the caller; the body is read as UTF-8
    // instead.
    if (U_FAILURE(status) || converter == nullptr) return utf8_lossy(body);
    icu::UnicodeString text(body.data(), static_cast<int32_t>(body.size()), converter, status);
    // Closed before the status is checked, so the converter is freed whether or not the conversion
    // worked.
    ucnv_close(converter);
    if (U_FAILURE(status)) return utf8_lossy(body);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tidebell
