// The one HTTP client of the process (libcurl), the request description `HttpRequest` with its
// builders, and the proxy the client takes from the environment or the Internet Settings.
//
// Sections: requests and builders · responses · the client · proxy detection.
//
// Every request carries its own time-out; one that names none gets kDefaultRequestTimeout, so
// no caller can hang for ever. Redirects (at most 10) are followed by the client itself, and
// credential headers never go along to another origin. Buffered bodies are capped before
// they are held; downloads that may be large stream through `HttpClient::send_streamed`.
// Server certificates are checked against the system's CA store (ca-certificates).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidebell {

// --- Requests and builders --------------------------------------------------------------------

struct HttpRequest {
    std::string url;                             // absolute URL
    std::optional<std::string> method;           // absent: POST with a body, else GET
    std::map<std::string, std::string> headers;  // one value per exact name
    std::optional<std::string> body;             // bytes; absent means no body
};

// "TidebellMonitor/" followed by the program's version.
const std::string& program_user_agent();

// GET-by-default request with the headers User-Agent (the program's) and Accept
// "application/json": the form of every JSON call.
HttpRequest new_json_request(std::string url);
// new_json_request with method POST and the body.
HttpRequest new_post_request(std::string url, std::string body);
// Sets a header, replacing one of exactly that name.
HttpRequest with_header(HttpRequest request, std::string name, std::string value);
// Sets "Authorization" to the whole given value (e.g. "Bearer " + key).
HttpRequest with_authorization(HttpRequest request, std::string value);

using HeaderPair = std::pair<std::string, std::string>;

// The headers of new_json_request, then Authorization "Bearer " and the key when the key is not
// empty, then the extra header (replacing one of the same name): the headers of every call to a
// service that takes an API key.
std::map<std::string, std::string> bearer_json_headers(
    std::string_view api_key, const std::optional<HeaderPair>& extra = std::nullopt);

// The method a request is sent with: its own upper-cased when that is a valid method token
// (else GET); without one, POST when it has a body, else GET.
std::string effective_method(const std::optional<std::string>& method, bool has_body);

// The host of an absolute URL, lower-cased (an IPv6 address in its brackets); none when the text is
// no URL the client can parse.
std::optional<std::string> url_host(const std::string& url);

// Header names whose values are credentials: never sent to another origin on a redirect.
bool is_credential_header(std::string_view name);

// --- Responses --------------------------------------------------------------------------------

// Response headers in the order received; names as the server wrote them, values trimmed.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, name compared ignoring ASCII case.
std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name);

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;  // raw bytes; empty for streamed requests
};

// A response, or the client's one-line description of a transport failure (which includes a
// request that could not be built, a time-out and an over-long body).
struct HttpResult {
    std::optional<HttpResponse> response;
    std::string error;
    // When the transfer failed while the body of the final answer was being read: that
    // answer's status and headers (its body left empty).
    std::optional<HttpResponse> cut_short;

    bool ok() const { return response.has_value(); }
};

inline constexpr std::chrono::milliseconds kDefaultRequestTimeout{300'000};
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{64} << 20;
inline constexpr int kMaxRedirects = 10;

struct SendOptions {
    // The whole request's time-out, redirects included; absent: kDefaultRequestTimeout.
    std::optional<std::chrono::milliseconds> timeout;
    // Largest body `send` will hold in memory; a longer one fails the request.
    std::size_t max_body_bytes = kMaxResponseBodyBytes;
};

// Receiver of a streamed response. Either function may answer false to stop the transfer;
// the request then fails with kStoppedByReceiver.
struct HttpBodySink {
    // Once, with the final response's status and headers, before any body bytes.
    std::function<bool(long status, const HttpHeaders& headers)> on_response;
    // Each piece of the body, in order.
    std::function<bool(std::string_view piece)> on_body;
};

inline constexpr std::string_view kStoppedByReceiver = "transfer stopped by the receiver";

// A time-out in seconds as the client takes it: at least 1 ms, large values held at a day.
std::chrono::milliseconds timeout_from_secs(double secs);

// --- The client -------------------------------------------------------------------------------

struct ClientConfig {
    std::string user_agent;  // sent unless a request names its own; empty: none
    // Absent: libcurl's own reading of the proxy environment. Empty: no proxy at all.
    std::optional<std::string> proxy;
    std::string no_proxy;  // hosts that bypass `proxy`
};

// Safe for concurrent use by any number of threads; no lock is held while a request runs.
class HttpClient {
  public:
    explicit HttpClient(ClientConfig config);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const ClientConfig& config() const { return config_; }

    // Sends the request and holds the whole body (at most options.max_body_bytes).
    HttpResult send(const HttpRequest& request, const SendOptions& options = {}) const;
    // Sends the request and hands the final response's body to `sink` piece by piece; the
    // result's body stays empty. options.max_body_bytes does not apply.
    HttpResult send_streamed(const HttpRequest& request, const SendOptions& options,
                             const HttpBodySink& sink) const;

  private:
    struct HandlePool;
    ClientConfig config_;
    std::unique_ptr<HandlePool> handles_;
};

// The shared client, built on first use with the program's User-Agent and the detected proxy.
HttpClient& http_client();

// Sends a request on the shared client with the given overall time-out.
HttpResult execute_request(const HttpRequest& request, std::chrono::milliseconds timeout);

// --- Proxy detection --------------------------------------------------------------------------

// Trims, drops trailing ";" and puts "http://" in front when no scheme is given.
std::string normalize_proxy_url(std::string_view text);

// The proxy of the Internet Settings values ProxyEnable and ProxyServer: a single address,
// or the "https=" entry (else the "http=" entry) of a per-protocol list.
std::optional<std::string> proxy_from_internet_settings(std::optional<std::uint32_t> proxy_enable,
                                                        std::optional<std::string> proxy_server);

// HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy, then the user's Internet Settings.
std::optional<std::string> detect_proxy();

// True when the client takes the text as a proxy for all traffic (http, https or socks URL
// with a host).
bool proxy_url_accepted(std::string_view proxy);

// "localhost,127.0.0.1,::1" followed by the trimmed NO_PROXY and no_proxy when set.
std::string no_proxy_list();

// What the shared client is built with, read from the environment now.
ClientConfig shared_client_config();

// One line for the connection diagnostics: the proxy the client would use and whether it
// accepts it; the environment is read afresh.
std::string describe_proxy();

}  // namespace tidebell
