/*
 * Exercises the HTTP client over real loopback connections and compares the error text, value or
 * body that comes back. Most tests register an answer on one shared fake service, call it through
 * url() and then look at the response, the recorded requests or a circuit breaker. Breakers reach
 * a call through RequestOptions and run on a hand-driven clock, so cooldowns pass by advancing it
 * rather than by sleeping. The service and the request queue are shared by the whole process:
 * recorded requests are cleared before each HttpTest, and a test that takes slots has to see them
 * all returned. The other tests check the pure text and number helpers directly.
 */
#include "net/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

#include "fake_services/fake_http_service.hpp"
#include "support/loopback.hpp"
#include "support/manual_clock.hpp"

namespace tidebell::http_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::closed_port_url;
using testing::FakeHttpService;
using testing::ManualClock;
using testing::RecordedRequest;

// The service lives for the whole run: the shared client keeps its connections alive, and a
// service torn down under an open keep-alive connection waits seconds for it to end.
FakeHttpService& service() {
    // Never deleted, so no destructor runs at exit either. The first call builds the service and
    // later calls return the same object.
    static auto* shared = new FakeHttpService();
    return *shared;
}

std::string url(const std::string& path) {
    return service().base_url() + path;
}

// Answers every connection on 127.0.0.1 with a fixed reply whose body stops short of its
// announced length, then closes the connection.
class CutShortServer {
  public:
    explicit CutShortServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and the kernel picks a free one at bind; getsockname below
        // reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known: serve() uses fd_ and reply_
        // from here on, and a client may connect as soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~CutShortServer() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
        // Joined before the close: otherwise the descriptor number could be reused while serve()
        // still passes it to accept.
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cut"; }

