/*
 * Runs HTTP requests over libcurl and works out which proxy they use. `send` collects a body in
 * memory by handing its own sink to `send_streamed`, which checks the headers, then runs one curl
 * transfer per hop and follows redirects itself. During a hop the curl callbacks fill a
 * `Transfer`, which decides whether the body reaches the sink or is dropped as part of a redirect.
 * Handles come from a mutex-guarded pool and go back after each hop, and one deadline covers the
 * whole chain. The shared client takes its proxy once, from the environment or else the registry.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"
#include "platform/platform.hpp"

namespace tidebell {

namespace {

using Clock = std::chrono::steady_clock;

// RFC 9110 token characters: what a method or a header name may consist of.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, so an empty header name is refused. Colons, blanks and line breaks are
// outside the set too, so a name cannot run into its value or the next line.
bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// A header value may hold visible characters, blanks and tabs, but no other control byte.
bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where `char` is signed and would
        // wrongly count as control bytes.
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

void ensure_curl_global_init() {
    // Several threads may build clients at once; the flag lets one of them initialise curl while
    // the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// --- URLs -------------------------------------------------------------------------------------

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

// Gives nothing when curl cannot parse the URL, which includes a URL without a scheme. Scheme and
// host come back in lower case, so callers can compare them directly. `flags` only affects
// parsing, not the reading of the parts.
std::optional<UrlParts> parse_url(const std::string& url, unsigned flags = 0) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return std::nullopt;
    std::optional<UrlParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), flags) == CURLUE_OK) {
        auto part = [handle](CURLUPart which, unsigned get_flags) -> std::string {
            char* text = nullptr;
            std::string out;
            if (curl_url_get(handle, which, &text, get_flags) == CURLUE_OK && text != nullptr) {
                out = text;
            }
            // The text from `curl_url_get` belongs to the caller. It is still null when the part
            // is missing, which `curl_free` accepts.
            curl_free(text);
            return out;
        };
        // The default-port flag fills in a port the URL leaves out: an https URL without a port
        // and one with `:443` both give "443", so `same_origin` treats them as equal.
        parts =
            UrlParts{ascii_lower(part(CURLUPART_SCHEME, 0)), ascii_lower(part(CURLUPART_HOST, 0)),
                     part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    }
    curl_url_cleanup(handle);
    return parts;
}

// A URL that cannot be parsed matches nothing, so `follow_redirect` then drops the credentials. A
// different port or subdomain also makes a different origin.
bool same_origin(const std::string& a, const std::string& b) {
    auto pa = parse_url(a);
    auto pb = parse_url(b);
    return pa && pb && pa->scheme == pb->scheme && pa->host == pb->host && pa->port == pb->port;
}

}  // namespace

std::optional<std::string> url_scheme(const std::string& url) {
    auto parts = parse_url(url);
    if (!parts) return std::nullopt;
    return parts->scheme;
}

std::optional<std::string> url_host(const std::string& url) {
    auto parts = parse_url(url);
    // A URL can parse and still have no host, as a file URL does; that gives nothing rather than
    // an empty string.
    if (!parts || parts->host.empty()) return std::nullopt;
    return parts->host;
}

namespace {

bool is_http_url(const std::string& url) {
    auto parts = parse_url(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https");
}

// --- One transfer -----------------------------------------------------------------------------

bool is_redirect_status(long status) {
    // Other 3xx answers, such as 304, are no redirects here and reach the caller as ordinary
    // answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop of a request collects while curl runs it.
struct Transfer {
    // Borrowed from the caller of `send_streamed`; it must be set before the transfer starts and
    // outlive it.
    const HttpBodySink* sink = nullptr;
    long status = 0;
    HttpHeaders headers;
    bool headers_done = false;  // the final answer's header block has ended
    bool decided = false;       // whether this hop's body goes to the sink has been settled
    bool redirect_hop = false;  // a redirect answer: its body is dropped
    bool delivered = false;     // on_response has been called
    bool stopped = false;       // the sink asked to stop

    // Must run once the headers are complete, since it looks for Location: at the first body
    // piece, or after the transfer when no body came. A redirect status without a Location counts
    // as an ordinary answer.
    void settle() {
        if (decided) return;
        decided = true;
        redirect_hop = is_redirect_status(status) && header_value(headers, "Location").has_value();
    }

    bool deliver_response() {
        // Set before the call, so the receiver hears of a hop's answer at most once, even when it
        // refuses it. A sink without `on_response` accepts the answer.
        delivered = true;
        if (sink->on_response && !sink->on_response(status, headers)) {
            stopped = true;
            return false;
        }
        return true;
    }
};

// curl calls this once per header line, including the status line and the closing blank line. The
// data is not null-terminated, hence the view with an explicit length.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    std::string_view trimmed = trim_ascii(line);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (an interim 1xx answer comes before the real one).
        transfer->headers.clear();
        transfer->headers_done = false;
        // A decision made for an earlier header block must not carry over to the answer that
        // follows it.
        transfer->decided = false;
        auto space = trimmed.find(' ');
        long status = 0;
        if (space != std::string_view::npos) {
            // For "HTTP/1.1 404 Not Found" the first blank is at index 8, so the three characters
            // from index 9 give 404. A code that is not a number leaves the status at 0.
            if (auto code = parse_decimal_u64(trimmed.substr(space + 1, 3))) {
                status = static_cast<long>(*code);
            }
        }
        transfer->status = status;
    } else if (trimmed.empty()) {
        // The blank line after the headers; an interim 1xx answer is followed by another.
        if (transfer->status >= 200) transfer->headers_done = true;
    } else {
        // Tests the untrimmed line, because trimming has removed the leading blank that marks a
        // continuation. The line cannot be empty here, so `front` is valid.
        if ((line.front() == ' ' || line.front() == '\t') && !transfer->headers.empty()) {
            // An obsolete folded line continues the previous header.
            transfer->headers.back().second += ' ';
            transfer->headers.back().second += trimmed;
        } else if (auto colon = trimmed.find(':'); colon != std::string_view::npos) {
            // Splits at the first colon, so later colons stay in the value. Repeated headers are
            // kept as separate entries in arrival order; a line without a colon is ignored.
            transfer->headers.emplace_back(std::string(trim_ascii(trimmed.substr(0, colon))),
                                           std::string(trim_ascii(trimmed.substr(colon + 1))));
        }
    }
    // Any other count would make curl abort the transfer.
    return size * count;
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer->settle();
    // Reporting the bytes as consumed lets curl finish reading the redirect's body without the
    // sink seeing it.
    if (transfer->redirect_hop) return bytes;
    if (!transfer->delivered && !transfer->deliver_response()) return 0;
    if (transfer->sink->on_body && !transfer->sink->on_body(std::string_view(data, bytes))) {
        // Returning 0 for a non-empty piece makes curl fail with a write error; this flag lets
        // `send_streamed` tell the receiver's stop from a real failure.
        transfer->stopped = true;
        return 0;
    }
    return bytes;
}

// The client's one-line description of a failed transfer. Failed certificate checks are
// named as such, so that the user gets the text about the system clock.
std::string describe_curl_error(CURLcode code, const char* error_buffer) {
    // curl's buffer usually says more than the generic text for the code, but it can stay empty,
    // and then the generic text is used.
    std::string detail = (error_buffer != nullptr && error_buffer[0] != '\0')
                             ? std::string(trim_ascii(error_buffer))
                             : std::string(curl_easy_strerror(code));
    if (code == CURLE_PEER_FAILED_VERIFICATION) return "certificate verify failed: " + detail;
    return detail;
}

// Owns the list. curl keeps only the pointer, so the object must live until the transfer has
// ended.
struct CurlHeaderList {
    curl_slist* list = nullptr;
    ~CurlHeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        // On failure `curl_slist_append` returns null and leaves the old list intact; assigning
        // the result straight to `list` would lose and leak it.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) return false;
        list = next;
        return true;
    }
};

}  // namespace

// --- Requests and builders --------------------------------------------------------------------

const std::string& program_user_agent() {
    static const std::string agent = std::string("TidebellMonitor/") + kVersion;
    return agent;
}

HttpRequest new_json_request(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers["User-Agent"] = program_user_agent();
    request.headers["Accept"] = "application/json";
    return request;
}

HttpRequest new_post_request(std::string url, std::string body) {
    // No Content-Type is set here. Unless the caller adds one with `with_header`, the request goes
    // out without that header.
    HttpRequest request = new_json_request(std::move(url));
    request.method = "POST";
    request.body = std::move(body);
    return request;
}

HttpRequest with_header(HttpRequest request, std::string name, std::string value) {
    // Replaces only a name spelled exactly the same: the map is case-sensitive, so "accept" would
    // be stored beside "Accept".
    request.headers.insert_or_assign(std::move(name), std::move(value));
    return request;
}

HttpRequest with_authorization(HttpRequest request, std::string value) {
    return with_header(std::move(request), "Authorization", std::move(value));
}

std::map<std::string, std::string> bearer_json_headers(std::string_view api_key,
                                                       const std::optional<HeaderPair>& extra) {
    std::map<std::string, std::string> headers = new_json_request({}).headers;
    // An empty key sends no Authorization header at all, rather than a bare "Bearer".
    if (!api_key.empty()) headers["Authorization"] = "Bearer " + std::string(api_key);
    // Applied last, so the extra pair can replace any header set above, Authorization included.
    if (extra) headers.insert_or_assign(extra->first, extra->second);
    return headers;
}

std::string effective_method(const std::optional<std::string>& method, bool has_body) {
    if (method) {
        std::string upper = ascii_upper(*method);
        // "put" becomes "PUT"; an empty method or one with a blank in it becomes "GET", whether or
        // not there is a body.
        return is_token(upper) ? upper : "GET";
    }
    return has_body ? "POST" : "GET";
}

bool is_credential_header(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie") {
        return true;
    }
    // Matches anywhere in the name, so "X-Api-Key" is caught through "api-key". The wide match
    // means that a redirect to another origin may also drop a harmless header whose name contains
    // "token".
    for (std::string_view part : {"api-key", "apikey", "api_key", "token", "secret"}) {
        if (lower.find(part) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name) {
    // The first match wins when a header is repeated; names are compared without regard to case.
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

std::chrono::milliseconds timeout_from_secs(double secs) {
    constexpr double kMaxSecs = 86'400.0;
    // Written as a negation so that NaN is caught together with zero and negative values.
    if (!(secs > 0)) return std::chrono::milliseconds(1);
    // Rounds up, so 0.0004 s becomes 1 ms and not 0, while 1.5 s gives 1500 ms. Capping at one day
    // first keeps the conversion to an integer in range, even for infinity.
    double ms = std::ceil(std::min(secs, kMaxSecs) * 1000.0);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(ms)));
}

// --- The client -------------------------------------------------------------------------------

// Idle curl handles, kept for their open connections and TLS sessions. Each request takes one
// for its whole run; no lock is held while it runs.
struct HttpClient::HandlePool {
    // Limits only the idle handles that are kept, not the requests running at once; a handle
    // returned to a full pool is closed.
    static constexpr std::size_t kMaxIdle = 8;
    std::mutex mutex;
    std::vector<CURL*> idle;

    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                // Takes the handle returned last, whose connections are the most likely to be
                // still open.
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* handle) {
        // Must come before the handle is shared again: its options still point at the ended
        // request's `Transfer`, error buffer and header list.
        curl_easy_reset(handle);  // keeps live connections, drops every option of the request
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kMaxIdle) {
                idle.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

    // Takes no lock, so no request may still be running when the client is destroyed.
    ~HandlePool() {
        for (CURL* handle : idle)
            curl_easy_cleanup(handle);
    }
};

HttpClient::HttpClient(ClientConfig config)
    : config_(std::move(config)), handles_(std::make_unique<HandlePool>()) {
    ensure_curl_global_init();
}

// Defined here because `unique_ptr` needs the complete `HandlePool` type to delete it.
HttpClient::~HttpClient() = default;

HttpResult HttpClient::send(const HttpRequest& request, const SendOptions& options) const {
    std::string body;
    bool too_long = false;
    HttpBodySink sink;
    sink.on_body = [&](std::string_view piece) {
        // Subtracting cannot wrap, because the held body never exceeds the limit, whereas adding
        // the two sizes could overflow. With a limit of 10 and 8 bytes held, 2 more fit and 3 stop
        // the transfer.
        if (piece.size() > options.max_body_bytes - body.size()) {
            too_long = true;
            return false;
        }
        body.append(piece);
        return true;
    };
    HttpResult result = send_streamed(request, options, sink);
    // Checked before the result is used, since `send_streamed` reports this case only as a stop by
    // the receiver.
    if (too_long) {
        std::size_t limit = options.max_body_bytes;
        // A limit of 1048576 shows as "1 MiB", one of 1500 as "1500 bytes".
        std::string shown = limit % (std::size_t{1} << 20) == 0 ? fmt::format("{} MiB", limit >> 20)
                                                                : fmt::format("{} bytes", limit);
        return HttpResult{std::nullopt, "response body exceeds the " + shown + " limit"};
    }
    if (result.response) result.response->body = std::move(body);
    return result;
}

namespace {

// The request as it goes out on one hop of a redirect chain.
struct Hop {
    // A hop holds its own copies, so a redirect can change the method, headers and body without
    // touching the caller's request.
    std::string url;
    std::string method;
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
};

// Method, body and headers of one hop. Returns false when the header list cannot be built.
bool set_method_body_and_headers(CURL* handle, const Hop& hop, CurlHeaderList& header_list) {
    if (hop.method == "HEAD") {
        // Tells curl to expect no body; with only the method word changed it would wait for one. A
        // body held in the hop is not sent with HEAD.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "POST" || hop.body) {
        // curl reads the body from this buffer while the transfer runs.
        const char* bytes = hop.body ? hop.body->data() : "";
        const std::size_t length = hop.body ? hop.body->size() : 0;
        // The explicit length lets a body contain zero bytes; otherwise curl would measure it up
        // to the first one.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bytes);
        if (hop.method != "POST") {
            // Setting the post fields makes the request a POST; this replaces just the method
            // word, for example with PUT, and keeps the body.
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        }
    } else if (hop.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }

    bool has_content_type = false;
    for (const auto& [name, value] : hop.headers) {
        if (iequals(name, "Content-Type")) has_content_type = true;
        // "Name;" is curl's way of sending a header with an empty value.
        if (!header_list.add(value.empty() ? name + ";" : name + ": " + value)) return false;
    }
    if (hop.body || hop.method == "POST") {
        // Otherwise curl adds a form content type of its own and waits for "100 Continue".
        if (!has_content_type && !header_list.add("Content-Type:")) return false;
        if (!header_list.add("Expect:")) return false;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.list);
    return true;
}

// Turns `hop` into the request for the redirect target `next`. Credentials stay with the
// origin they were given for; 303 (and 301/302 after a POST) continue as a GET without body.
void follow_redirect(Hop& hop, long status, std::string next) {
    // Compares against the old `hop.url`, so it must run before the URL is replaced below. Headers
    // dropped here stay dropped, even if a later hop leads back to the first origin.
    if (!same_origin(hop.url, next)) {
        std::erase_if(hop.headers,
                      [](const auto& item) { return is_credential_header(item.first); });
    }
    // A 302 after a POST becomes a GET, but a 302 after a PUT keeps both method and body, as 307
    // and 308 do for every method. A 303 after a HEAD stays a HEAD.
    const bool becomes_get = (status == 303 && hop.method != "HEAD") ||
                             ((status == 301 || status == 302) && hop.method == "POST");
    if (becomes_get) {
        hop.method = "GET";
        hop.body.reset();
        // These headers describe the body that was just removed.
        std::erase_if(hop.headers, [](const auto& item) {
            return iequals(item.first, "Content-Type") || iequals(item.first, "Content-Length");
        });
    }
    hop.url = std::move(next);
}

// Where a redirect answer leads, when the client follows it (an http(s) Location).
std::optional<std::string> redirect_target(CURL* handle) {
    char* location = nullptr;
    // curl resolves a relative Location against the current URL. The text belongs to the handle,
    // so it is copied before the handle goes back to the pool. For a target that is not http or
    // https the result is empty, and the redirect answer itself goes to the caller.
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr || !is_http_url(location)) {
        return std::nullopt;
    }
    return std::string(location);
}

}  // namespace

HttpResult HttpClient::send_streamed(const HttpRequest& request, const SendOptions& options,
                                     const HttpBodySink& sink) const {
    // Runs before any connection is made. A bad value is reported by its header's name only, never
    // with the value.
    for (const auto& [name, value] : request.headers) {
        if (!is_token(name)) return HttpResult{std::nullopt, "invalid HTTP header name"};
        if (!is_valid_header_value(value)) {
            return HttpResult{std::nullopt, "invalid value for HTTP header " + name};
        }
    }

    const auto timeout = options.timeout.value_or(kDefaultRequestTimeout);
    const bool default_timeout = !options.timeout.has_value();
    // One deadline for the whole chain: with 10 s in total and 4 s spent on the first hop, the
    // second gets at most 6 s.
    const auto deadline = Clock::now() + timeout;
    Hop hop{request.url, effective_method(request.method, request.body.has_value()),
            request.headers, request.body};

    for (int redirects = 0;; ++redirects) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Must catch 0 as well, because curl reads a time-out of 0 ms as no limit.
        if (left.count() <= 0) {
            return HttpResult{std::nullopt, fmt::format("Operation timed out after {} milliseconds",
                                                        timeout.count())};
        }

        CURL* handle = handles_->take();
        if (handle == nullptr) return HttpResult{std::nullopt, "cannot create an HTTP transfer"};
        // Returns the handle on every way out of this pass. Being declared before the transfer,
        // the error buffer and the header list, it runs after they are gone, which holds because
        // the reset merely forgets their pointers.
        struct GiveBack {
            HandlePool& pool;
            CURL* handle;
            ~GiveBack() { pool.give_back(handle); }
        } give_back{*handles_, handle};

        Transfer transfer;
        transfer.sink = &sink;
        char error_buffer[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(handle, CURLOPT_URL, hop.url.c_str());
        // Keeps curl from using signals for time-outs, which do not work reliably with several
        // threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // Left off so that each hop passes through `follow_redirect`, where credentials are
        // dropped and the method is adjusted.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        if (default_timeout) {
            // Also give up on a connection that stalls, well before the overall limit.
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
            // Together with the next line: gives up when less than 1 byte per second arrives for
            // 60 s. A call that names its own time-out gets no such check.
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
        }
        // A User-Agent among the request's own headers takes precedence over this one.
        if (!config_.user_agent.empty()) {
            curl_easy_setopt(handle, CURLOPT_USERAGENT, config_.user_agent.c_str());
        }
        // Three cases: an absent proxy leaves curl to its own environment rules, an empty string
        // turns proxies off, and any other text is used except for hosts on the no-proxy list.
        if (config_.proxy) {
            curl_easy_setopt(handle, CURLOPT_PROXY, config_.proxy->c_str());
            if (!config_.proxy->empty()) {
                curl_easy_setopt(handle, CURLOPT_NOPROXY, config_.no_proxy.c_str());
            }
        }
        // Otherwise the proxy's answer to CONNECT would reach `on_header_line` and look like an
        // answer from the server.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body_piece);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        CurlHeaderList header_list;
        if (!set_method_body_and_headers(handle, hop, header_list)) {
            return HttpResult{std::nullopt, "out of memory"};
        }

        CURLcode code = curl_easy_perform(handle);
        // Comes before the check of `code`, because curl reports the receiver's stop as a write
        // error.
        if (transfer.stopped) return HttpResult{std::nullopt, std::string(kStoppedByReceiver)};
        if (code != CURLE_OK) {
            HttpResult failed{std::nullopt, describe_curl_error(code, error_buffer), std::nullopt};
            // The transfer may have failed before any body piece arrived; settling here keeps a
            // broken redirect hop out of `cut_short`.
            transfer.settle();
            if (transfer.headers_done && !transfer.redirect_hop) {
                // The status and headers arrived in full, so the caller still gets them beside the
                // error. Body pieces already received went to the sink.
                failed.cut_short = HttpResponse{transfer.status, std::move(transfer.headers), {}};
            }
            return failed;
        }

        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        transfer.status = status;
        // An answer without a body never reaches `on_body_piece`, so its redirect decision is made
        // here.
        transfer.settle();

        std::optional<std::string> next;
        if (transfer.redirect_hop) next = redirect_target(handle);
        if (!next) {
            // Covers answers without a body, and redirects that are not followed, whose body was
            // dropped.
            if (!transfer.delivered && !transfer.deliver_response()) {
                return HttpResult{std::nullopt, std::string(kStoppedByReceiver)};
            }
            return HttpResult{HttpResponse{status, std::move(transfer.headers), {}}, {}};
        }
        // `redirects` counts those already followed, so exactly `kMaxRedirects` are followed and
        // the next one fails.
        if (redirects >= kMaxRedirects) {
            return HttpResult{std::nullopt,
                              fmt::format("too many redirects (more than {})", kMaxRedirects)};
        }
        follow_redirect(hop, status, std::move(*next));
    }
}

HttpClient& http_client() {
    // Built once by whichever thread comes first; never destroyed, so detached workers can
    // use it until the process ends.
    static HttpClient* client = new HttpClient(shared_client_config());
    return *client;
}

HttpResult execute_request(const HttpRequest& request, std::chrono::milliseconds timeout) {
    // Naming a time-out here also switches off the connect and stall limits that go with the
    // default one.
    return http_client().send(request, SendOptions{timeout});
}

// --- Proxy detection --------------------------------------------------------------------------

std::string normalize_proxy_url(std::string_view text) {
    std::string_view trimmed = trim_unicode(text);
    while (!trimmed.empty() && trimmed.back() == ';')
        trimmed.remove_suffix(1);
    // Blanks can stand before the semicolons: "proxy:8080 ;" still ends in a blank once the
    // semicolon is gone.
    trimmed = trim_unicode(trimmed);
    if (trimmed.find("://") != std::string_view::npos) return std::string(trimmed);
    return "http://" + std::string(trimmed);
}

std::optional<std::string> proxy_from_internet_settings(std::optional<std::uint32_t> proxy_enable,
                                                        std::optional<std::string> proxy_server) {
    if (!proxy_enable || *proxy_enable == 0 || !proxy_server) return std::nullopt;
    std::string_view server = trim_unicode(*proxy_server);
    if (server.empty()) return std::nullopt;
    // Without "=" the text is one server for all protocols; with it, a list of entries such as
    // "http=a:1;https=b:2".
    if (server.find('=') == std::string_view::npos) return normalize_proxy_url(server);

    std::vector<std::string_view> entries;
    std::size_t start = 0;
    // The end of the text closes the last entry: `end` becomes the size and `start` one more,
    // which ends the loop.
    while (start <= server.size()) {
        std::size_t end = server.find(';', start);
        if (end == std::string_view::npos) end = server.size();
        entries.push_back(trim_unicode(server.substr(start, end - start)));
        start = end + 1;
    }
    // The prefix is the outer loop, so an https entry wins wherever it stands:
    // "http=a:1;https=b:2" gives b:2. A list with neither prefix gives no proxy.
    for (std::string_view prefix : {"https=", "http="}) {
        for (std::string_view entry : entries) {
            if (entry.rfind(prefix, 0) != 0) continue;
            std::string_view rest = trim_unicode(entry.substr(prefix.size()));
            if (!rest.empty()) return normalize_proxy_url(rest);
        }
    }
    return std::nullopt;
}

std::optional<std::string> detect_proxy() {
    // The first variable that is not blank decides, and the registry is then not read. If its
    // proxy is later refused, the other sources are not tried.
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        auto value = env_text(name);
        if (!value) continue;
        if (trim_unicode(*value).empty()) continue;
        return normalize_proxy_url(*value);
    }

    platform::Registry* registry = platform::current().registry;
    if (registry == nullptr) return std::nullopt;
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    // The registry interface hands values over as text; a number value comes as its decimal
    // digits.
    std::optional<std::uint32_t> enable;
    if (auto text = registry->read_string(platform::Hive::CurrentUser, key, "ProxyEnable")) {
        // Text that is not a decimal number, or is above 32 bits, leaves `enable` empty and so
        // means no proxy.
        auto number = parse_decimal_u64(trim_ascii(*text));
        if (number && *number <= UINT32_MAX) enable = static_cast<std::uint32_t>(*number);
    }
    if (!enable || *enable == 0) return std::nullopt;
    return proxy_from_internet_settings(
        enable, registry->read_string(platform::Hive::CurrentUser, key, "ProxyServer"));
}

bool proxy_url_accepted(std::string_view proxy) {
    // The flag is needed for schemes that curl's URL parser does not count as transfer protocols,
    // such as socks5h; without it they would fail to parse.
    auto parts = parse_url(std::string(proxy), CURLU_NON_SUPPORT_SCHEME);
    if (!parts || parts->host.empty()) return false;
    for (std::string_view scheme : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
        if (parts->scheme == scheme) return true;
    }
    return false;
}

std::string no_proxy_list() {
    std::string list = "localhost,127.0.0.1,::1";
    // Both spellings are read, and each one that is set is added to the local addresses rather
    // than replacing them.
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        auto value = env_text(name);
        if (!value) continue;
        std::string_view trimmed = trim_unicode(*value);
        if (trimmed.empty()) continue;
        list += ',';
        list += trimmed;
    }
    return list;
}

ClientConfig shared_client_config() {
    ClientConfig config;
    config.user_agent = program_user_agent();
    if (auto proxy = detect_proxy()) {
        if (proxy_url_accepted(*proxy)) {
            config.proxy = *proxy;
            config.no_proxy = no_proxy_list();
        } else {
            // A refused proxy is not applied, and libcurl must not pick the same broken
            // variable up from the environment by itself.
            config.proxy = std::string();
        }
    }
    return config;
}

std::string describe_proxy() {
    // Uses the same detection and acceptance test as `shared_client_config`; changing one without
    // the other would make this text misreport what is applied.
    auto proxy = detect_proxy();
    if (!proxy) return "none detected";
    if (proxy_url_accepted(*proxy)) return *proxy + " (active)";
    return *proxy + " (detected but INVALID \u2014 not applied)";
}

}  // namespace tidebell
