// The browser sign-in on the real callback ports (47821-47829), against fakes on 127.0.0.1.
// These tests share the ports, so CTest runs them one at a time (RESOURCE_LOCK).
#include "publisher/wg_login.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "commands/api_state.hpp"
#include "commands/sign_in.hpp"
#include "publisher/wg_profile.hpp"
#include "support/joining_starter.hpp"
#include "support/signin_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;

// A listening socket on 127.0.0.1:port, closed with the holder; -1 when the port was taken.
struct PortHolder {
    int fd = -1;
    explicit PortHolder(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;  // connections of earlier tests may linger in TIME_WAIT
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The field holds sixteen bits in network byte order, hence the cast and htons. Without
        // the swap a little-endian machine would bind a quite different port.
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Both steps must succeed for the port to count as held. On Linux two sockets that both
        // set SO_REUSEADDR may bind the same port while neither listens, so it is the listen that
        // keeps others out.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0) {
            ::close(fd);
            // Back to -1 so that the destructor does not close the same number again, which may
            // belong to another socket by then.
            fd = -1;
        }
    }
    ~PortHolder() {
        if (fd >= 0) ::close(fd);
    }
};

// Answers a connected blocking socket that the caller must close, or -1 when the connection is
// refused. The kernel completes the connection from the listen queue, so success does not mean
// that the server has accepted it yet.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the raw request and reads the whole answer (the server closes the connection); empty
// when nothing listens.
std::string raw_exchange(int port, const std::string& raw) {
    // The send below passes MSG_NOSIGNAL because the server may close first. A write to a closed
    // connection then gives an error instead of the SIGPIPE that would kill the test program.
    const int fd = connect_to(port);
    if (fd < 0) return {};
    ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Ends on 0, the server's close, and on an error alike, so after a reset the caller still gets
    // what had arrived. The loop has no time limit of its own and relies on the server closing the
    // connection.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, n);
    ::close(fd);
    return answer;
}

// The target goes into the request line as it stands, so callers must percent-encode it
// themselves. The result is the raw answer with status line, headers and body, or empty when the
// connection is refused.
std::string get(int port, const std::string& target) {
    return raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// An answer without a line end comes back whole, because find gives npos and substr stops at the
// end. An empty answer stays empty and so fails a comparison instead of throwing.
std::string status_line(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// One sign-in run on its own thread; the start address arrives through the browser stand-in.
struct LoginRun {
    testing::BrowserHook browser;
    std::thread thread;

    // The default wait of 60 seconds leaves a run open until a callback ends it. Tests of the
    // timing itself pass their own values: no wait at all, or a very short or very long read
    // time-out.
    explicit LoginRun(std::string base, std::chrono::milliseconds wait = std::chrono::seconds(60),
                      std::chrono::milliseconds read_timeout = std::chrono::seconds(10)) {
        WgLoginOptions options;
        options.stats_base_url = std::move(base);
        options.wait = wait;
        options.read_timeout = read_timeout;
        browser.install(options);
        // Set before the thread starts, so a test that reads the progress at once does not see the
        // end of the run before it.
        set_login_progress("running", "");
        // The lambda copies the options because the local ones are gone when the constructor
        // returns, while the run may go on for a minute.
        thread = std::thread([options] { run_wg_login("eu", options); });
    }
    // Joins on every way out of a test, including an ASSERT that returns early, since destroying a
    // thread that is still joinable ends the program. If no callback has ended the run, this
    // blocks until its wait is over.
    ~LoginRun() { join(); }
    void join() {
        // The check lets a test join by hand to read the final state and the destructor join once
        // more without an exception.
        if (thread.joinable()) thread.join();
    }
    std::string address() const { return browser.address(); }
};

// Cuts out the raw value without decoding it. In "port=47821&region=eu" the name is at 0, the
// value starts at 0 + 4 + 1 = 5 and the next & is at 10, which leaves five characters. For the
// last parameter find gives npos, and substr clamps the huge count to the end. It is a plain text
// search, so the name must not also be the tail of an earlier key.
std::string param_of(const std::string& address, const std::string& name) {
    const auto at = address.find(name + "=");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 1;
    return address.substr(from, address.find('&', from) - from);
}

// Sets up a publisher and a statistics service that agree to everything for account 77. A test
// that needs another answer registers it again for the same method and path, and the new one then
// holds.
struct WgLoginTest : testing::SignInTest {
    WgLoginTest() {
        fake_service.on(
            "GET", "/wows/account/info/",
            CannedResponse{200, R"({"status":"ok","data":{"77":{"nickname":"Kapitan"}}})"});
        fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":"IRON"})"});
        // The account id is a string here and a number in other tests; a sign-in has to accept
        // both as account 77.
        prolongation(R"({"status":"ok","data":{"account_id":"77","expires_at":1900000000}})");
    }
    void prolongation(const std::string& body, int status = 200) {
        fake_service.on("POST", "/wot/auth/prolongate/", CannedResponse{status, body});
    }
    // Reads the file anew on each call, so the tests see what was really written and not what the
    // program holds in memory.
    std::string config_text() const { return testing::read_file(config()); }
};

