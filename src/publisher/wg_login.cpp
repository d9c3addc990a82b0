/*
 * Signs a user in through the browser. A run binds a loopback port, starts a server thread on it,
 * opens the statistics service's start page with the port and a random state, and waits for the
 * outcome. The thread reads request lines, checks the state, has the token or the OpenID assertion
 * confirmed by the publisher, saves the session, answers the browser and then hands the outcome to
 * the waiting run through a shared slot. Saving comes before the hand-over, and the run's last
 * step is to leave the "running" phase and empty the caches.
 */
#include "publisher/wg_login.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/decimal.hpp"
#include "core/failure.hpp"
#include "core/lenient_json.hpp"
#include "core/region.hpp"
#include "core/text_util.hpp"
#include "net/http_client.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "publisher/wg_profile.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr double kVerifyTimeoutSecs = 15.0;
// An OpenID sign-in holds no token to prolong: its identity is kept for 14 days.
constexpr std::int64_t kOpenIdSessionSecs = 1'209'600;
constexpr const char* kRejectedTokenText = "Wargaming rejected the login token";
constexpr const char* kVerifyFailedPrefix = "Could not verify Wargaming sign-in: ";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

// --- Pages ----------------------------------------------------------------------------------

std::string page(const std::string& extra_style, const std::string& body) {
    // Style and body go into the page unescaped. The callers here pass constant texts; a text from
    // a callback would need escaping first.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Tidebell Agent</title>\n<style>body{font-family:system-ui,sans-serif;"
           "background:#14171d;color:#e8eaed;text-align:center;padding:48px}" +
           extra_style + "</style>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

// --- The meeting point of one run -----------------------------------------------------------

struct LoginWaitSlot {
    // Guards the outcome. The server thread fills it, and the run waits on `wake` with this lock.
    std::mutex lock;
    std::optional<LoginOutcome> outcome;
    std::condition_variable wake;
    std::uint32_t wakes = 0;
};

// The server's reference to the run's slot, taken out on the first delivery.
struct DeliveryHolder {
    std::mutex lock;
    std::shared_ptr<LoginWaitSlot> slot;
};

// The pointer is moved out under the holder's lock, so a second delivery finds nothing and
// returns. The local copy keeps the slot alive even if the run has timed out and dropped its own
// reference in the meantime.
void deliver_login_result(DeliveryHolder& holder, LoginOutcome outcome) {
    std::shared_ptr<LoginWaitSlot> slot;
    {
        std::lock_guard guard(holder.lock);
        slot = std::move(holder.slot);
    }
    if (!slot) return;
    std::lock_guard guard(slot->lock);
    // The first outcome stays; a later one would not replace what the run may be about to read.
    if (!slot->outcome) slot->outcome = std::move(outcome);
    ++slot->wakes;
    slot->wake.notify_all();
}

// --- The callback server --------------------------------------------------------------------

// The running server as the run and stop_callback_server see it. The server thread owns the
// listening socket and closes it under `lock`; stop_callback_server only shuts it down under the
// same lock, which wakes a blocked accept and frees the port at once.
struct CallbackServer {
    int port = 0;
    std::mutex lock;
    int listen_fd = -1;
    bool stop = false;

    ~CallbackServer() {
        // Covers a server whose thread did not start, so that nobody else closed the socket. After
        // close_listener the descriptor is -1 and nothing is closed twice.
        if (listen_fd >= 0) ::close(listen_fd);
    }
    bool stop_requested() {
        std::lock_guard guard(lock);
        return stop;
    }
    void close_listener() {
        std::lock_guard guard(lock);
        if (listen_fd >= 0) ::close(listen_fd);
        // Set to -1 under the lock, because the system may give the same number to another socket
        // at once and stop_callback_server would then shut down a stranger.
        listen_fd = -1;
    }
};

std::mutex& server_slot_lock() {
    static std::mutex lock;
    return lock;
}

// The server of the current run, guarded by server_slot_lock. Shared ownership lets the slot be
// emptied while the server thread still works with the object.
std::shared_ptr<CallbackServer>& server_slot() {
    static std::shared_ptr<CallbackServer> slot;
    return slot;
}

// What the server thread needs to know of its run. It is copied into the thread, and the copies
// share one holder, so that a result can be delivered once.
struct RunContext {
    std::string region;
    std::string application_id;
    std::string state;
    std::shared_ptr<DeliveryHolder> holder;
};

bool state_matches(const std::string& expected, const std::string& given) {
    // An empty expected state matches nothing, not even an empty given one. The lengths must agree
    // first, since sodium_memcmp reads the same number of bytes from both; its time does not
    // depend on where they differ.
    if (expected.size() != given.size() || expected.empty()) return false;
    return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

// 16 random bytes become 32 hex digits, and the buffer of 33 leaves room for the terminating zero.
// Hex digits need no escaping in the start address.
std::string random_state() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string trimmed(std::string_view text) {
    return std::string(trim_unicode(text));
}

std::string param_or_empty(const QueryParams& params, const char* key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// Brings an outcome into one of two forms: a session without an error, or an error without a
// session. An error wins over a session given with it, and an outcome with neither gets a general
// text. `confirmed` passes through unchanged for decide_stateless.
LoginOutcome finished(LoginOutcome outcome) {
    if (outcome.error.empty() && !outcome.session) outcome.error = "Sign-in failed";
    if (!outcome.error.empty()) outcome.session.reset();
    return outcome;
}

// The outcome of the parameters of a callback that carries this run's state (steps after the
// fragment case).
LoginOutcome decide(const QueryParams& params, const std::string& query, const RunContext& run) {
    if (params.empty()) return {std::nullopt, "Sign-in cancelled"};
    // OpenID is tested first, so a callback that carries both kinds of parameters is judged as an
    // assertion and its token is not used.
    if (params.contains("openid.mode")) {
        return finished(verify_openid_callback(params, query, run.region, run.application_id));
    }
    if (params.contains("access_token")) {
        return finished(complete_wg_token_login(params, run.region, run.application_id, true));
    }
    // "error" has precedence over "message", and "message" is not consulted when "error" is
    // present but blank. The result is then the cancellation text, so the run does not end with an
    // empty reason.
    std::string text = params.contains("error") ? trimmed(params.at("error"))
                                                : trimmed(param_or_empty(params, "message"));
    if (text.empty()) text = "Sign-in cancelled";
    return {std::nullopt, text};
}

// A callback without the state (the statistics service's start page may drop it) ends the run
// only through a token the publisher confirms for the callback's account. Anything else without
// it (a cancellation, an error text, an OpenID assertion, a token the publisher does not
// confirm) is ignored, so that a web page cannot end the user's sign-in with a text of its
// choosing.
std::optional<LoginOutcome> decide_stateless(const QueryParams& params, const RunContext& run) {
    if (params.contains("openid.mode") || !params.contains("access_token")) return std::nullopt;
    LoginOutcome outcome =
        finished(complete_wg_token_login(params, run.region, run.application_id, false));
    // A token that was confirmed but could not be saved still ends the run, with its error: the
    // user did sign in and should hear about the failure now and not at the time-out.
    if (!outcome.session && !outcome.confirmed) return std::nullopt;
    return outcome;
}

struct CallbackAnswer {
    int status = 200;
    std::string body;
    // Empty means that the run goes on waiting, whatever page the browser gets.
    std::optional<LoginOutcome> outcome;  // handed over once the answer is out
};

CallbackAnswer answer_request_line(const std::string& line, const RunContext& run) {
    // The target is the second word; the method and the headers play no part.
    std::string target;
    {
        // For "GET /a?b=1 HTTP/1.1" the steps find the first blank at 3, the target at 4 and the
        // next blank at 10, so six characters are taken: "/a?b=1". A line with one word leaves the
        // target empty and ends in 404; without a second blank the rest of the line is the target.
        std::size_t at = line.find_first_not_of(" \t");
        at = at == std::string::npos ? at : line.find_first_of(" \t", at);
        at = at == std::string::npos ? at : line.find_first_not_of(" \t", at);
        if (at != std::string::npos) target = line.substr(at, line.find_first_of(" \t", at) - at);
    }
    const auto mark = target.find('?');
    const std::string path(without_trailing_slashes(target.substr(0, mark)));
    const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    // Browsers also ask for things like an icon on the same port; such requests get a 404 and
    // leave the run alone.
    if (path != kCallbackPath) return {404, {}, {}};
    const QueryParams params = parse_query(query);
    // The log gets the names of the parameters without their values, since the values include the
    // token and the state. Without parameters it shows null.
    json keys = nullptr;
    if (!params.empty()) {
        keys = json::array();
        for (const auto& [key, value] : params)
            keys.push_back(key);
    }
    auth_log("callback_received", {{"query_keys", keys}});
    // A bare callback address may carry its data in the fragment, which browsers do not send. The
    // page's script then asks again with the fragment as the query, so this request does not end
    // the run.
    if (params.empty() && query.empty()) return {200, login_fragment_page(), {}};
    if (!params.contains("state")) {
        std::optional<LoginOutcome> outcome = decide_stateless(params, run);
        if (!outcome) return {400, login_failure_page(), {}};
        const bool ok = outcome->session.has_value();
        return {ok ? 200 : 400, ok ? login_success_page() : login_failure_page(),
                std::move(outcome)};
    }
    // Not this run's callback: refused, and the run goes on waiting for its own.
    if (!state_matches(run.state, params.at("state"))) return {400, login_failure_page(), {}};
    // From here on the callback belongs to this run, so a failure or cancellation ends it as well
    // as a success.
    LoginOutcome outcome = decide(params, query, run);
    const bool ok = outcome.session.has_value();
    return {ok ? 200 : 400, ok ? login_success_page() : login_failure_page(), std::move(outcome)};
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 414:
            return "URI Too Long";
        default:
            return "OK";
    }
}

void send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take a part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed connection into an error return; without it the process would get
        // SIGPIPE, which ends it by default.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;  // the browser went away: nothing to do about it
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Connections the callback server reads at once. A browser opens spare connections it may never
// use; each waits for its request line at most the read time-out, the oldest giving way.
constexpr std::size_t kMaxCallbackConnections = 8;

// One accepted socket with the part of the request line read so far. The vector holding these does
// not close their sockets: close_connection has to be called before an entry is erased.
struct CallbackConnection {
    int fd = -1;
    std::string buffer;
    std::chrono::steady_clock::time_point deadline;
};

void close_connection(CallbackConnection& connection) {
    if (connection.fd >= 0) ::close(connection.fd);
    // -1 marks the entry as closed. The serving loop erases such entries later, and a second call
    // does nothing.
    connection.fd = -1;
}

// Answers one request line on its connection and closes it; the outcome when it ends the run.
std::optional<LoginOutcome> answer_connection(CallbackConnection& connection,
                                              const RunContext& run) {
    CallbackAnswer answer;
    // Judging the line can involve requests to the publisher and saving the settings. An exception
    // must not leave the thread function, since that would end the process, so it becomes a failed
    // answer without an outcome.
    try {
        answer = answer_request_line(request_line_text(connection.buffer), run);
    } catch (...) {
        // Recorded like any failure; the browser gets the failure page and the run waits on.
        record_failure(std::current_exception());
        answer = {400, login_failure_page(), {}};
    }
    // The page goes out before the outcome is handed back, so the browser has its answer before
    // the run can end.
    write_http_response(connection.fd, answer.status, answer.body);
    close_connection(connection);
    return std::move(answer.outcome);
}

// The body of "wg-callback-server": reads the request lines of up to kMaxCallbackConnections
// connections side by side (a spare connection the browser keeps idle never holds up the one
// that carries the callback) until an outcome is handed over or the stop flag is found set.
void serve_wg_callbacks(const std::shared_ptr<CallbackServer>& server, const RunContext& run,
                        std::chrono::milliseconds read_timeout) {
    using Clock = std::chrono::steady_clock;
    int listen_fd;
    {
        // Read once under the lock. The copy stays valid for the whole loop because this thread is
        // the one that closes the listener.
        std::lock_guard guard(server->lock);
        listen_fd = server->listen_fd;
    }
    std::vector<CallbackConnection> connections;
    auto close_all = [&] {
        for (CallbackConnection& connection : connections)
            close_connection(connection);
        connections.clear();
    };
    while (!server->stop_requested()) {
        const Clock::time_point now = Clock::now();
        // The deadline is set on accept and not extended by arriving bytes, so a browser that
        // sends a little at a time cannot hold its place longer.
        for (CallbackConnection& connection : connections)
            if (connection.deadline <= now) close_connection(connection);
        std::erase_if(connections, [](const CallbackConnection& c) { return c.fd < 0; });

        // Entry 0 is the listener and entry i belongs to connections[i - 1]. The connections must
        // therefore keep their places until the results of this poll are worked through.
        std::vector<pollfd> watched{{listen_fd, POLLIN, 0}};
        // Without connections the poll waits with no limit; a new connection or the shutdown in
        // stop_callback_server ends it.
        int wait_ms = -1;
        for (const CallbackConnection& connection : connections) {
            watched.push_back({connection.fd, POLLIN, 0});
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now);
            // The nearest deadline decides: with 300 ms and 1200 ms left the poll waits 300 ms.
            // Rounding up and the minimum of 1 keep a rest below a millisecond from becoming a
            // wait of 0 and a busy loop, and keep the value from turning into the negative "no
            // limit".
            wait_ms = std::max<int>(1, std::min<int>(wait_ms < 0 ? INT32_MAX : wait_ms,
                                                     static_cast<int>(left.count())));
        }
        if (::poll(watched.data(), watched.size(), wait_ms) < 0 && errno != EINTR) break;
        // stop_callback_server sets the flag before it shuts the socket down, so a poll ended by
        // the shutdown finds the flag set.
        if (server->stop_requested()) break;

        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            CallbackConnection& connection = connections[i - 1];
            char chunk[kRequestReadChunk];
            // Stays above 0, because a buffer that reaches kMaxRequestLineBytes without a line
            // feed is closed as too long below. A room of 0 would make recv return 0, which looks
            // like a closed connection.
            const std::size_t room =
                std::min(sizeof chunk, kMaxRequestLineBytes - connection.buffer.size());
            // MSG_DONTWAIT keeps one connection without data from blocking the thread that serves
            // all of them; the connection is then polled again.
            const ssize_t got = ::recv(connection.fd, chunk, room, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            bool too_long = false;
            if (got > 0 && !take_request_bytes(
                               connection.buffer,
                               std::string_view(chunk, static_cast<std::size_t>(got)), too_long))
                continue;
            if (too_long) {
                // Answered without a look at the content and without an outcome, so an oversized
                // request does not end the run.
                write_http_response(connection.fd, 414, "");
                close_connection(connection);
                continue;
            }
            // A line feed, or the browser closed or failed: what came is the line.
            if (connection.buffer.empty()) {
                close_connection(connection);
                continue;
            }
            if (std::optional<LoginOutcome> outcome = answer_connection(connection, run)) {
                // One outcome per server: the port is given up before the run hears of it.
                close_all();
                // Closing the listener first means that a new run started on hearing the outcome
                // does not meet this server on its port.
                server->close_listener();
                deliver_login_result(*run.holder, std::move(*outcome));
                return;
            }
        }

        if (watched[0].revents != 0) {
            // Taken after the reads, so that accepting, which may push out the oldest connection,
            // does not shift the entries the loop above refers to.
            const int accepted = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (server->stop_requested()) {
                if (accepted >= 0) ::close(accepted);
                break;
            }
            if (accepted >= 0) {
                // Connections closed in this round still have entries. Without this step they
                // would count towards the limit and push out one that is open.
                std::erase_if(connections, [](const CallbackConnection& c) { return c.fd < 0; });
                if (connections.size() >= kMaxCallbackConnections) {
                    // New connections go to the back, so the front is the oldest one.
                    close_connection(connections.front());
                    connections.erase(connections.begin());
                }
                connections.push_back({accepted, {}, Clock::now() + read_timeout});
            }
        }
    }
    // Reached when the stop flag is set or the poll fails. No outcome is delivered here, so a run
    // that still waits goes on to its own time limit.
    close_all();
    server->close_listener();
}

struct BoundServer {
    std::shared_ptr<CallbackServer> server;
    std::string error;
};

BoundServer bind_server(const WgLoginOptions& options) {
    // Remains the reason when the port range is empty and the loop does not run once; otherwise
    // the last failed port gives the text.
    std::string last_error = "could not resolve to any addresses";
    // Both ends belong to the range. The first port that can be bound and listened on wins, and it
    // has to reach the browser through the start address, because it may differ from run to run.
    for (int port = options.first_port; port <= options.last_port; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error = std::strerror(errno);
            continue;
        }
        // Address reuse only: sharing the port with any other listener that asks for it would
        // let another program take the callbacks.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // Bound to the loopback address, so other machines cannot reach the callback server.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, SOMAXCONN) == 0) {
            auto server = std::make_shared<CallbackServer>();
            server->port = port;
            server->listen_fd = fd;
            return {server, {}};
        }
        // Taken before the close, which may change errno.
        last_error = std::strerror(errno);
        ::close(fd);
    }
    return {nullptr, "Could not bind a Wargaming callback port in " +
                         std::to_string(options.first_port) + "-" +
                         std::to_string(options.last_port) + " (" + last_error +
                         "). Close any other running copy of the agent and try again."};
}