  private:
    // Serves one connection at a time until accept fails, which is how the destructor ends it.
    // MSG_NOSIGNAL turns a client that has already left into a failed send instead of a SIGPIPE
    // that would end the test process.
    void serve() {
        for (;;) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string head;
            char buffer[4096];
            // The request head may arrive in several pieces, so it is read up to its closing blank
            // line. Closing a socket with unread input can reset the connection and lose the reply
            // on its way.
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Announces 100 bytes of body but carries only the 11 of {"message": before the connection closes.
// The extra headers are pasted in as they are, so each one must end with its own CRLF; an empty
// string adds none.
std::string cut_short_reply(int status, const std::string& extra_headers) {
    return "HTTP/1.1 " + std::to_string(status) + " Cut\r\n" + extra_headers +
           "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"message\":";
}

// The options keep only a pointer to the breaker, so the breaker must outlive every call made with
// them.
RequestOptions guarded_by(CircuitBreaker& breaker) {
    RequestOptions options;
    options.timeout_secs = 5;
    options.breaker = &breaker;
    return options;
}

class HttpTest : public ::testing::Test {
  protected:
    // Earlier tests use the same service, and their requests would otherwise add to the exact
    // numbers that count() is compared with.
    void SetUp() override { service().clear_requests(); }
};

// --- Answers and their error texts ------------------------------------------------------------

TEST_F(HttpTest, SendJsonReadsEveryKindOfAnswer) {
    // Without its leading blanks, the part expected back is 12 + 226 + 2 = 240 characters but 242
    // bytes, since each é takes two. The cut is therefore counted in characters and does not split
    // one.
    const std::string html =
        "  <html><body>" + std::string(226, 'x') + "\xC3\xA9\xC3\xA9 the rest</body></html>\n";
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string content_type;
        // Empty means the call is expected to succeed.
        std::string error;
        // Set for a 200 that holds an object or array, even next to an error text. Other statuses
        // and a bare null, number or string give no value.
        std::optional<json> value;
    };
    // In a 200, an "error" of false, 0, "" or null counts as no error, while true, a text or an
    // object fails the call. For other statuses the text is taken from the body, and a blank body
    // falls back to the status, as in "HTTP 502".
    const std::vector<Case> cases = {
        {"empty-array", 200, "[]", "application/json", "", json::array()},
        {"error-false", 200, R"({"error":false,"a":1})", "application/json", "",
         json{{"error", false}, {"a", 1}}},
        {"error-zero", 200, R"({"error":0})", "application/json", "", json{{"error", 0}}},
        {"error-empty-text", 200, R"({"error":""})", "application/json", "", json{{"error", ""}}},
        {"error-null", 200, R"({"error":null})", "application/json", "", json{{"error", nullptr}}},
        {"error-text", 200, R"({"error":"bad key"})", "application/json", "bad key",
         json{{"error", "bad key"}}},
        {"error-object-code", 200, R"({"error":{"message":"Invalid key","code":401}})",
         "application/json", "Invalid key (401)",
         json{{"error", {{"message", "Invalid key"}, {"code", 401}}}}},
        {"error-true", 200, R"({"error":true,"message":"x"})", "application/json", "true",
         json{{"error", true}, {"message", "x"}}},
        {"null", 200, "null", "application/json", "Unexpected response", std::nullopt},
        {"number", 200, "42", "application/json", "Unexpected response", std::nullopt},
        {"string", 200, R"("text")", "application/json", "Unexpected response", std::nullopt},
        {"html-404", 404, html, "text/html",
         "<html><body>" + std::string(226, 'x') + "\xC3\xA9\xC3\xA9", std::nullopt},
        {"message-500", 500, R"({"message":"boom"})", "application/json", "boom", std::nullopt},
        {"status-400", 400, R"({"status":400})", "application/json", "400", std::nullopt},
        {"empty-502", 502, "", "text/plain", "HTTP 502", std::nullopt},
        {"blank-418", 418, "  \n", "text/plain", "HTTP 418", std::nullopt},
        {"detail-401", 401, R"({"error":{"detail":"nope"}})", "application/json", "nope",
         std::nullopt},
        {"empty-error-403", 403, R"({"error":"","message":"denied"})", "application/json", "denied",
         std::nullopt},
    };
    for (const Case& c : cases) {
        service().on("GET", "/answer/" + c.name, CannedResponse{c.status, c.body, c.content_type});
        JsonResponse response = send_json(new_json_request(url("/answer/" + c.name)), {});
        EXPECT_EQ(response.error, c.error) << c.name;
        EXPECT_EQ(response.value, c.value) << c.name;
        // ok() follows the error text and not the value: the error-text case has both and still
        // counts as failed.
        EXPECT_EQ(response.ok(), c.error.empty()) << c.name;
    }
}

TEST_F(HttpTest, UnreadableSuccessBodiesFailWithTheReadersText) {
    for (const std::string body : {"", "<html>not json</html>", "{\"a\":"}) {
        service().on("GET", "/unreadable", CannedResponse{200, body, "application/json"});
        JsonResponse response = send_json(new_json_request(url("/unreadable")), {});
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the prefix. What follows it is the reader's own wording and is only required to be
        // there.
        EXPECT_EQ(response.error.rfind("Request failed: ", 0), 0u) << response.error;
        EXPECT_GT(response.error.size(), std::string("Request failed: ").size());
        EXPECT_FALSE(response.value);
    }
}

// Dense bodies within the answer cap are refused by the parse's value budget before any value
// is built; a body past the cap is not even held.
TEST_F(HttpTest, AnswersAreHeldToTheirCapAndTheirValueBudget) {
    // The 2 leaves room for a comma and the closing bracket, so the finished list is always
    // shorter than the requested size.
    auto list_of = [](std::size_t bytes, const std::string& element) {
        std::string body = "[";
        while (body.size() + element.size() + 2 < bytes)
            body += (body.size() > 1 ? "," : "") + element;
        return body + "]";
    };
    // Four bytes over the default cap, yet a single string in a list: only its size can get it
    // refused, not its density in values.
    const std::string long_text = "[\"" + std::string(kDefaultAnswerBytes, 'x') + "\"]";
    struct Case {
        std::string name;
        std::string body;
        std::size_t cap;
        std::string error;  // empty: read
    };
    // The dense list spends 3 bytes on each {} with its comma, the loose one 24 bytes on each
    // object with one number. So the first is refused although it stays 64 bytes below the cap,
    // and the second is read.
    const std::vector<Case> cases = {
        {"dense-under-cap", list_of(kDefaultAnswerBytes - 64, "{}"), kDefaultAnswerBytes,
         "JSON denser in values"},
        {"loose", list_of(256 << 10, R"({"account_id": 1234567})"), kDefaultAnswerBytes, ""},
        {"over-default-cap", long_text, kDefaultAnswerBytes, "exceeds the"},
        {"over-default-under-large", long_text, kLargeAnswerBytes, ""},
    };
    for (const Case& c : cases) {
        service().on("GET", "/capped/" + c.name, CannedResponse{200, c.body, "application/json"});
        RequestOptions options;
        // Cases at the default cap leave the option untouched, so they test the limit a caller
        // gets without asking for one.
        if (c.cap != kDefaultAnswerBytes) options.max_body_bytes = c.cap;
        JsonResponse response = send_json(new_json_request(url("/capped/" + c.name)), options);
        if (c.error.empty()) {
            EXPECT_TRUE(response.ok()) << c.name << ": " << response.error;
        } else {
            EXPECT_NE(response.error.find(c.error), std::string::npos)
                << c.name << ": " << response.error;
            EXPECT_FALSE(response.value) << c.name;
        }
    }
}

// No status ever arrives here, so both senders have to build their text from the transport's
// failure. Only the prefix is compared, because the rest is the transport's wording.
TEST_F(HttpTest, TransportFailureGivesTheFriendlyText) {
    JsonResponse json_response = send_json(new_json_request(closed_port_url()), {});
    EXPECT_EQ(json_response.error.rfind("Request failed: ", 0), 0u) << json_response.error;
    TextResponse text_response = send_text(new_json_request(closed_port_url()), {});
    EXPECT_EQ(text_response.error.rfind("Request failed: ", 0), 0u) << text_response.error;
    EXPECT_EQ(text_response.text, "");
}

// A named charset is converted to UTF-8: the Latin-1 byte E9 becomes C3 A9. Without one the body
// is taken as UTF-8, and the invalid byte FF becomes the replacement character EF BF BD. A refused
// call gives its message as the error and leaves the text empty.
TEST_F(HttpTest, SendTextGivesTheDecodedBodyOfASuccess) {
    service().on("GET", "/latin1",
                 CannedResponse{200, "caf\xE9", "text/plain; charset=ISO-8859-1"});
    service().on("GET", "/plain", CannedResponse{200, "ok \xFF", "text/plain"});
    service().on("GET", "/refused", CannedResponse{403, R"({"message":"no"})"});
    EXPECT_EQ(send_text(new_json_request(url("/latin1")), {}).text, "caf\xC3\xA9");
    EXPECT_EQ(send_text(new_json_request(url("/plain")), {}).text, "ok \xEF\xBF\xBD");
    TextResponse refused = send_text(new_json_request(url("/refused")), {});
    EXPECT_EQ(refused.error, "no");
    EXPECT_EQ(refused.text, "");
}

TEST(HttpErrorTexts, MessagesFromBodiesAndValues) {
    EXPECT_EQ(error_message_from_body(""), "");
    // A null "error" is passed over for the next field. A body with none of the known fields comes
    // back as its own trimmed text.
    EXPECT_EQ(error_message_from_body(R"({"error":null,"message":"m"})"), "m");
    EXPECT_EQ(error_message_from_body(R"({"status":"error"})"), "error");
    EXPECT_EQ(error_message_from_body(R"({"other":1})"), R"({"other":1})");
    EXPECT_EQ(error_message_from_body("  [1,2] "), "[1,2]");

    EXPECT_EQ(json_error_message(nullptr), "");
    EXPECT_EQ(json_error_message("plain"), "plain");
    EXPECT_EQ(json_error_message(true), "true");
    // Zero has a text here, although send_json treats an "error" of 0 in a 200 as no error.
    EXPECT_EQ(json_error_message(0), "0");
    EXPECT_EQ(json_error_message(json::array({1, 2})), "[1,2]");
    // The code is appended only when it is a number: "401" as text is left out, while -3 below
    // gives "D (-3)".
    EXPECT_EQ(json_error_message(json{{"title", "T"}, {"code", "401"}}), "T");
    EXPECT_EQ(json_error_message(json{{"detail", "D"}, {"code", -3}}), "D (-3)");
    // A message that is not text is skipped and the search goes on to the description.
    EXPECT_EQ(json_error_message(json{{"message", 5}, {"description", "first text"}}),
              "first text");
    // An empty message, unlike a numeric one, ends the search: "later" is not picked up, and the
    // whole object is written out instead, with its keys in sorted order.
    EXPECT_EQ(json_error_message(json{{"message", ""}, {"detail", "later"}}),
              R"({"detail":"later","message":""})");
    EXPECT_EQ(json_error_message(json{{"code", 7}}), R"({"code":7})");
}

TEST(HttpErrorTexts, FriendlyNetworkErrors) {
    const std::string ssl =
        "Secure connection failed (SSL certificate). Check that the system date and time are "
        "correct, then retry.";
    // Certificate trouble in several wordings gives one fixed advice. The urlopen wrapper is
    // removed only when it encloses the whole text, so the last two cases keep those words. A
    // blank description leaves no colon behind.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<urlopen error timed out>", "Request failed: timed out"},
        {"<urlopen error [SSL] CERTIFICATE VERIFY FAILED>", ssl},
        {"x CERTIFICATE VERIFY FAILED y", ssl},
        {"certificate verify failed: SSL certificate problem: unable to get local issuer", ssl},
        {"peer cert has expired", ssl},
        {"   ", "Request failed"},
        {"", "Request failed"},
        {"  Connection refused  ", "Request failed: Connection refused"},
        {"some urlopen error here", "Request failed: some urlopen error here"},
        {"urlopen error", "Request failed: urlopen error"},
    };
    for (const auto& [description, text] : cases)
        EXPECT_EQ(friendly_network_error(description), text) << description;
}

TEST(HttpErrorTexts, RetryAfterForms) {
    // Accepts plain decimal numbers with at most one sign and blanks around them. Values too small
    // for a double become 0, even with a minus sign, while 1e400 overflows and is refused. Hex,
    // inf and NaN, which strtod would take, are refused too, as are dates and numbers below zero.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"5", 5.0},
        {" 2.5 ", 2.5},
        {"1e1", 10.0},
        {"0", 0.0},
        {"-0", 0.0},
        {"+7", 7.0},
        {".5", 0.5},
        {"1e-400", 0.0},
        {"-1e-400", 0.0},
        {"1e400", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"-1", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},
        {"5\x01", std::nullopt},
        {"\xC3\xA9", std::nullopt},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(retry_after_seconds({{"retry-after", value}}), seconds) << value;
    }
    EXPECT_EQ(retry_after_seconds({{"Content-Type", "x"}}), std::nullopt);
    // Of two such headers the first one counts.
    EXPECT_EQ(retry_after_seconds({{"Retry-After", "3"}, {"Retry-After", "9"}}), 3.0);
    // A shorter delay is raised to one second. A 500 is not an overload answer, so it gives no
    // hold even with a delay at hand.
    EXPECT_DOUBLE_EQ(*overload_hold_secs(429, 0.2), 1.0);
    EXPECT_EQ(overload_hold_secs(500, 5.0), std::nullopt);
}