// One run answers the whole series of requests, which shows that pages, wrong paths and foreign
// callbacks leave it waiting. The last callback, with the run's own state, is the one that ends
// it.
TEST_F(WgLoginTest, ServesTheCallbackPathAndIgnoresOthers) {
    LoginRun run(fake_service.base_url());
    const std::string address = run.address();
    const int port = std::stoi(param_of(address, "port"));
    EXPECT_EQ(port, 47821);
    // The state differs from run to run, so the comparison stops in front of it and just its
    // length is checked.
    EXPECT_EQ(address.substr(0, address.find("&state=")),
              fake_service.base_url() + "/api/auth/monitor/start?port=47821&region=eu");
    EXPECT_EQ(param_of(address, "state").size(), 32u);

    const std::string fragment = get(port, "/wg/callback");
    EXPECT_EQ(status_line(fragment), "HTTP/1.1 200 OK");
    // Each header is looked for on its own, so their order is free. The length is taken from the
    // page itself and follows any change to its text.
    for (const std::string& header :
         {std::string("Content-Type: text/html; charset=utf-8"), std::string("Connection: close"),
          "Content-Length: " + std::to_string(login_fragment_page().size())}) {
        EXPECT_NE(fragment.find(header), std::string::npos) << header;
    }
    EXPECT_TRUE(fragment.ends_with(login_fragment_page()));
    // A closing slash and an empty query still name the callback page.
    EXPECT_EQ(status_line(get(port, "/wg/callback/?")), "HTTP/1.1 200 OK");
    EXPECT_NE(get(port, "/wg/callback?").find("Completing sign-in\u2026"), std::string::npos);
    // The path is compared with its case, and a path that does not match gets 404 whatever its
    // query says.
    EXPECT_EQ(status_line(get(port, "/WG/CALLBACK?error=x")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(status_line(get(port, "/other")), "HTTP/1.1 404 Not Found");
    // Another run's (or a forger's) state: refused, and the run keeps waiting.
    EXPECT_EQ(status_line(get(port, "/wg/callback?access_token=FORGED&account_id=5&state=00")),
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(login_progress_snapshot().phase, "running");

    // Error over message: the run ends with the error's text.
    const std::string state = param_of(address, "state");
    // The plus decodes to a blank, which is trimmed off again: "+access_denied" ends up as
    // "access_denied". The message is present too and must lose to the error.
    const std::string failed =
        get(port, "/wg/callback/?error=+access_denied&message=Denied&state=" + state);
    // A callback that reports a failure gets 400 and the failure page even when it is the run's
    // own.
    EXPECT_EQ(status_line(failed), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(failed.ends_with(login_failure_page()));
    // The final phase may be read only after the join, because the answer can reach the test
    // before the run has recorded its end.
    run.join();
    EXPECT_EQ(login_progress_snapshot().phase, "error");
    EXPECT_EQ(login_progress_snapshot().error, "access_denied");
    EXPECT_EQ(get(port, "/wg/callback?error=late"), "");  // nobody listens any more
    // An error callback is settled without asking the publisher.
    EXPECT_EQ(fake_service.count("POST", "/wot/auth/prolongate/"), 0u);
    EXPECT_FALSE(current_wg_session(true));
}

// The first two cases carry no usable text and get the default one: a bare word without an equals
// sign, and a message that decodes to a blank. In the third the OpenID cancellation must win over
// the token next to it, which the absence of any prolongation request confirms.
TEST_F(WgLoginTest, CancellationsAndOpenIdBeforeToken) {
    const struct {
        std::string query;
        std::string error;
    } cases[] = {
        {"word", "Sign-in cancelled"},
        {"status=error&message=%20", "Sign-in cancelled"},
        {"openid.mode=cancel&access_token=T&account_id=77", "Sign-in was cancelled."},
    };
    for (const auto& c : cases) {
        LoginRun run(fake_service.base_url());
        const std::string state = param_of(run.address(), "state");
        get(47821, "/wg/callback?" + c.query + "&state=" + state);
        // The run must have let go of port 47821 before the next case starts, since the callbacks
        // go to that fixed port and a new run would otherwise move on to 47822.
        run.join();
        EXPECT_EQ(login_progress_snapshot().error, c.error) << c.query;
    }
    EXPECT_EQ(fake_service.count("POST", "/wot/auth/prolongate/"), 0u);
}

// Without the state a callback ends the run only with a token the publisher confirms for the
// callback's account: a web page cannot end the user's sign-in with a text of its choosing.
TEST_F(WgLoginTest, StatelessCallbacksWithoutAConfirmedTokenAreIgnored) {
    prolongation(R"({"status":"ok","data":{"account_id":5}})");  // confirms another account
    LoginRun run(fake_service.base_url());
    const std::string state = param_of(run.address(), "state");
    // Each of these would end the run if it carried the state. The last one brings a token for
    // account 77, which the publisher answers with account 5.
    for (const std::string query :
         {"error=Your+account+is+locked", "message=Call+this+number", "word", "status=error",
          "openid.mode=cancel", "access_token=FORGEDTOKEN&account_id=77"}) {
        const std::string answer = get(47821, "/wg/callback?" + query);
        EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request") << query;
        EXPECT_TRUE(answer.ends_with(login_failure_page())) << query;
        EXPECT_EQ(login_progress_snapshot().phase, "running") << query;
    }
    // Six callbacks but one request: the five without a token are refused without asking the
    // publisher.
    EXPECT_EQ(fake_service.count("POST", "/wot/auth/prolongate/"), 1u);
    get(47821, "/wg/callback?error=own&state=" + state);
    // The run's own callback still gets through after the six refusals, so none of them ended the
    // run or stopped its server.
    run.join();
    EXPECT_EQ(login_progress_snapshot().error, "own");
}

// A request line without its end is read up to 64 KiB, answered 414 and closed; the run goes on.
TEST_F(WgLoginTest, ARequestLineWithoutItsEndIsCutAt64KiB) {
    LoginRun run(fake_service.base_url());
    const std::string state = param_of(run.address(), "state");
    // Sends exactly the limit and not a byte more. Bytes left unread when the server closes would
    // make the kernel reset the connection, and the answer could be lost.
    const std::string answer = raw_exchange(47821, std::string(kMaxRequestLineBytes, 'a'));
    EXPECT_EQ(answer,
              "HTTP/1.1 414 URI Too Long\r\nContent-Type: text/html; charset=utf-8\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(login_progress_snapshot().phase, "running");
    get(47821, "/wg/callback?error=after&state=" + state);
    run.join();
    EXPECT_EQ(login_progress_snapshot().error, "after");
}

// The reader's own count: 96 KiB without a line feed are read up to 64 KiB and no further.
TEST(RequestLine, ReadsAtMost64KiBLookingForTheLineEnd) {
    struct Case {
        const char* what;
        std::string sent;
        std::optional<std::string> line;
        bool too_long;
        // Counts all bytes taken from the socket, not just those of the line.
        std::size_t bytes_read;
    };
    // The second case shows the difference in the count: the line has 15 characters, but with its
    // line end (17), the host header (9) and the empty line (2) the reader takes 28 bytes. The
    // third has no line end at all, and the peer's shutdown completes the line.
    const std::vector<Case> cases = {
        {"96 KiB without a line feed", std::string(96 * 1024, 'a'), std::nullopt, true,
         kMaxRequestLineBytes},
        {"a line in CR LF", "GET /x HTTP/1.1\r\nHost: h\r\n\r\n", "GET /x HTTP/1.1", false, 28},
        {"a line the peer ends", "GET /y", "GET /y", false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The writer needs its own thread because 96 KiB may not fit the socket buffers, and the
        // send then blocks until somebody reads. Its shutdown gives the reader the end of input;
        // without it the third case would wait for the time-out.
        std::thread writer([&] {
            ::send(pair[1], c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
            ::shutdown(pair[1], SHUT_WR);
        });
        const RequestLineRead read = read_request_line(pair[0], std::chrono::seconds(10));
        ::close(pair[0]);  // the writer's rest, when there is one, fails and it ends
        // Joined only after the reading end is closed: the reader stops at 64 KiB, and a send
        // still blocked on the rest would otherwise never return. The writing end stays open until
        // here because the thread uses it.
        writer.join();
        ::close(pair[1]);
        EXPECT_EQ(read.line, c.line);
        EXPECT_EQ(read.too_long, c.too_long);
        EXPECT_EQ(read.bytes_read, c.bytes_read);
        EXPECT_LE(read.bytes_read, kMaxRequestLineBytes);
    }
}

// First a single taken port makes the run move on to the next one, then all nine taken ports make
// it give up. The inner block frees 47821 again before the second part.
TEST_F(WgLoginTest, PortsInUseAndTheWait) {
    {
        PortHolder taken(47821);
        ASSERT_GE(taken.fd, 0);
        // With a wait of zero the run times out by itself and no callback is needed to end it.
        LoginRun run(fake_service.base_url(), std::chrono::milliseconds(0));
        EXPECT_EQ(param_of(run.address(), "port"), "47822");
        run.join();
        EXPECT_EQ(login_progress_snapshot().error,
                  "Sign-in timed out. Finish signing in and granting access in the browser "
                  "window, then try again.");
    }
    // Held by pointer because PortHolder has a destructor and no move. When the vector grew it
    // would copy the holders, and destroying the old ones would close the sockets the copies still
    // name.
    std::vector<std::unique_ptr<PortHolder>> all;
    // A port that some other program already has is no obstacle here, as it is in use either way.
    for (int port = 47821; port <= 47829; ++port)
        all.push_back(std::make_unique<PortHolder>(port));
    WgLoginOptions options;
    options.stats_base_url = fake_service.base_url();
    // Called directly on the test's thread and without a browser hook, because with no port to
    // listen on the run has to return by itself.
    run_wg_login("eu", options);
    EXPECT_EQ(login_progress_snapshot().error,
              "Could not bind a Wargaming callback port in 47821-47829 (Address already in use). "
              "Close any other running copy of the agent and try again.");
}

TEST_F(WgLoginTest, SilentConnectionIsDroppedAndTheServerGoesOn) {
    // The read time-out of 200 ms is far below the wait of 60 seconds, so a connection that stays
    // silent can be given up long before the run ends.
    LoginRun run(fake_service.base_url(), std::chrono::seconds(60), std::chrono::milliseconds(200));
    const std::string state = param_of(run.address(), "state");
    // Connects first and sends nothing, so the server meets this connection ahead of the real
    // callback.
    const int silent = connect_to(47821);
    ASSERT_GE(silent, 0);
    const std::string answer = get(47821, "/wg/callback?error=gone&state=" + state);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
    char byte;
    // This recv blocks until the server lets go of the connection. A result of 0 is an orderly
    // close, whereas an answer would give 1 and a reset -1.
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);  // closed without an answer
    ::close(silent);
    run.join();
    EXPECT_EQ(login_progress_snapshot().error, "gone");
}

// Browsers open spare connections they may never use: one waiting for its request line must not
// hold up the next connection's request.
TEST_F(WgLoginTest, ASpareConnectionKeptIdleNeverHoldsUpTheNextRequest) {
    // A read time-out of 30 seconds makes the point clear: a server that took one connection after
    // the other would leave the next request hanging for that long.
    LoginRun run(fake_service.base_url(), std::chrono::seconds(60), std::chrono::seconds(30));
    const std::string state = param_of(run.address(), "state");
    const int spare = connect_to(47821);
    ASSERT_GE(spare, 0);
    EXPECT_EQ(status_line(get(47821, "/favicon.ico")), "HTTP/1.1 404 Not Found");
    // Answered while the spare connection still waits for its line (no time-out closed it).
    char byte;
    // Looks without waiting. With EAGAIN or EWOULDBLOCK the -1 means open but nothing to read,
    // while a connection already closed would give 0.
    EXPECT_EQ(::recv(spare, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
    EXPECT_EQ(status_line(get(47821, "/wg/callback?error=gone&state=" + state)),
              "HTTP/1.1 400 Bad Request");
    run.join();
    EXPECT_EQ(::recv(spare, &byte, 1, 0), 0);  // closed with the server, without an answer
    ::close(spare);
    EXPECT_EQ(login_progress_snapshot().error, "gone");
}

// An earlier sign-in of account 11 is in place before the first case and has to survive all of
// them. Each case sends the same token callback and varies the publisher's answer and whether the
// state is there.
TEST_F(WgLoginTest, ForgedAndUnconfirmedSignInsStoreNothing) {
    sign_in_as(11, "EARLIERTOKEN");
    const struct {
        std::string prolongation;
        int status;
        // When false, the token callback goes out without the state and cannot end the run, so a
        // second callback with the state follows to do it.
        bool with_state;
        // Compared as a prefix of the run's error. The publisher's message and code are joined, so
        // INVALID_ACCESS_TOKEN with code 407 reads "INVALID_ACCESS_TOKEN (407)".
        std::string error;
    } cases[] = {
        // Without a state the publisher must confirm the token for the callback's account;
        // until it does the run keeps waiting, here for its own callback "still waiting".
        {R"({"status":"ok","data":{"account_id":5}})", 200, false, "still waiting"},
        {R"({"status":"ok"})", 200, false, "still waiting"},
        // Nor when the publisher gives no word at all.
        {"{}", 500, false, "still waiting"},
        // A token the publisher refuses in time fails every sign-in.
        {R"({"status":"error","error":{"message":"INVALID_ACCESS_TOKEN","code":407}})", 200, true,
         "INVALID_ACCESS_TOKEN (407)"},
        {R"({"status":"error"})", 200, true, "Wargaming rejected the login token"},
        {R"({"error":{"message":"expired"}})", 401, true, "Wargaming rejected the login token"},
    };
    for (const auto& c : cases) {
        prolongation(c.prolongation, c.status);
        LoginRun run(fake_service.base_url());
        const std::string state = param_of(run.address(), "state");
        get(47821, "/wg/callback?access_token=FORGEDTOKEN&account_id=77" +
                       (c.with_state ? "&state=" + state : std::string()));
        // The text "still waiting" can come from this callback alone, so finding it as the run's
        // error proves that the one before was ignored.
        if (!c.with_state) get(47821, "/wg/callback?error=still+waiting&state=" + state);
        run.join();
        // Reports a success between the cases so that their failures do not add up in the shared
        // breaker and open it for a later case.
        wargaming_api_breaker().record_success();
        EXPECT_TRUE(login_progress_snapshot().error.starts_with(c.error))
            << c.prolongation << " → " << login_progress_snapshot().error;
        const auto kept = current_wg_session(true);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->access_token, "EARLIERTOKEN");
    }
    // Checked once after the loop, since the configuration and the log are shared by all the
    // cases.
    EXPECT_EQ(config_text().find("FORGEDTOKEN"), std::string::npos);
    EXPECT_EQ(auth_log_text().find("FORGEDTOKEN"), std::string::npos);
}

// The first run signs in by OpenID and replaces the stored token sign-in. The second brings a
// valid token that cannot be encrypted for storage and must fail without leaking it.
TEST_F(WgLoginTest, ConfirmedOpenIdAndALostSaveFail) {
    sign_in_as(11, "EARLIERTOKEN");
    fake_service.on("POST", "/id/openid/",
                    CannedResponse{200, "ns:http://specs.openid.net/auth/2.0\nis_valid:true\r\n",
                                   "text/plain"});
    // Pins the second clock, so the expiry can be compared to the second. The first stays unset.
    ScopedWgAuthClocks clocks({nullptr, [] { return std::int64_t{1'750'000'000}; }});
    {
        LoginRun run(fake_service.base_url());
        // The callback names the account just in the claimed id, whose tail 77-Kapitan gives
        // account 77.
        const std::string state = param_of(run.address(), "state");
        get(47821,
            "/wg/callback?openid.mode=id_res&openid.claimed_id=https%3A%2F%2Feu.wargaming.net%2Fid"
            "%2F77-Kapitan%2F&state=" +
                state);
        run.join();
    }
    EXPECT_EQ(login_progress_snapshot().phase, "done");
    // The order matters: the OpenID answer is confirmed first, and the nickname and clan are
    // looked up after that. No prolongation is asked for, because there is no token.
    EXPECT_EQ(seen_paths(), (std::vector<std::string>{"/id/openid/", "/wows/account/info/",
                                                      "/wg/player/eu/77/clan"}));
    const auto openid = fake_service.requests()[0];
    // The callback's fields go back to the publisher with the mode changed from id_res to
    // check_authentication and the claimed id encoded again.
    EXPECT_NE(openid.body.find("openid.mode=check_authentication&openid.claimed_id=https%3A%2F%2F"),
              std::string::npos);
    // The identity replaces the earlier sign-in: no token, 14 days, the looked-up clan.
    const auto stored = current_wg_session(true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, "");
    EXPECT_EQ(stored->account_id, 77);
    EXPECT_EQ(stored->nickname, "Kapitan");
    EXPECT_EQ(stored->clan_tag, "IRON");
    // 14 days are 14 × 86,400 = 1,209,600 seconds, so with the pinned clock the sign-in ends at
    // 1,751,209,600.
    EXPECT_EQ(stored->token_expires_at, 1'750'000'000 + 1'209'600);
    EXPECT_FALSE(current_wg_access_token());
    EXPECT_NE(auth_log_text().find(
                  R"(openid_login_complete {"account_id":77,"nickname":"Kapitan","region":"eu"})"),
              std::string::npos);

    fake.protection.fail_protect = true;  // the token cannot be stored
    {
        LoginRun run(fake_service.base_url());
        const std::string state = param_of(run.address(), "state");
        get(47821, "/wg/callback?access_token=NEWTOKEN123&account_id=77&state=" + state);
        run.join();
    }
    // The publisher has accepted the token by now, so the failure comes from the save alone. The
    // text is a fixed one and carries nothing of the token.
    EXPECT_EQ(login_progress_snapshot().error, "Could not save the Wargaming sign-in.");
    EXPECT_EQ(crash_log().find("NEWTOKEN123"), std::string::npos);
    EXPECT_EQ(auth_log_text().find("NEWTOKEN123"), std::string::npos);
}

// The whole sign-in through the commands, the fake shell as the browser.
TEST_F(WgLoginTest, EndToEndThroughTheCommands) {
    testing::JoiningStarter threads;
    testing::BrowserHook browser;
    WgLoginOptions options = default_wg_login_options();
    // Makes sure that the defaults already point at the local fake before anything is sent, so the
    // test stops here instead of calling a real service.
    ASSERT_EQ(options.stats_base_url, fake_service.base_url());
    browser.install(options);
    // Runs each background job at once on the calling thread, so its work is finished when the
    // command that started it returns.
    auto api = api_state_new(nullptr, [](BackgroundJob job) {
        job();
        return std::string();
    });

    set_login_progress("idle", "");
    // The region is given in capitals on purpose: the requests further down use "eu", and the
    // display name shows "EU".
    const json started = start_wg_login("EU", threads.starter(), options);
    EXPECT_EQ(started["ok"], true);
    EXPECT_EQ(started["pending"], true);
    // A second start is refused while the first still waits. The single opened address below shows
    // that it did not reach the browser either.
    EXPECT_EQ(start_wg_login("eu", threads.starter(), options)["error"],
              "Sign-in already in progress");
    const std::string address = browser.address();
    EXPECT_EQ(fake.shell.opened_urls, std::vector<std::string>{address});
    const std::string state = param_of(address, "state");
    EXPECT_EQ(finish_wg_login(api)["pending"], true);

    // The statistics service's page sends the browser back with the token in the fragment; the
    // fragment page asks again with it in the query.
    EXPECT_EQ(status_line(get(47821, "/wg/callback")), "HTTP/1.1 200 OK");
    // The nickname and expiry in this query differ from what the publisher answers. The checks
    // below expect the publisher's Kapitan and 1900000000, not Old and 86400.
    const std::string done = get(47821,
                                 "/wg/callback?status=ok&access_token=TOKEN-E2E-4242&nickname=Old"
                                 "&account_id=77&expires_at=86400&state=" +
                                     state);
    EXPECT_TRUE(done.ends_with(login_success_page()));
    // The success page can arrive before the sign-in thread has ended, so the thread is joined
    // before the result is fetched.
    threads.join_all();

    const json finished = finish_wg_login(api);
    EXPECT_EQ(finished["ok"], true);
    EXPECT_FALSE(finished.contains("pending"));
    EXPECT_EQ(finished["display"], "[IRON] Kapitan (EU)");
    // Fetching the finished result puts the phase back to idle, which makes room for the next
    // sign-in.
    EXPECT_EQ(finished["login_phase"], "idle");

    const json stored = json::parse(config_text());
    for (const char* key : {"wg_access_token", "wg_account_id", "wg_region", "wg_nickname",
                            "wg_clan_tag", "wg_token_expires_at"}) {
        EXPECT_TRUE(stored.contains(key)) << key;
    }
    // The token is on disk in its protected form, marked by this prefix. The plain text is
    // searched for separately below.
    EXPECT_TRUE(stored["wg_access_token"].get<std::string>().starts_with("dpapi:v1:"));
    EXPECT_EQ(stored["wg_token_expires_at"], 1900000000);
    EXPECT_EQ(config_text().find("TOKEN-E2E-4242"), std::string::npos);

    const std::string log = auth_log_text();
    EXPECT_EQ(log.find("TOKEN-E2E-4242"), std::string::npos);
    EXPECT_EQ(log.find(state), std::string::npos);
    EXPECT_EQ(crash_log().find("TOKEN-E2E-4242"), std::string::npos);
    // Each search starts from the place of the last match, so the events have to appear in the log
    // in the listed order.
    std::size_t at = 0;
    for (const char* event :
         {"login_progress", "run_wg_login_start", "monitor_proxy_login_url", "callback_received",
          "callback_received", "fetch_clan_tag_ok", "login_complete",
          "login_progress {\"error\":null,\"phase\":\"done\"}"}) {
        at = log.find(event, at);
        ASSERT_NE(at, std::string::npos) << event;
    }
    EXPECT_EQ(seen_paths(),
              (std::vector<std::string>{"/wot/auth/prolongate/", "/wows/account/info/",
                                        "/wg/player/eu/77/clan"}));
    // The token travels in the body of a form post and not in the address.
    const auto prolong = fake_service.requests()[0];
    EXPECT_EQ(prolong.body,
              "application_id=3a9f0c52e7b14d68a0c3f5e29b71d846&access_token=TOKEN-E2E-4242");
    EXPECT_EQ(prolong.header("Content-Type"), "application/x-www-form-urlencoded");
}

// An OpenID sign-in through the commands: the identity is stored without a token and counts as
// signed in; the after-sign-in job looks the clan up again when the sign-in found none.
TEST_F(WgLoginTest, OpenIdEndToEndStoresTheIdentity) {
    testing::JoiningStarter threads;
    testing::BrowserHook browser;
    WgLoginOptions options = default_wg_login_options();
    browser.install(options);
    auto api = api_state_new(nullptr, [](BackgroundJob job) {
        job();
        return std::string();
    });
    fake_service.on("POST", "/id/openid/", CannedResponse{200, "is_valid:true\n", "text/plain"});
    // This and the next two answers leave every clan source empty: one gives an empty tag, the
    // others a null entry for account 77. The sign-in then has to succeed without a clan.
    fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":""})"});
    fake_service.on("GET", "/wows/clans/accountinfo/",
                    CannedResponse{200, R"({"status":"ok","data":{"77":null}})"});
    fake_service.on("GET", "/wgn/clans/accountinfo/",
                    CannedResponse{200, R"({"status":"ok","data":{"77":null}})"});

    set_login_progress("idle", "");
    ASSERT_EQ(start_wg_login("eu", threads.starter(), options)["ok"], true);
    const std::string state = param_of(browser.address(), "state");
    const std::string done =
        get(47821,
            "/wg/callback?openid.mode=id_res&openid.claimed_id=https%3A%2F%2Feu.example%2Fid%2F"
            "77-Kapitan%2F&state=" +
                state);
    EXPECT_TRUE(done.ends_with(login_success_page()));
    threads.join_all();
    // Signed in, but without a clan so far, which is the condition under which the later job has
    // something to look up.
    EXPECT_EQ(current_wg_session(true)->clan_tag, "");

    // The player joined a clan meanwhile: the after-sign-in job finds it.
    fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":"IRON"})"});
    // The job runs inside this call, so the clan it finds is already part of the result and of the
    // saved configuration.
    const json finished = finish_wg_login(api);
    EXPECT_EQ(finished["signed_in"], true);
    EXPECT_EQ(finished["nickname"], "Kapitan");
    EXPECT_EQ(finished["display"], "[IRON] Kapitan (EU)");
    const json stored = json::parse(config_text());
    EXPECT_EQ(stored["wg_account_id"], 77);
    EXPECT_EQ(stored["wg_clan_tag"], "IRON");
    EXPECT_NE(auth_log_text().find("openid_login_complete"), std::string::npos);
    // What needs the publisher's token is skipped without a request or an error.
    const std::size_t asked = fake_service.requests().size();
    EXPECT_EQ(fetch_wg_own_pvp_stats(0, "", "", ""), json::object());
    EXPECT_EQ(fake_service.requests().size(), asked);
    EXPECT_EQ(auth_log_text().find("fetch_pvp_stats"), std::string::npos);
}

// Any local page can send callbacks without the run's state while a sign-in waits. The
// publisher's refusals of their tokens are theirs: the breaker that guards every publisher
// request stays closed, and the user's own callback goes through.
TEST_F(WgLoginTest, RefusedStatelessCallbacksNeverLockTheSignIn) {
    // A function instead of a fixed answer, because the same address must refuse the forged tokens
    // and confirm the user's own within one run.
    fake_service.on("POST", "/wot/auth/prolongate/", [](const testing::RecordedRequest& request) {
        if (request.body.find("FORGED") != std::string::npos) {
            return CannedResponse{
                200, R"({"status":"error","error":{"message":"INVALID_ACCESS_TOKEN","code":407}})"};
        }
        return CannedResponse{200, R"({"status":"ok","data":{"account_id":77}})"};
    });
    LoginRun run(fake_service.base_url());
    const std::string state = param_of(run.address(), "state");
    // Four refusals are one more than the three failures with which the test below opens the
    // breaker, so the own sign-in would fail to be confirmed if they counted.
    for (int i = 0; i < 4; ++i) {
        const std::string forged =
            "/wg/callback?access_token=FORGED" + std::to_string(i) + "&account_id=77";
        EXPECT_EQ(status_line(get(47821, forged)), "HTTP/1.1 400 Bad Request");
    }
    EXPECT_EQ(wargaming_api_breaker().failures(), 0u);
    get(47821, "/wg/callback?access_token=OWNTOKEN77&account_id=77&state=" + state);
    run.join();
    EXPECT_EQ(login_progress_snapshot().phase, "done");
    EXPECT_EQ(current_wg_session(true)->access_token, "OWNTOKEN77");
    // Four forged tokens and the user's own make five requests, so the breaker held none of them
    // back.
    EXPECT_EQ(fake_service.count("POST", "/wot/auth/prolongate/"), 5u);
}

// The run's own callback (its state confirmed) when the publisher gives no word on the token:
// the sign-in is stored with the callback's values.
TEST_F(WgLoginTest, TheRunsOwnCallbackIsStoredWhenThePublisherGivesNoWord) {
    ScopedWgAuthClocks clocks({nullptr, [] { return std::int64_t{1'750'000'000}; }});
    enum class Fault { TimesOut, ServerError, Unreachable, BreakerOpen };
    const struct {
        const char* what;
        Fault fault;
        // Text expected in the log from the prolongate_transient entry on, which ties the case to
        // its own kind of fault.
        std::string event;
    } cases[] = {
        {"time-out", Fault::TimesOut, "Operation timed out"},
        {"server error", Fault::ServerError, "down for maintenance"},
        {"unreachable", Fault::Unreachable, "prolongate_transient"},
        {"breaker open", Fault::BreakerOpen, "circuit open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> release;
        // Shared, so that the request handler can hold its own copy and wait on it however often
        // it is called.
        std::shared_future<void> released = release.get_future().share();
        // Frees the waiting handler on every way out of the loop body, including a failed ASSERT.
        // Without it the fake server's thread would wait for ever.
        struct Release {
            std::promise<void>& promise;
            ~Release() { promise.set_value(); }
        } release_at_end{release};
        // Both stay empty unless the case fills them, and their destructors undo the change at the
        // end of each round.
        std::optional<ScopedWgApiTimeoutCap> cap;
        std::optional<ScopedWgHosts> hosts;
        switch (c.fault) {
            case Fault::TimesOut:
                // The request is cut off after 0.2 seconds, while the handler below holds its
                // answer until the end of the round, so the time-out is certain.
                cap.emplace(0.2);
                fake_service.on("POST", "/wot/auth/prolongate/",
                                [released](const testing::RecordedRequest&) {
                                    released.wait();
                                    return CannedResponse{200, "{}"};
                                });
                break;
            case Fault::ServerError:
                prolongation(R"({"message":"down for maintenance"})", 503);
                break;
            case Fault::Unreachable:
                // Just the first address is dead, so the token cannot be confirmed while the
                // services behind the other two still answer.
                hosts.emplace(std::vector<WgHosts>{
                    {"http://127.0.0.1:1", fake_service.base_url(), fake_service.base_url()}});
                break;
            case Fault::BreakerOpen:
                // Three failures in a row open the breaker, and the prolongation is then not even
                // tried.
                for (int i = 0; i < 3; ++i)
                    wargaming_api_breaker().record_failure();
                break;
        }
        {
            LoginRun run(fake_service.base_url());
            const std::string state = param_of(run.address(), "state");
            get(47821,
                "/wg/callback?access_token=OWNTOKEN77&account_id=77&nickname=Old&expires_at=86400"
                "&state=" +
                    state);
            run.join();
        }
        EXPECT_EQ(login_progress_snapshot().phase, "done");
        reset_sign_in_state();
        const auto stored = current_wg_session(true);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->access_token, "OWNTOKEN77");
        EXPECT_EQ(stored->account_id, 77);
        // The callback's 86400 counts as a span from now and not as a point in time: 1,750,000,000
        // + 86,400 = 1,750,086,400.
        EXPECT_EQ(stored->token_expires_at, 1'750'000'000 + 86'400);
        EXPECT_EQ(stored->clan_tag, "IRON");
        const std::string log = auth_log_text();
        const auto transient = log.find("prolongate_transient");
        // The position is the start of the two searches below, so it must exist before they run.
        // They look from there on and ignore whatever the log holds before it.
        ASSERT_NE(transient, std::string::npos);
        EXPECT_NE(log.find(c.event, transient), std::string::npos) << log;
        EXPECT_NE(log.find("login_complete", transient), std::string::npos);
        // The log, the session and the publisher's answer are set back for the next case, whose
        // checks would otherwise find this one's entries and token.
        std::filesystem::remove(settings.file("wg_auth.log"));
        clear_wg_session();
        prolongation(R"({"status":"ok","data":{"account_id":"77","expires_at":1900000000}})");
    }
}

// The counterpart to the ignored callbacks: without a state, but with a token that the publisher
// confirms for account 77, the callback completes the sign-in.
TEST_F(WgLoginTest, StatelessCallbackConfirmedByThePublisher) {
    LoginRun run(fake_service.base_url());
    // The address itself is not used. It carries the port the run has bound, so once it is there
    // the callback below finds a listener.
    run.address();
    get(47821, "/wg/callback?access_token=PLAINTOKEN77&account_id=77&expires_at=0");
    run.join();
    EXPECT_EQ(login_progress_snapshot().phase, "done");
    EXPECT_EQ(current_wg_session(true)->access_token, "PLAINTOKEN77");
}

}  // namespace
}  // namespace tidebell