std::optional<LoginOutcome> wait_for_outcome(LoginWaitSlot& slot, std::chrono::milliseconds wait) {
    // The deadline follows wg_monotonic_now, which a test can replace, while the condition
    // variable waits in real time. The loop therefore asks the clock again after each wake, which
    // also covers spurious ones.
    const auto deadline = wg_monotonic_now() + wait;
    std::unique_lock guard(slot.lock);
    while (true) {
        // Tested before the time, so an outcome delivered just at the deadline still counts.
        if (slot.outcome) return std::move(slot.outcome);
        const auto now = wg_monotonic_now();
        if (now >= deadline) return std::nullopt;
        // Rounded up, so that a rest of 0.4 ms waits 1 ms instead of 0 and the loop does not spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        slot.wake.wait_for(guard, left);
    }
}

// The run itself; answers the error text, or empty on success.
std::string login_run(const std::string& region_text, const WgLoginOptions& options) {
    const std::string application_id = resolve_wg_application_id();
    const std::string region = normalize_region(region_text);
    auto slot = std::make_shared<LoginWaitSlot>();
    // Ends the server of an earlier run first, so that its port can be bound again and a late
    // callback does not reach the old run's server.
    stop_callback_server();

    BoundServer bound = bind_server(options);
    if (!bound.server) return bound.error;
    const std::shared_ptr<CallbackServer> server = bound.server;

    RunContext run{region, application_id, random_state(), std::make_shared<DeliveryHolder>()};
    run.holder->slot = slot;
    // Registered before the first log line of the run, so the state is masked wherever it turns
    // up, also outside a "state=" parameter.
    register_auth_secret(run.state);
    {
        // Entered before the thread starts, so stop_callback_server can reach the server from its
        // first moment on.
        std::lock_guard guard(server_slot_lock());
        server_slot() = server;
    }
    const std::chrono::milliseconds read_timeout = options.read_timeout;
    // The thread gets copies. It is not joined when the run ends and may still be busy with a
    // callback then, so it must not refer to locals of this function.
    const ThreadStart started = spawn_named_thread(
        "wg-callback-server",
        [server, run, read_timeout] { serve_wg_callbacks(server, run, read_timeout); });
    if (!started) {
        // Empties the server slot. No thread will close the listener here, so the destructor does
        // it when the last reference goes at the return.
        stop_callback_server();
        return "Could not start callback server thread: " + started.error;
    }

    // Stops the server on each way out from here on: success, failure, time-out or an exception.
    // After a delivered outcome the thread has closed the listener already and the stop finds
    // nothing to shut down.
    struct StopAtEnd {
        ~StopAtEnd() { stop_callback_server(); }
    } stop_at_end;

    const std::string port = std::to_string(server->port);
    const std::string redirect = "http://127.0.0.1:" + port + std::string(kCallbackPath);
    auth_log("run_wg_login_start", {{"region", region}, {"redirect_uri", redirect}});
    auth_log("monitor_proxy_login_url", {{"region", region}});
    // The state goes out in this address and has to come back in the callback; that is how
    // answer_request_line tells this run's callback from another.
    const std::string address = std::string(without_trailing_slashes(options.stats_base_url)) +
                                "/api/auth/monitor/start?port=" + port + "&region=" + region +
                                "&state=" + run.state;
    // An options object without a function to open the browser is treated like a failed attempt:
    // the address is shown instead.
    const bool opened = options.open_browser && options.open_browser(address);
    if (!opened) {
        // The run keeps serving: the user can open the address by hand while it waits.
        set_login_progress("running",
                           "Could not open your browser automatically. Open this link to sign "
                           "in:\n" +
                               address);
    }
    const std::optional<LoginOutcome> outcome = wait_for_outcome(*slot, options.wait);
    if (!outcome) {
        return "Sign-in timed out. Finish signing in and granting access in the browser window, "
               "then try again.";
    }
    if (outcome->session && outcome->error.empty()) return {};
    return outcome->error.empty() ? std::string("Sign-in failed") : outcome->error;
}