// --- Circuit breakers on the request path -----------------------------------------------------

TEST_F(HttpTest, ThreeFailedCallsOpenTheBreakerAndItAdmitsAgainAfterTheCooldown) {
    ManualClock clock;
    CircuitBreaker breaker("brinedex", clock.as_function());
    service().on("GET", "/missing", CannedResponse{404, "", "text/plain"});
    service().on("GET", "/not-json", CannedResponse{200, "<html>", "text/html"});
    service().on("GET", "/fine", CannedResponse{200, "{}"});
    RequestOptions options = guarded_by(breaker);

    // Three different failures count alike: no connection, an error status, and a success that
    // cannot be read.
    EXPECT_FALSE(send_json(new_json_request(closed_port_url()), options).ok());
    EXPECT_EQ(send_json(new_json_request(url("/missing")), options).error, "HTTP 404");
    EXPECT_FALSE(send_json(new_json_request(url("/not-json")), options).ok());

    JsonResponse refused = send_json(new_json_request(url("/fine")), options);
    EXPECT_EQ(refused.error, "brinedex temporarily unavailable (circuit open)");
    // The refused call never reached the service.
    EXPECT_EQ(service().count("GET", "/fine"), 0u);
    EXPECT_EQ(breaker.failures(), 3u);  // a refusal changes nothing

    // Two more failures after the cooldown do not open the breaker again, so the earlier three no
    // longer count towards its limit. The success that follows sets the count back to 0.
    clock.advance(300s);
    EXPECT_FALSE(send_json(new_json_request(url("/missing")), options).ok());
    EXPECT_FALSE(send_json(new_json_request(url("/missing")), options).ok());
    EXPECT_TRUE(send_json(new_json_request(url("/fine")), options).ok());
    EXPECT_EQ(service().count("GET", "/fine"), 1u);
    EXPECT_EQ(breaker.failures(), 0u);
}

