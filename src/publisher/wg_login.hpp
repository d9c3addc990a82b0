// One browser sign-in with the publisher's account, from the local callback server to the stored
// session: the run on "wg-login", the callback server on "wg-callback-server", the completion of
// the publisher's token form (with its prolongation) and of an OpenID assertion.
//
// Every run draws a random state that travels with the start address. A callback carrying a state
// is acted on only when it matches; one without a state (the statistics service's start page may
// drop it) ends the run only when the publisher confirms its token for the same account, and is
// ignored otherwise.
//
// The callback server is a small blocking one of our own: it reads the request line alone.
// Budget: at most 64 KiB read per connection looking for the line's end; beyond it 414 and close.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings.hpp"

namespace tidebell {

// A completed sign-in, or why it failed; neither means "Sign-in failed".
struct LoginOutcome {
    std::optional<WgSession> session;
    std::string error;
    // The publisher confirmed the token for the callback's account (token sign-ins only).
    bool confirmed = false;
};

using QueryParams = std::map<std::string, std::string>;

// What a run needs from outside: the ports to try, the wait, the statistics service's base
// address and the browser.
struct WgLoginOptions {
    int first_port = 47821;
    int last_port = 47829;
    std::chrono::milliseconds wait{std::chrono::seconds(240)};
    // How long the server waits for a silent connection's request.
    std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
    std::string stats_base_url;
    // Opens the address in the default browser; false when it could not.
    std::function<bool(const std::string& address)> open_browser;
};

inline constexpr std::string_view kCallbackPath = "/wg/callback";

// The body of "wg-login": binds the callback server, opens the start address, waits for the
// outcome and records the final progress ("done", or "error" with its text).
void run_wg_login(const std::string& region, const WgLoginOptions& options);

// Stops the latest callback server, when one runs: its listening socket stops taking
// connections at once, and its thread ends after the connection it serves.
void stop_callback_server();

inline constexpr std::size_t kMaxRequestLineBytes = 64 * 1024;
inline constexpr std::size_t kRequestReadChunk = 4096;

struct RequestLineRead {
    std::optional<std::string> line;  // without its line end; none when nothing came
    bool too_long = false;            // kMaxRequestLineBytes came without a line feed
    std::size_t bytes_read = 0;       // what was taken from the socket
};

// Adds bytes that arrived on a connection to what came before them; true once `bytes` ends the
// request line: cut at its line feed, or kMaxRequestLineBytes without one (`too_long`).
bool take_request_bytes(std::string& buffer, std::string_view bytes, bool& too_long);
// The request line of what a connection sent: invalid UTF-8 becomes U+FFFD, carriage returns at
// the end go.
std::string request_line_text(const std::string& buffer);

// The first line of a request on a connected socket: chunks of 4 KiB until a line feed, the
// peer's close, a failed read or `timeout` without data (then what came is the line), but never
// more than kMaxRequestLineBytes. Invalid UTF-8 becomes U+FFFD; carriage returns at the end go.
RequestLineRead read_request_line(int socket, std::chrono::milliseconds timeout);

// "HTTP/1.1 <status> <reason>", the HTML content type, the length and "Connection: close",
// then the body; sends are continued until all is out or one fails.
void write_http_response(int socket, int status, std::string_view body);

// "+" as a blank, "%XX" as that byte (a "%" without two hex digits copied), then the bytes as
// UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// Key-value pairs split at "&" and the first "=", both decoded; leading "?" skipped, empty
// values dropped, and of repeated keys the first with a value kept.
QueryParams parse_query(std::string_view query);

// The three answer pages.
std::string login_success_page();
std::string login_failure_page();
std::string login_fragment_page();

// The publisher's token form: outcome, credentials, prolongation, expiry, nickname and clan tag,
// then the stored session read back. `state_confirmed` is false for a callback without a state:
// the prolongation must then confirm the token for the callback's account, and nothing it brings
// back counts on the "wargaming-api" breaker. With the state, a prolongation that got no answer
// (time-out, network, server error, open breaker) keeps the callback's values; a token the
// publisher refuses in time fails either way.
LoginOutcome complete_wg_token_login(const QueryParams& params, const std::string& region,
                                     const std::string& application_id, bool state_confirmed);

// The account id and nickname of an OpenID claimed identifier ("…/12345-Name/"); 0 when the
// id cannot be read.
std::pair<std::int64_t, std::string> parse_openid_identity(std::string_view claimed_id);

// Where an OpenID assertion is checked: "openid.op_endpoint" when it is https on one of the
// account sites' hosts exactly, else the account site guessed from the claimed identifier.
std::string openid_verify_endpoint(const QueryParams& params);

// An OpenID assertion: checked with the account site. It carries no access token, so even a
// confirmed one fails (nothing is stored).
LoginOutcome verify_openid_callback(const QueryParams& params, std::string_view raw_query,
                                    const std::string& region, const std::string& application_id);

}  // namespace tidebell