// The session stored now, when it is the one just saved.
bool stored_session_is(const WgSession& session) {
    // Reads past the cache to see what was really stored. A session whose expiry has already been
    // reached reads as none, so it gives false as well.
    const auto stored = current_wg_session(true);
    return stored && stored->account_id == session.account_id &&
           stored->access_token == session.access_token;
}

}  // namespace

// --- Pages --------------------------------------------------------------------------------------

std::string login_success_page() {
    return page(".ok{color:#6ee7a0;font-size:1.25rem}",
                "<p class=\"ok\">Signed in successfully.</p>\n"
                "<p>You can close this tab and return to Tidebell Agent.</p>");
}

std::string login_failure_page() {
    return page(".err{color:#f87171}",
                "<p class=\"err\">Sign-in failed.</p>\n"
                "<p>You can close this tab and try again in Tidebell Agent.</p>");
}

std::string login_fragment_page() {
    // A fragment stays in the browser, so the page's script moves it into the query of a second
    // request to the same path. location.replace puts the new address in place of the old one in
    // the history, and a fragment without a token shows a hint instead of asking again.
    return page(".wait{color:#93c5fd}",
                "<p id=\"wait\" class=\"wait\">Completing sign-in\u2026</p>\n"
                "<script>\n"
                "(function () {\n"
                "  var fragment = window.location.hash.replace(/^#/, '');\n"
                "  if (fragment.indexOf('access_token=') !== -1) {\n"
                "    window.location.replace(window.location.pathname + '?' + fragment);\n"
                "  } else {\n"
                "    document.getElementById('wait').textContent =\n"
                "      'Sign-in data was not received. Close this tab and try again in "
                "Tidebell Agent.';\n"
                "  }\n"
                "})();\n"
                "</script>");
}