TEST_F(HttpTest, OverloadedServiceIsHeldForItsRetryAfter) {
    struct Case {
        int status;
        std::optional<std::string> retry_after;
        std::chrono::milliseconds hold;
    };
    // A readable Retry-After is kept between 1 and 120 seconds: 0 becomes 1 and 600 becomes 120.
    // With a date, or with no header, the status decides: 60 seconds for 503, 30 for 429 and 502.
    const std::vector<Case> cases = {
        {429, "5", 5s},           {429, "0", 1s},
        {429, "600", 120s},       {429, "Wed, 21 Oct 2015 07:28:00 GMT", 30s},
        {503, std::nullopt, 60s}, {502, std::nullopt, 30s},
        {504, "2.5", 2500ms},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        CircuitBreaker breaker("svc", clock.as_function());
        CannedResponse answer{c.status, "", "text/plain"};
        if (c.retry_after) answer.headers.emplace("Retry-After", *c.retry_after);
        service().on("GET", "/busy", answer);
        JsonResponse response = send_json(new_json_request(url("/busy")), guarded_by(breaker));
        EXPECT_EQ(response.error, "HTTP " + std::to_string(c.status));
        // A single overload answer is enough to hold calls back, where ordinary failures need
        // three.
        EXPECT_EQ(breaker.failures(), 1u);
        // Checks both sides of the limit: with a hold of 2.5 s, a request is refused at 2499 ms
        // and admitted at 2500 ms.
        clock.advance(c.hold - 1ms);
        EXPECT_FALSE(breaker.allow_request()) << c.status << " " << c.retry_after.value_or("-");
        clock.advance(1ms);
        EXPECT_TRUE(breaker.allow_request()) << c.status << " " << c.retry_after.value_or("-");
    }
}

