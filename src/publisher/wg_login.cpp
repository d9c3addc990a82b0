#include "publisher/wg_login.hpp"

#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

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
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Tidebell Agent</title>\n<style>body{font-family:system-ui,sans-serif;"
           "background:#14171d;color:#e8eaed;text-align:center;padding:48px}" +
           extra_style + "</style>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

// --- The meeting point of one run -----------------------------------------------------------

struct LoginWaitSlot {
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

void deliver_login_result(DeliveryHolder& holder, LoginOutcome outcome) {
    std::shared_ptr<LoginWaitSlot> slot;
    {
        std::lock_guard guard(holder.lock);
        slot = std::move(holder.slot);
    }
    if (!slot) return;
    std::lock_guard guard(slot->lock);
    if (!slot->outcome) slot->outcome = std::move(outcome);
    ++slot->wakes;
    slot->wake.notify_all();
}

// --- The callback server --------------------------------------------------------------------

struct CallbackServer {
    httplib::Server server;
    int port = 0;
    std::atomic<bool> listening_ended{false};
    // What the current request decided; handed over once its answer has been written.
    std::optional<LoginOutcome> pending;
};

std::mutex& server_slot_lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CallbackServer>& server_slot() {
    static std::shared_ptr<CallbackServer> slot;
    return slot;
}

struct RunContext {
    std::string region;
    std::string application_id;
    std::string state;
    std::shared_ptr<DeliveryHolder> holder;
};

bool state_matches(const std::string& expected, const std::string& given) {
    if (expected.size() != given.size() || expected.empty()) return false;
    return sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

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

// The outcome of the callback's parameters (steps after the fragment case).
LoginOutcome decide(const QueryParams& params, const std::string& query, const RunContext& run,
                    bool state_confirmed) {
    if (params.empty()) return {std::nullopt, "Sign-in cancelled"};
    const auto finish = [](LoginOutcome outcome) {
        if (outcome.error.empty() && !outcome.session) outcome.error = "Sign-in failed";
        if (!outcome.error.empty()) outcome.session.reset();
        return outcome;
    };
    if (params.contains("openid.mode")) {
        return finish(verify_openid_callback(params, query, run.region, run.application_id));
    }
    if (params.contains("access_token")) {
        return finish(
            complete_wg_token_login(params, run.region, run.application_id, state_confirmed));
    }
    std::string text = params.contains("error") ? trimmed(params.at("error"))
                                                : trimmed(param_or_empty(params, "message"));
    if (text.empty()) text = "Sign-in cancelled";
    return {std::nullopt, text};
}

void answer(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kHtmlType);
}

void handle_request(CallbackServer& server, const RunContext& run, const httplib::Request& req,
                    httplib::Response& res) {
    const std::string& target = req.target;
    const auto mark = target.find('?');
    std::string path = target.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    path = std::string(without_trailing_slashes(path));
    if (path != kCallbackPath) {
        answer(res, 404, "");
        return;
    }
    const QueryParams params = parse_query(query);
    json keys = nullptr;
    if (!params.empty()) {
        keys = json::array();
        for (const auto& [key, value] : params)
            keys.push_back(key);
    }
    auth_log("callback_received", {{"query_keys", keys}});
    if (params.empty() && query.empty()) {
        answer(res, 200, login_fragment_page());
        return;
    }
    const bool has_state = params.contains("state");
    if (has_state && !state_matches(run.state, params.at("state"))) {
        // Not this run's callback: refused, and the run goes on waiting for its own.
        answer(res, 400, login_failure_page());
        return;
    }
    LoginOutcome outcome = decide(params, query, run, has_state);
    answer(res, outcome.session ? 200 : 400,
           outcome.session ? login_success_page() : login_failure_page());
    server.pending = std::move(outcome);
}

struct BoundServer {
    std::shared_ptr<CallbackServer> server;
    std::string error;
};

BoundServer bind_server(const WgLoginOptions& options) {
    std::string last_error = "could not resolve to any addresses";
    for (int port = options.first_port; port <= options.last_port; ++port) {
        auto server = std::make_shared<CallbackServer>();
        // Address reuse only: the library's default also shares the port with any other
        // listener that asks for it, which would let another program take the callbacks.
        server->server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        errno = 0;
        if (server->server.bind_to_port("127.0.0.1", port)) {
            server->port = port;
            return {server, {}};
        }
        if (errno != 0) last_error = std::strerror(errno);
    }
    return {nullptr, "Could not bind a Wargaming callback port in " +
                         std::to_string(options.first_port) + "-" +
                         std::to_string(options.last_port) + " (" + last_error +
                         "). Close any other running copy of the agent and try again."};
}

void configure_server(const std::shared_ptr<CallbackServer>& server, const RunContext& run,
                      const WgLoginOptions& options) {
    auto& http = server->server;
    http.new_task_queue = [] { return new httplib::ThreadPool(1); };
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(options.read_timeout);
    http.set_read_timeout(timeout.count() / 1'000'000, timeout.count() % 1'000'000);
    http.set_keep_alive_max_count(1);
    CallbackServer* raw = server.get();
    http.set_pre_routing_handler([raw, run](const httplib::Request& req, httplib::Response& res) {
        handle_request(*raw, run, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Runs after the answer has been written: the page goes out before the hand-over and the
    // stop.
    http.set_logger([raw, holder = run.holder](const httplib::Request&, const httplib::Response&) {
        if (!raw->pending) return;
        LoginOutcome outcome = std::move(*raw->pending);
        raw->pending.reset();
        deliver_login_result(*holder, std::move(outcome));
        raw->server.stop();
    });
}

std::optional<LoginOutcome> wait_for_outcome(LoginWaitSlot& slot, std::chrono::milliseconds wait) {
    const auto deadline = wg_monotonic_now() + wait;
    std::unique_lock guard(slot.lock);
    while (true) {
        if (slot.outcome) return std::move(slot.outcome);
        const auto now = wg_monotonic_now();
        if (now >= deadline) return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        slot.wake.wait_for(guard, left);
    }
}

// The run itself; answers the error text, or empty on success.
std::string login_run(const std::string& region_text, const WgLoginOptions& options) {
    const std::string application_id = resolve_wg_application_id();
    const std::string region = normalize_region(region_text);
    auto slot = std::make_shared<LoginWaitSlot>();
    stop_callback_server();

    BoundServer bound = bind_server(options);
    if (!bound.server) return bound.error;
    const std::shared_ptr<CallbackServer> server = bound.server;

    RunContext run{region, application_id, random_state(), std::make_shared<DeliveryHolder>()};
    run.holder->slot = slot;
    register_auth_secret(run.state);
    configure_server(server, run, options);
    {
        std::lock_guard guard(server_slot_lock());
        server_slot() = server;
    }
    const ThreadStart started = spawn_named_thread("wg-callback-server", [server] {
        server->server.listen_after_bind();
        server->listening_ended = true;
    });
    if (!started) {
        stop_callback_server();
        return "Could not start callback server thread: " + started.error;
    }
    // The server is stoppable only once it listens; listening starts at once.
    while (!server->server.is_running() && !server->listening_ended)
        std::this_thread::yield();

    struct StopAtEnd {
        ~StopAtEnd() { stop_callback_server(); }
    } stop_at_end;

    const std::string port = std::to_string(server->port);
    const std::string redirect = "http://127.0.0.1:" + port + std::string(kCallbackPath);
    auth_log("run_wg_login_start", {{"region", region}, {"redirect_uri", redirect}});
    auth_log("monitor_proxy_login_url", {{"region", region}});
    const std::string address = std::string(without_trailing_slashes(options.stats_base_url)) +
                                "/api/auth/monitor/start?port=" + port + "&region=" + region +
                                "&state=" + run.state;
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
    return utf8_lossy(bytes);
}

QueryParams parse_query(std::string_view query) {
    while (!query.empty() && query.front() == '?')
        query.remove_prefix(1);
    QueryParams params;
    std::size_t from = 0;
    while (from <= query.size()) {
        std::size_t end = query.find('&', from);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(from, end - from);
        from = end + 1;
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        std::string key = percent_decode(piece.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1));
        if (value.empty()) continue;
        params.emplace(std::move(key), std::move(value));  // the first value of a key stays
    }
    return params;
}

// --- Token sign-in ------------------------------------------------------------------------------

LoginOutcome complete_wg_token_login(const QueryParams& params, const std::string& region_text,
                                     const std::string& application_id, bool state_confirmed) {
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
    register_auth_secret(token);
    const auto parsed_id = parse_decimal_i64(trimmed(param_or_empty(params, "account_id")));
    if (token.empty() || !parsed_id || *parsed_id < 1) {
        return {std::nullopt, "Incomplete sign-in response from Wargaming"};
    }
    const std::int64_t callback_account = *parsed_id;
    std::int64_t account_id = callback_account;
    const std::string region = normalize_region(region_text);
    const std::int64_t now = wg_unix_now();

    // Prolongation: the publisher's word on the token.
    const HttpRequest request =
        with_header(new_post_request(
                        wg_hosts(region).sign_in_api + "/wot/auth/prolongate/",
                        form_encode({{"application_id", application_id}, {"access_token", token}})),
                    "Content-Type", "application/x-www-form-urlencoded");
    const WgApiResult prolonged = wg_api_send(request, 15.0);
    std::int64_t prolonged_expiry = 0;
    bool confirmed = false;
    if (prolonged.ok()) {
        const json answer = prolonged.answer.value_or(json());
        const json data = json_field_or_null(answer, "data");
        if (answer.is_object() && json_value_text(answer["status"]) == "ok" && data.is_object()) {
            const auto data_account = json_integer_or_text(json_field_or_null(data, "account_id"));
            if (data_account && *data_account >= 1) {
                confirmed = *data_account == callback_account;
                account_id = *data_account;
            }
            prolonged_expiry = expires_at_from_json(json_field_or_null(data, "expires_at"), now);
        }
        if (!state_confirmed && !confirmed) {
            auth_log("prolongate_rejected", {{"error", kRejectedTokenText}});
            return {std::nullopt, kRejectedTokenText};
        }
    } else {
        const json answer = prolonged.answer.value_or(json());
        if (answer.is_object() &&
            json_value_text(json_field_or_null(answer, "status")) == "error") {
            const std::string text = wg_error_text(answer, kRejectedTokenText);
            auth_log("prolongate_rejected", {{"error", text}});
            return {std::nullopt, text};
        }
        auth_log("prolongate_transient", {{"error", prolonged.error}});
        return {std::nullopt, kVerifyFailedPrefix + prolonged.error};
    }

    WgSession session;
    session.access_token = token;
    session.account_id = account_id;
    session.token_expires_at =
        prolonged_expiry >= 1
            ? prolonged_expiry
            : expires_at_from_json(json(param_or_empty(params, "expires_at")), now);
    session.nickname = trimmed(param_or_empty(params, "nickname"));
    const WgClanLookup lookup = fetch_wg_clan_tag(application_id, token, account_id, region);
    if (!lookup.nickname.empty()) session.nickname = lookup.nickname;
    session.clan_tag = lookup.clan_tag;
    session.region = lookup.region;

    save_wg_session(session);
    clear_cached_wg_session();
    if (!stored_session_is(session)) return {std::nullopt, "Could not save the Wargaming sign-in."};
    auth_log("login_complete",
             {{"account_id", session.account_id},
              {"region", session.region},
              {"nickname", session.nickname},
              {"clan_tag", session.clan_tag.empty() ? json(nullptr) : json(session.clan_tag)},
              {"expires_at", session.token_expires_at}});
    return {session, {}};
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
    if (op.starts_with("https://")) {
        const auto op_host = url_host(op);
        for (const WgHosts& row : hosts) {
            if (op_host && url_host(row.account_site) == op_host) return op;
        }
    }
    // The site's host without its top-level suffix, as a claimed identifier names it.
    const auto site_name = [](const std::string& site) {
        std::string host = url_host(site).value_or("");
        const auto dot = host.rfind('.');
        return dot == std::string::npos ? host : host.substr(0, dot);
    };
    const std::string claimed = param_or_empty(params, "openid.claimed_id");
    std::string region = "eu";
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
    if (mode != "id_res") return {std::nullopt, unexpected};
    std::string claimed = param_or_empty(params, "openid.claimed_id");
    if (claimed.empty()) claimed = param_or_empty(params, "openid.identity");
    const auto [account_id, claimed_nickname] = parse_openid_identity(claimed);
    if (account_id < 1) return {std::nullopt, "Could not read your Wargaming account id."};

    std::string body(raw_query);
    const std::string from = "openid.mode=id_res";
    const std::string to = "openid.mode=check_authentication";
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
        auth_log("openid_verify_skipped", {{"reason", reason}});
        return {std::nullopt, reason};
    }

    // A confirmed assertion names the account but carries no access token: the session stored
    // is identity-only, and what needs the token is skipped while it lasts.
    const WgClanLookup lookup =
        fetch_wg_clan_tag(application_id, "", account_id, normalize_region(given_region));
    WgSession session;
    session.account_id = account_id;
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
        server = std::move(server_slot());
    }
    if (server) server->server.stop();
}

void run_wg_login(const std::string& region, const WgLoginOptions& options) {
    std::string error;
    try {
        error = login_run(region, options);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        record_failure(failure);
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
    clear_cached_wg_session();
}

}  // namespace tidebell