// --- Query decoding -----------------------------------------------------------------------------

std::string percent_decode(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a%20b+c%zz" becomes "a b c%zz": a plus sign is a blank, as in form encoding, and an
        // escape that is cut short or has no two hex digits stays as written.
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // Checked as UTF-8 after all bytes are decoded, because one character can be spread over
    // several escapes, such as "%C3%A9".
    return utf8_lossy(bytes);
}

QueryParams parse_query(std::string_view query) {
    while (!query.empty() && query.front() == '?')
        query.remove_prefix(1);
    QueryParams params;
    std::size_t from = 0;
    // `from` ends one past the size, so a query without a trailing "&" still has its last piece
    // read and an empty query ends after one round.
    while (from <= query.size()) {
        std::size_t end = query.find('&', from);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(from, end - from);
        from = end + 1;
        if (piece.empty()) continue;
        // Split at the first "=" before decoding, so "c=x=y" gives the value "x=y" and an escaped
        // "&" or "=" stays part of its text.
        const auto eq = piece.find('=');
        std::string key = percent_decode(piece.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1));
        // Dropped before the insert, so "a=&a=2" gives a=2, and to the callers an empty parameter
        // is the same as a missing one.
        if (value.empty()) continue;
        params.emplace(std::move(key), std::move(value));  // the first value of a key stays
    }
    return params;
}