TEST_F(HttpTest, AnswerWhoseBodyBreaksOffIsJudgedByItsStatus) {
    {
        // An overloaded service is held for its Retry-After although its body never arrived.
        ManualClock clock;
        CircuitBreaker breaker("svc", clock.as_function());
        CutShortServer server(cut_short_reply(503, "Retry-After: 7\r\n"));
        JsonResponse response = send_json(new_json_request(server.url()), guarded_by(breaker));
        // The fragment that did arrive is not shown to the user; the status alone makes the text.
        EXPECT_EQ(response.error, "HTTP 503");
        EXPECT_EQ(breaker.failures(), 1u);
        clock.advance(7s - 1ms);
        EXPECT_FALSE(breaker.allow_request());
        clock.advance(1ms);
        EXPECT_TRUE(breaker.allow_request());
    }
    {
        ManualClock clock;
        CircuitBreaker breaker("svc", clock.as_function());
        CutShortServer server(cut_short_reply(404, ""));
        EXPECT_EQ(send_text(new_json_request(server.url()), guarded_by(breaker)).error, "HTTP 404");
        EXPECT_EQ(breaker.failures(), 1u);
        // A 404 is no overload answer, so it counts as one failure without any hold.
        EXPECT_FALSE(breaker.is_open());
    }
    {
        // A success whose body is lost is a failed call, for text as for JSON.
        ManualClock clock;
        CircuitBreaker breaker("svc", clock.as_function());
        CutShortServer server(cut_short_reply(200, ""));
        JsonResponse json_response = send_json(new_json_request(server.url()), guarded_by(breaker));
        EXPECT_EQ(json_response.error.rfind("Request failed: ", 0), 0u) << json_response.error;
        EXPECT_FALSE(json_response.value);
        // The server gives the same broken reply to the next connection, so the two calls add up
        // to 2 failures, one short of opening the breaker.
        TextResponse text_response = send_text(new_json_request(server.url()), guarded_by(breaker));
        EXPECT_EQ(text_response.error.rfind("Request failed: ", 0), 0u) << text_response.error;
        EXPECT_EQ(text_response.text, "");
        EXPECT_EQ(breaker.failures(), 2u);
    }
}

// --- The request queue ------------------------------------------------------------------------

TEST(RequestQueueLimits, WaitLimitFollowsTheTimeOut) {
    auto options = [](std::optional<double> timeout, std::optional<double> queue) {
        RequestOptions o;
        o.timeout_secs = timeout;
        o.queue_timeout_secs = queue;
        return o;
    };
    // A missing, negative or NaN time-out falls back to 5 seconds.
    EXPECT_EQ(effective_timeout_secs(options(std::nullopt, std::nullopt)), 5.0);
    EXPECT_EQ(effective_timeout_secs(options(-1, std::nullopt)), 5.0);
    EXPECT_EQ(effective_timeout_secs(options(std::nan(""), std::nullopt)), 5.0);
    EXPECT_EQ(effective_timeout_secs(options(12, std::nullopt)), 12.0);
    // Without a limit of its own, a call waits 10 seconds longer than its time-out: 5 gives 15 and
    // 10 gives 20. An explicit limit wins, and a negative one becomes 0, which means no waiting.
    EXPECT_EQ(queue_wait_limit_secs(options(5, std::nullopt)), 15.0);
    EXPECT_EQ(queue_wait_limit_secs(options(10, std::nullopt)), 20.0);
    EXPECT_EQ(queue_wait_limit_secs(options(5, 0.5)), 0.5);
    EXPECT_EQ(queue_wait_limit_secs(options(5, -3)), 0.0);
}