// --- Token sign-in ------------------------------------------------------------------------------

LoginOutcome complete_wg_token_login(const QueryParams& params, const std::string& region_text,
                                     const std::string& application_id, bool state_confirmed) {
    // A missing status is let through, because the token and account id are tested below. Any
    // other value than "ok" is a refusal, and its text is taken from "error" before "message".
    const std::string status = ascii_lower(trimmed(param_or_empty(params, "status")));
    if (!status.empty() && status != "ok") {
        std::string text;
        if (params.contains("error")) {
            text = params.at("error");
        } else if (params.contains("message")) {
            text = params.at("message");
        }
        return {std::nullopt, text.empty() ? std::string("Sign-in cancelled") : text};
    }
    const std::string token = trimmed(param_or_empty(params, "access_token"));
    // Registered before the first request, so an error text that repeats the token is masked in
    // the log.
    register_auth_secret(token);
    const auto parsed_id = parse_decimal_i64(trimmed(param_or_empty(params, "account_id")));
    if (token.empty() || !parsed_id || *parsed_id < 1) {
        return {std::nullopt, "Incomplete sign-in response from Wargaming"};
    }
    const std::int64_t callback_account = *parsed_id;
    // Starts as the callback's own claim and is replaced by the account the publisher names for
    // the token, if it names one.
    std::int64_t account_id = callback_account;
    const std::string region = normalize_region(region_text);
    const std::int64_t now = wg_unix_now();

    // Prolongation: the publisher's word on the token.
    const HttpRequest request =
        with_header(new_post_request(
                        wg_hosts(region).sign_in_api + "/wot/auth/prolongate/",
                        form_encode({{"application_id", application_id}, {"access_token", token}})),
                    "Content-Type", "application/x-www-form-urlencoded");
    // A callback without the run's state is anyone's: what the publisher says of its token is
    // that callback's affair and never counts on the breaker every publisher request shares.
    const WgApiResult prolonged = wg_api_send(
        request, 15.0, state_confirmed ? WgBreakerUse::Counted : WgBreakerUse::AdmittedOnly);
    std::int64_t prolonged_expiry = 0;
    bool confirmed = false;
    bool publisher_confirmed = false;
    if (prolonged.ok()) {
        const json answer = prolonged.answer.value_or(json());
        const json data = json_field_or_null(answer, "data");
        if (answer.is_object() && json_value_text(answer["status"]) == "ok" && data.is_object()) {
            const auto data_account = json_integer_or_text(json_field_or_null(data, "account_id"));
            if (data_account && *data_account >= 1) {
                // With callback account 5 and publisher account 7 this stays false. A callback
                // with the run's state then signs in account 7; one without the state is rejected
                // below.
                confirmed = *data_account == callback_account;
                account_id = *data_account;
            }
            prolonged_expiry = expires_at_from_json(json_field_or_null(data, "expires_at"), now);
        }
        // Without the state a successful answer is not enough: it must also name the account the
        // callback claims.
        if (!state_confirmed && !confirmed) {
            auth_log("prolongate_rejected", {{"error", kRejectedTokenText}});
            return {std::nullopt, kRejectedTokenText};
        }
        publisher_confirmed = confirmed;
    } else if (prolonged.unanswered()) {
        // No word from the publisher (time-out, network, server error, open breaker).
        auth_log("prolongate_transient", {{"error", prolonged.error}});
        // Only the run's own callback goes on, with its own values; one without the state needs
        // the publisher's word.
        if (!state_confirmed) return {std::nullopt, kVerifyFailedPrefix + prolonged.error};
    } else {
        // The publisher answered in time and refused the token.
        const json answer = prolonged.answer.value_or(json());
        const std::string text = answer.is_object() ? wg_error_text(answer, kRejectedTokenText)
                                                    : std::string(kRejectedTokenText);
        auth_log("prolongate_rejected", {{"error", text}});
        return {std::nullopt, text};
    }

    WgSession session;
    session.access_token = token;
    session.account_id = account_id;
    // The publisher's expiry wins. The one from the callback is used when the publisher gave none,
    // which includes the case of no answer at all.
    session.token_expires_at =
        prolonged_expiry >= 1
            ? prolonged_expiry
            : expires_at_from_json(json(param_or_empty(params, "expires_at")), now);
    session.nickname = trimmed(param_or_empty(params, "nickname"));
    const WgClanLookup lookup = fetch_wg_clan_tag(application_id, token, account_id, region);
    // The nickname of the callback is the fallback for a lookup that finds none.
    if (!lookup.nickname.empty()) session.nickname = lookup.nickname;
    session.clan_tag = lookup.clan_tag;
    session.region = lookup.region;

    // The order matters: save, then empty both caches so that no reader is given the earlier
    // session, then read back to make sure the new one is stored.
    save_wg_session(session);
    clear_cached_wg_session();
    if (!stored_session_is(session)) {
        // The confirmation goes along with the error, so decide_stateless can tell a failed save
        // from a token nobody vouched for.
        return {std::nullopt, "Could not save the Wargaming sign-in.", publisher_confirmed};
    }
    auth_log("login_complete",
             {{"account_id", session.account_id},
              {"region", session.region},
              {"nickname", session.nickname},
              {"clan_tag", session.clan_tag.empty() ? json(nullptr) : json(session.clan_tag)},
              {"expires_at", session.token_expires_at}});
    return {session, {}, publisher_confirmed};
}

// --- OpenID -------------------------------------------------------------------------------------

std::pair<std::int64_t, std::string> parse_openid_identity(std::string_view claimed_id) {
    std::string_view text = without_trailing_slashes(claimed_id);
    const auto slash = text.rfind('/');
    if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
    const auto dash = text.find('-');
    const std::string id_text = trimmed(text.substr(0, dash));
    const std::string nickname =
        dash == std::string_view::npos ? std::string() : trimmed(text.substr(dash + 1));
    return {parse_decimal_i64(id_text).value_or(0), nickname};
}

std::string openid_verify_endpoint(const QueryParams& params) {
    const std::vector<WgHosts> hosts = wg_all_hosts();
    const std::string op = param_or_empty(params, "openid.op_endpoint");
    // The endpoint comes from the callback, and its answer decides whether the assertion holds. It
    // is therefore used only with https and with the host of one of the known account sites;
    // otherwise the address is built from the table below.
    if (op.starts_with("https://")) {
        const auto op_host = url_host(op);
        for (const WgHosts& row : hosts) {
            if (op_host && url_host(row.account_site) == op_host) return op;
        }
    }
    // The site's host without its top-level suffix, as a claimed identifier names it.
    const auto site_name = [](const std::string& site) {
        std::string host = url_host(site).value_or("");
        // Cuts at the last dot: "abc.example" becomes "abc".
        const auto dot = host.rfind('.');
        return dot == std::string::npos ? host : host.substr(0, dot);
    };
    const std::string claimed = param_or_empty(params, "openid.claimed_id");
    std::string region = "eu";
    // The indexes rely on the order eu, na, asia of wg_all_hosts. A claimed identifier that
    // matches neither of the two sites keeps Europe.
    if (!claimed.empty() && claimed.find(site_name(hosts[1].account_site)) != std::string::npos) {
        region = "na";
    } else if (!claimed.empty() &&
               claimed.find(site_name(hosts[2].account_site)) != std::string::npos) {
        region = "asia";
    }
    return wg_hosts(region).account_site + "/id/openid/";
}