// Spins (yielding) until `done` holds; fails the test after 10 s instead of hanging.
template <typename Predicate>
bool eventually(Predicate done) {
    // A steady clock, so a change of the system time cannot stretch or shorten the wait.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(HttpTest, FifthCallWaitsForOneOfFourSlots) {
    std::latch answer(1);
    std::atomic<bool> answered{false};
    std::atomic<int> sent_after_release{0};
    service().on("GET", "/held", [&](const RecordedRequest&) {
        // The first four calls get here before the flag is set and are not counted, so a final
        // count of 1 shows that the fifth was sent only after the release.
        if (answered.load()) ++sent_after_release;
        answer.wait();
        return CannedResponse{200, R"({"ok":true})"};
    });
    service().on("GET", "/direct", CannedResponse{200, "[]"});
    RequestOptions options;
    // Long enough that the held calls do not time out while the test goes through its steps.
    options.timeout_secs = 30;

    std::vector<std::thread> callers;
    // Sized in advance: each thread writes only its own element, and the vector never reallocates
    // under them.
    std::vector<JsonResponse> results(5);
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back(
            [&, i] { results[i] = send_json(new_json_request(url("/held")), options); });
    }
    ASSERT_TRUE(eventually([] { return request_queue().free_slots() == 0; }));
    // A slot is taken before the request arrives, so full slots alone do not prove that all four
    // calls were sent.
    ASSERT_TRUE(eventually([] { return service().count("GET", "/held") == 4; }));

    // No slot is free: a call that may not wait fails at once, unsent.
    RequestOptions no_wait = options;
    no_wait.queue_timeout_secs = 0;
    EXPECT_EQ(send_json(new_json_request(url("/held")), no_wait).error,
              "HTTP request queue timeout");
    // A call that bypasses the queue goes out at once.
    RequestOptions bypass = options;
    bypass.use_queue = false;
    EXPECT_TRUE(send_json(new_json_request(url("/direct")), bypass).ok());

    // The fifth call waits for a slot, and is sent only once the held answers come back.
    callers.emplace_back([&] { results[4] = send_json(new_json_request(url("/held")), options); });
    ASSERT_TRUE(eventually([] { return request_queue().waiting() == 1; }));
    EXPECT_EQ(service().count("GET", "/held"), 4u);
    // Set before the latch opens. The fifth call can start only after a held answer returns, so it
    // is certain to find the flag set.
    answered = true;
    answer.count_down();
    for (auto& caller : callers)
        caller.join();

    for (const JsonResponse& result : results)
        EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(service().count("GET", "/held"), 5u);
    EXPECT_EQ(sent_after_release.load(), 1);
    // Later tests use the same queue, and a slot kept here would be missing there.
    EXPECT_EQ(request_queue().free_slots(), kRequestSlots);
}

TEST(RequestQueueLimits, QueueTimeOutAndOpenBreakerLeaveEachOtherAlone) {
    RequestQueue queue(1);
    RequestOptions options;
    options.queue_timeout_secs = 0;
    EXPECT_EQ(queue.acquire(options), SlotOutcome::Taken);
    EXPECT_EQ(queue.acquire(options), SlotOutcome::TimedOut);
    options.use_queue = false;
    // A call outside the queue gets no slot even while the queue is full, so only the one taken
    // above has to be given back.
    EXPECT_EQ(queue.acquire(options), SlotOutcome::NotQueued);
    queue.release();
    queue.release();  // a second return does not grow the queue past its size
    EXPECT_EQ(queue.free_slots(), 1u);

    // A refused call takes no slot of the process-wide queue and leaves the breaker as it was.
    ManualClock clock;
    CircuitBreaker breaker("svc", clock.as_function());
    // Tripping counts as one failure itself. The two refused calls below add nothing, which is why
    // the count is still 1 at the end.
    breaker.trip_for(10s);
    RequestOptions guarded = guarded_by(breaker);
    EXPECT_EQ(send_json(new_json_request("http://127.0.0.1:9/never"), guarded).error,
              "svc temporarily unavailable (circuit open)");
    EXPECT_EQ(send_text(new_json_request("http://127.0.0.1:9/never"), guarded).error,
              "svc temporarily unavailable (circuit open)");
    EXPECT_EQ(breaker.failures(), 1u);
    EXPECT_EQ(request_queue().free_slots(), kRequestSlots);
}

}  // namespace
}  // namespace tidebell::http_test