LoginOutcome verify_openid_callback(const QueryParams& params, std::string_view raw_query,
                                    const std::string& given_region,
                                    const std::string& application_id) {
    const std::string unexpected = "Unexpected response from Wargaming sign-in.";
    if (!params.contains("openid.mode")) return {std::nullopt, unexpected};
    const std::string& mode = params.at("openid.mode");
    if (mode == "cancel") return {std::nullopt, "Sign-in was cancelled."};
    // In OpenID 2.0 "id_res" marks a positive assertion. It is no proof by itself until the
    // publisher has confirmed it below.
    if (mode != "id_res") return {std::nullopt, unexpected};
    std::string claimed = param_or_empty(params, "openid.claimed_id");
    if (claimed.empty()) claimed = param_or_empty(params, "openid.identity");
    const auto [account_id, claimed_nickname] = parse_openid_identity(claimed);
    if (account_id < 1) return {std::nullopt, "Could not read your Wargaming account id."};

    // The raw query is sent back and not one rebuilt from the parameters: the check needs the
    // signed fields exactly as they came, and parsing has dropped empty values and repeated keys.
    std::string body(raw_query);
    const std::string from = "openid.mode=id_res";
    const std::string to = "openid.mode=check_authentication";
    // Moves on by the length of the new text, so the search does not look through what it has just
    // written.
    for (std::size_t at = 0; (at = body.find(from, at)) != std::string::npos; at += to.size()) {
        body.replace(at, from.size(), to);
    }
    const HttpRequest request =
        with_header(with_header(new_post_request(openid_verify_endpoint(params), body),
                                "User-Agent", program_user_agent()),
                    "Content-Type", "application/x-www-form-urlencoded");
    RequestOptions options;
    options.timeout_secs = kVerifyTimeoutSecs;
    const TextResponse response = send_text(request, options);
    std::string reason;
    if (!response.ok()) {
        reason = kVerifyFailedPrefix + response.error;
    } else {
        bool valid = false;
        std::size_t from_line = 0;
        const std::string& text = response.text;
        // The answer is a list of "key:value" lines, and one of them has to read exactly
        // "is_valid:true". Searching the whole text instead would also accept the words inside
        // another value.
        while (from_line <= text.size() && !valid) {
            std::size_t end = text.find('\n', from_line);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + from_line, end - from_line);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            valid = trim_unicode(line) == "is_valid:true";
            from_line = end + 1;
        }
        if (!valid) reason = "Wargaming rejected the sign-in assertion";
    }
    if (!reason.empty()) {
        // Network failures and refusals both end here: without a confirmation no session is
        // stored, unlike a token callback with the run's state, which may go on without an answer.
        auth_log("openid_verify_skipped", {{"reason", reason}});
        return {std::nullopt, reason};
    }

    // A confirmed assertion names the account but carries no access token: the session stored
    // is identity-only, and what needs the token is skipped while it lasts.
    const WgClanLookup lookup =
        fetch_wg_clan_tag(application_id, "", account_id, normalize_region(given_region));
    WgSession session;
    session.account_id = account_id;
    // The name in the claimed identifier serves when the lookup finds none.
    session.nickname = lookup.nickname.empty() ? claimed_nickname : lookup.nickname;
    session.clan_tag = lookup.clan_tag;
    session.region = lookup.region;
    session.token_expires_at = wg_unix_now() + kOpenIdSessionSecs;
    save_wg_session(session);
    clear_cached_wg_session();
    if (!stored_session_is(session)) return {std::nullopt, "Could not save the Wargaming sign-in."};
    auth_log("openid_login_complete", {{"account_id", session.account_id},
                                       {"nickname", session.nickname},
                                       {"region", session.region}});
    return {session, {}};
}

// --- The run ------------------------------------------------------------------------------------

void stop_callback_server() {
    std::shared_ptr<CallbackServer> server;
    {
        std::lock_guard guard(server_slot_lock());
        // Taking the server out of the slot makes a second stop a no-op. The slot's lock is
        // released before the server's own is taken, so the two are not held together.
        server = std::move(server_slot());
    }
    if (!server) return;
    std::lock_guard guard(server->lock);
    // Set before the shutdown, so that the thread finds the flag when it wakes. Without it the
    // thread would poll a dead listener again and again.
    server->stop = true;
    // Wakes the accept with an error; the server thread then closes the socket.
    if (server->listen_fd >= 0) ::shutdown(server->listen_fd, SHUT_RDWR);
}

bool take_request_bytes(std::string& buffer, std::string_view bytes, bool& too_long) {
    // The search covers the new bytes only, since the earlier ones held no line feed or reading
    // would have stopped.
    const std::size_t from = buffer.size();
    buffer.append(bytes);
    if (const auto feed = buffer.find('\n', from); feed != std::string::npos) {
        // Drops the line feed and what came after it, such as the start of the headers. A carriage
        // return before it stays until request_line_text removes it.
        buffer.resize(feed);
        return true;
    }
    // Set when the limit is reached without a line feed. The answer is true in that case as well,
    // so callers have to look at `too_long` before they use the buffer.
    too_long = buffer.size() >= kMaxRequestLineBytes;
    return too_long;
}

std::string request_line_text(const std::string& buffer) {
    std::string line = utf8_lossy(buffer);
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

RequestLineRead read_request_line(int socket, std::chrono::milliseconds timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    timeval limit{};
    // 1500 ms becomes 1 s and 500000 µs. The limit holds for each recv and not for the whole line,
    // and a timeout of 0 means no limit to the system.
    limit.tv_sec = static_cast<time_t>(micros / 1'000'000);
    limit.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    RequestLineRead read;
    std::string buffer;
    char chunk[kRequestReadChunk];
    while (true) {
        const std::size_t room = std::min(sizeof chunk, kMaxRequestLineBytes - buffer.size());
        const ssize_t got = ::recv(socket, chunk, room, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // closed, failed or timed out: what came is the line
        read.bytes_read += static_cast<std::size_t>(got);
        if (take_request_bytes(buffer, std::string_view(chunk, static_cast<std::size_t>(got)),
                               read.too_long)) {
            // The line stays empty for an oversized request, so that its beginning is not taken
            // for the whole.
            if (read.too_long) return read;
            break;
        }
    }
    if (buffer.empty()) return read;
    read.line = request_line_text(buffer);
    return read;
}

void write_http_response(int socket, int status, std::string_view body) {
    // Content-Length counts bytes, as body.size() does; a character such as "…" takes three in
    // UTF-8. The connection is announced as closing because each one serves a single request.
    send_all(socket, "HTTP/1.1 " + std::to_string(status) + " " +
                         std::string(reason_phrase(status)) +
                         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    send_all(socket, body);
}

void run_wg_login(const std::string& region, const WgLoginOptions& options) {
    std::string error;
    try {
        // Each way out of this function sets "done" or "error". A phase left at "running" would
        // make claim_login_progress refuse further sign-ins.
        error = login_run(region, options);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        record_failure(failure);
        // An exception without a readable text still gives the user a reason.
        std::string text = panic_payload_text(failure);
        if (text.empty()) text = "unknown error";
        auth_log("login_async_exception", {{"error", text}});
        set_login_progress("error", "Sign-in error: " + text);
        clear_cached_wg_session();
        return;
    }
    if (error.empty()) {
        set_login_progress("done", "");
    } else {
        set_login_progress("error", error);
    }
    // Emptied after the phase is set, so the next status call reads the session from the settings
    // and does not pair the new phase with an earlier cached status.
    clear_cached_wg_session();
}

}  // namespace tidebell
