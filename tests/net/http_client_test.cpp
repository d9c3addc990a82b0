/*
 * Checks the HTTP client against fake services, looking both at what the caller gets back and at
 * what the service recorded. The fixture tests register canned answers, send through the client
 * and then read the recorded requests, so routes must be set up before sending. Two services
 * shared by these tests stand for two origins, which the redirect test needs. The proxy tests
 * mostly call the parsing and detection functions directly, with settings, environment and
 * registry replaced; only the last one sends traffic, through a client of its own.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>

#include "fake_services/fake_http_service.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::CannedResponse;
using testing::FakeHttpService;
using testing::RecordedRequest;
using testing::TempSettings;

// The services live for the whole run: the shared client keeps its connections alive, and a
// service torn down under an open keep-alive connection waits seconds for it to end.
FakeHttpService& service() {
    // Held by a pointer that is never deleted, so no destructor runs at program exit either.
    static auto* shared = new FakeHttpService();
    return *shared;
}
// A second service with its own base URL, so that a redirect from service() to it leaves the first
// origin.
FakeHttpService& elsewhere() {
    static auto* shared = new FakeHttpService();
    return *shared;
}

class HttpClientTest : public ::testing::Test {
  protected:
    // Tests index the recorded requests from 0 and count them, so records left by an earlier test
    // would shift every position.
    void SetUp() override {
        service().clear_requests();
        elsewhere().clear_requests();
    }
};

// --- Headers, methods and bodies --------------------------------------------------------------

TEST_F(HttpClientTest, JsonRequestsCarryUserAgentAndAcceptOthersOnlyUserAgent) {
    service().on("GET", "/ping", CannedResponse{200, "{}"});

    ASSERT_TRUE(execute_request(new_json_request(service().base_url() + "/ping"), 5s).ok());
    // Filled in by hand instead of through new_json_request(), so the User-Agent seen for it must
    // come from the client itself.
    HttpRequest plain;
    plain.url = service().base_url() + "/ping";
    ASSERT_TRUE(http_client().send(plain, SendOptions{5s}).ok());

    auto requests = service().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), "TidebellMonitor/1.8.26");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[1].header("User-Agent"), "TidebellMonitor/1.8.26");
    // Only the JSON type is ruled out; any other Accept value, or none, is fine for a plain
    // request.
    EXPECT_NE(requests[1].header("Accept"), "application/json");
}

TEST_F(HttpClientTest, RequestHeadersOverrideTheClientDefaults) {
    service().on("POST", "/upload", CannedResponse{200, "{}"});
    HttpRequest request = new_post_request(service().base_url() + "/upload", "payload");
    // The helpers take the request over and return the changed one, hence the move and the
    // assignment back.
    request = with_header(std::move(request), "Accept", "text/plain");
    request = with_authorization(std::move(request), "Bearer k");
    ASSERT_TRUE(execute_request(request, 5s).ok());

    RecordedRequest seen = service().requests().at(0);
    EXPECT_EQ(seen.header("Accept"), "text/plain");
    EXPECT_EQ(seen.header("User-Agent"), "TidebellMonitor/1.8.26");
    EXPECT_EQ(seen.header("Authorization"), "Bearer k");
    EXPECT_EQ(seen.body, "payload");
    // No content type is made up for a body that names none.
    EXPECT_EQ(seen.header("Content-Type"), "");

    // Three values compete for User-Agent here: the shared client's, this client's "Other/1" and
    // the request's "Custom/2". The request's own header must win.
    HttpClient other({"Other/1", std::string(), ""});
    HttpRequest own =
        with_header(new_json_request(service().base_url() + "/upload"), "User-Agent", "Custom/2");
    own.method = "POST";
    ASSERT_TRUE(other.send(own, SendOptions{5s}).ok());
    EXPECT_EQ(service().requests().at(1).header("User-Agent"), "Custom/2");
}

TEST_F(HttpClientTest, MethodComesFromTheRequestOrItsBody) {
    struct Case {
        std::optional<std::string> method;
        std::optional<std::string> body;
        std::string sent;
    };
    // Methods are upper-cased and the blank inside "GE T" is dropped. Without a method the body
    // decides: present gives POST, absent gives GET.
    const std::vector<Case> cases = {
        {"delete", std::nullopt, "DELETE"},
        {"GE T", std::nullopt, "GET"},
        {std::nullopt, "x=1", "POST"},
        {std::nullopt, std::nullopt, "GET"},
        {"put", "data", "PUT"},
        {"patch", "{}", "PATCH"},
    };
    // The same path answers to all five methods, so a wrongly chosen method shows up as a mismatch
    // in the record and not as a missing route.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"})
        service().on(method, "/m", CannedResponse{200, "{}"});
    for (const Case& c : cases) {
        // The rule is checked twice: in the function that computes the method, and below in what
        // the service received.
        EXPECT_EQ(effective_method(c.method, c.body.has_value()), c.sent);
        HttpRequest request{service().base_url() + "/m", c.method, {}, c.body};
        ASSERT_TRUE(execute_request(request, 5s).ok()) << c.sent;
        // Records pile up over the loop, so the latest one belongs to this case.
        RecordedRequest seen = service().requests().back();
        EXPECT_EQ(seen.method, c.sent);
        EXPECT_EQ(seen.body, c.body.value_or(""));
    }
}

TEST_F(HttpClientTest, ResponseCarriesStatusHeadersAndBody) {
    // The header value is sent with blanks around it and looked up in lower case: the client must
    // trim values and match names without regard to case.
    service().on("GET", "/teapot",
                 CannedResponse{418, "short and stout", "text/plain", {{"X-Answer", " 42 "}}});
    HttpResult result = execute_request({service().base_url() + "/teapot", {}, {}, {}}, 5s);
    // A 418 still counts as ok(): the result fails when no usable response arrived, not when the
    // status is an error, so callers must check the status themselves.
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.response->status, 418);
    EXPECT_EQ(result.response->body, "short and stout");
    EXPECT_EQ(header_value(result.response->headers, "x-answer"), "42");
}

TEST_F(HttpClientTest, InvalidHeadersFailBeforeAnythingIsSent) {
    service().on("GET", "/h", CannedResponse{200, "{}"});
    HttpRequest bad_name =
        with_header(new_json_request(service().base_url() + "/h"), "Bad Name", "v");
    // Sent as it stands, the CR LF would end this header and start a second one named "Injected".
    // The whole request fails instead of being sent with a cleaned value.
    HttpRequest bad_value =
        with_header(new_json_request(service().base_url() + "/h"), "X-Ok", "line\r\nInjected: 1");
    EXPECT_FALSE(execute_request(bad_name, 5s).ok());
    EXPECT_FALSE(execute_request(bad_value, 5s).ok());
    // A tab is a control character too, but HTTP allows it inside a header value, so the check
    // must let it through.
    HttpRequest tab_value =
        with_header(new_json_request(service().base_url() + "/h"), "X-Ok", "a\tb");
    EXPECT_TRUE(execute_request(tab_value, 5s).ok());
    // Three requests were tried and one arrived, which shows that both bad ones failed before
    // reaching the service.
    EXPECT_EQ(service().requests().size(), 1u);
}

TEST_F(HttpClientTest, NonHttpUrlsAreRefused) {
    TempSettings settings;
    auto file = settings.dir().parent_path() / "secret.txt";
    HttpResult result = execute_request(new_json_request("file://" + file.string()), 5s);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.empty());
}

// --- Time-outs, size limit, streaming ---------------------------------------------------------

TEST_F(HttpClientTest, RequestTimesOutWhileTheServerHoldsItsAnswer) {
    // The server's thread still holds the answer when the test ends: it shares the latch.
    auto answer = std::make_shared<std::latch>(1);
    service().on("GET", "/hold", [answer](const RecordedRequest&) {
        answer->wait();
        return CannedResponse{200, "{}"};
    });
    // The latch opens only after this call returns, so no answer can arrive within the 200 ms and
    // the time-out does not depend on how fast the machine is.
    HttpResult result = execute_request(new_json_request(service().base_url() + "/hold"), 200ms);
    // Frees the server's thread, which would otherwise wait on the latch for good.
    answer->count_down();
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("timed out"), std::string::npos) << result.error;
}

TEST_F(HttpClientTest, TimeoutSecondsBecomeAtLeastOneMillisecond) {
    EXPECT_EQ(timeout_from_secs(5.0), 5000ms);
    // 0.0001 s is 0.1 ms, which whole milliseconds would cut to 0; it is raised to 1 ms.
    EXPECT_EQ(timeout_from_secs(0.0001), 1ms);
    EXPECT_EQ(timeout_from_secs(0.0), 1ms);
    // Huge values are capped at 86,400,000 ms, which is 24 hours, so the conversion cannot
    // overflow.
    EXPECT_EQ(timeout_from_secs(1e300), std::chrono::milliseconds(86'400'000));
}

TEST_F(HttpClientTest, BodyOverTheLimitFailsWithAClearText) {
    service().on("GET", "/big", CannedResponse{200, std::string(5000, 'x'), "text/plain"});
    // The second option is the largest body accepted, in bytes; the service answers with 5000.
    SendOptions options{5s, 1000};
    HttpResult result = http_client().send({service().base_url() + "/big", {}, {}, {}}, options);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, "response body exceeds the 1000 bytes limit");
    // A body of exactly the limit passes: 5000 bytes against a limit of 5000.
    EXPECT_EQ(http_client()
                  .send({service().base_url() + "/big", {}, {}, {}}, SendOptions{5s, 5000})
                  .response->body.size(),
              5000u);
}

TEST_F(HttpClientTest, StreamedBodyGoesToTheSinkAfterTheStatus) {
    const std::string payload(300'000, 'z');
    service().on("GET", "/download", CannedResponse{200, payload, "application/octet-stream"});
    // Zero is no HTTP status, so it marks that on_response has not run yet; on_body uses it to
    // notice a piece that came too early.
    long status = 0;
    std::string received;
    bool body_before_status = false;
    HttpBodySink sink;
    sink.on_response = [&](long s, const HttpHeaders&) {
        status = s;
        return true;
    };
    sink.on_body = [&](std::string_view piece) {
        body_before_status |= status == 0;
        // The view is copied at once, because the body may come in several pieces and has to be
        // put together here.
        received.append(piece);
        return true;
    };
    HttpResult result =
        http_client().send_streamed({service().base_url() + "/download", {}, {}, {}}, {}, sink);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(body_before_status);
    EXPECT_EQ(received, payload);
    // Streamed bytes go only to the sink; the response keeps its status and headers but no second
    // copy of the body.
    EXPECT_TRUE(result.response->body.empty());

    // Returning false from on_body ends the transfer, and the result then carries
    // kStoppedByReceiver, so a caller can tell its own stop from a network error. on_response
    // stays as set above.
    sink.on_body = [](std::string_view) { return false; };
    result =
        http_client().send_streamed({service().base_url() + "/download", {}, {}, {}}, {}, sink);
    EXPECT_EQ(result.error, kStoppedByReceiver);
}

// --- Redirects --------------------------------------------------------------------------------

HttpRequest request_with_credentials(const std::string& url) {
    HttpRequest request = with_authorization(new_json_request(url), "Bearer secret");
    request = with_header(std::move(request), "Cookie", "session=1");
    request = with_header(std::move(request), "X-Api-Key", "k");
    return with_header(std::move(request), "X-Trace", "t");
}

TEST_F(HttpClientTest, CredentialsStayWithTheirOriginOnRedirects) {
    service().on(
        "GET", "/away",
        CannedResponse{302, "", "text/plain", {{"Location", elsewhere().base_url() + "/land"}}});
    // A relative Location is resolved against the service that sent it, so this redirect stays
    // within the origin.
    service().on("GET", "/home", CannedResponse{301, "", "text/plain", {{"Location", "/land"}}});
    service().on("GET", "/land", CannedResponse{200, R"({"at":"origin"})"});
    // Both services answer /land, each with its own body, so the body tells which one the client
    // ended up at.
    elsewhere().on("GET", "/land", CannedResponse{200, R"({"at":"elsewhere"})"});

    HttpResult away = execute_request(request_with_credentials(service().base_url() + "/away"), 5s);
    ASSERT_TRUE(away.ok()) << away.error;
    EXPECT_EQ(away.response->body, R"({"at":"elsewhere"})");
    RecordedRequest landed = elsewhere().requests().at(0);
    EXPECT_EQ(landed.header("Authorization"), "");
    EXPECT_EQ(landed.header("Cookie"), "");
    EXPECT_EQ(landed.header("X-Api-Key"), "");
    // Ordinary headers travel on to the other origin; only the credentials are held back.
    EXPECT_EQ(landed.header("X-Trace"), "t");
    EXPECT_EQ(landed.header("User-Agent"), "TidebellMonitor/1.8.26");

    HttpResult home = execute_request(request_with_credentials(service().base_url() + "/home"), 5s);
    ASSERT_TRUE(home.ok()) << home.error;
    // The service recorded /home first and /land after it, so the last record is the request sent
    // after the redirect.
    RecordedRequest same = service().requests().back();
    EXPECT_EQ(same.path, "/land");
    EXPECT_EQ(same.header("Authorization"), "Bearer secret");
}

TEST_F(HttpClientTest, RedirectsKeepOrDropTheBodyByStatus) {
    service().on("POST", "/see-other",
                 CannedResponse{303, "", "text/plain", {{"Location", "/result"}}});
    service().on("POST", "/temporary",
                 CannedResponse{307, "", "text/plain", {{"Location", "/result"}}});
    // /result answers GET and POST alike, so either choice of the client succeeds and the recorded
    // method shows which one it made.
    service().on("GET", "/result", CannedResponse{200, "{}"});
    service().on("POST", "/result", CannedResponse{200, "{}"});

    HttpRequest post = with_header(new_post_request(service().base_url() + "/see-other", "a=1"),
                                   "Content-Type", "application/x-www-form-urlencoded");
    ASSERT_TRUE(execute_request(post, 5s).ok());
    // 303 asks for the result to be fetched with GET, so the POST body "a=1" must not be sent
    // again.
    EXPECT_EQ(service().requests().back().method, "GET");
    EXPECT_EQ(service().requests().back().body, "");

    post.url = service().base_url() + "/temporary";
    ASSERT_TRUE(execute_request(post, 5s).ok());
    // 307 repeats the request unchanged, so both the method and the body must survive.
    EXPECT_EQ(service().requests().back().method, "POST");
    EXPECT_EQ(service().requests().back().body, "a=1");
}

TEST_F(HttpClientTest, EndlessRedirectsEndWithAnError) {
    service().on("GET", "/loop", CannedResponse{302, "", "text/plain", {{"Location", "/loop"}}});
    HttpResult result = execute_request(new_json_request(service().base_url() + "/loop"), 5s);
    EXPECT_FALSE(result.ok());
    // The first request plus kMaxRedirects followed redirects reach the service; the redirect
    // answering the last of them becomes the error.
    EXPECT_EQ(service().count("GET", "/loop"), static_cast<std::size_t>(kMaxRedirects) + 1);
}

TEST_F(HttpClientTest, CredentialHeaderNames) {
    // Names match in any letter case, and the list goes beyond the standard headers to API key and
    // token names. These are the headers a redirect to another origin must not carry.
    for (const char* name : {"Authorization", "proxy-authorization", "COOKIE", "X-Api-Key",
                             "x-auth-token", "X-Relay-Token", "apikey"}) {
        EXPECT_TRUE(is_credential_header(name)) << name;
    }
    for (const char* name : {"Accept", "User-Agent", "Content-Type", "X-Trace"}) {
        EXPECT_FALSE(is_credential_header(name)) << name;
    }
}

// --- Proxy detection (example addresses are only parsed, never contacted) ---------------------

TEST(Proxy, NormalizeAddsSchemeAndDropsTrailingSemicolons) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  10.0.0.5:3128 ;;", "http://10.0.0.5:3128"},
        {"10.0.0.1:8080", "http://10.0.0.1:8080"},
        {"https://10.0.0.4:443/;", "https://10.0.0.4:443/"},
        {"socks5://10.0.0.6:1080", "socks5://10.0.0.6:1080"},
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(normalize_proxy_url(text), url) << text;
}

TEST(Proxy, InternetSettingsTable) {
    // enable and server mirror the registry's ProxyEnable and ProxyServer; nullopt stands for a
    // value that is not there.
    struct Case {
        std::optional<std::uint32_t> enable;
        std::optional<std::string> server;
        std::optional<std::string> proxy;
    };
    // In a per-protocol list the https entry beats http, and a blank https entry falls back to
    // http. Keys match in lower case only, so "HTTPS=" finds nothing, and a list with only socks
    // gives no proxy. A text without "=" is taken as one address for everything. Unless enable is
    // 1, the server is ignored.
    const std::vector<Case> cases = {
        {1, "ftp=10.0.0.1:21;http=10.0.0.2:80;https=10.0.0.3:443", "http://10.0.0.3:443"},
        {1, "http=10.0.0.2:80;https= ", "http://10.0.0.2:80"},
        {1, "socks=10.0.0.9:1080", std::nullopt},
        {1, "HTTPS=10.0.0.3:443", std::nullopt},
        {1, "10.0.0.1:8080", "http://10.0.0.1:8080"},
        {1, "https://10.0.0.4:443/;", "https://10.0.0.4:443/"},
        {1, "   ", std::nullopt},
        {0, "10.0.0.1:8080", std::nullopt},
        {std::nullopt, "10.0.0.1:8080", std::nullopt},
        {1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxy_from_internet_settings(c.enable, c.server), c.proxy)
            << c.server.value_or("<none>");
    }
}

TEST(Proxy, EnvironmentComesFirstThenTheRegistry) {
    TempSettings settings;
    platform::fake::FakePlatform fake;
    // Declared after the fake and therefore destroyed before it, so the installed view never
    // outlives the object behind it.
    platform::ScopedPlatform use(fake.view());
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    fake.registry.values[{platform::Hive::CurrentUser, key, "ProxyEnable"}] = "1";
    fake.registry.values[{platform::Hive::CurrentUser, key, "ProxyServer"}] = "10.0.0.1:8080";

    // No proxy variable is set yet, so the registry decides.
    EXPECT_EQ(detect_proxy(), "http://10.0.0.1:8080");

    // A blank variable counts as unset; the search moves on to ALL_PROXY, which still comes before
    // the registry.
    settings.env().set("HTTPS_PROXY", "   ");
    settings.env().set("ALL_PROXY", "socks5://10.0.0.6:1080");
    EXPECT_EQ(detect_proxy(), "socks5://10.0.0.6:1080");

    settings.env().set("https_proxy", "\xff\xfe");  // not valid UTF-8: counts as unset
    EXPECT_EQ(detect_proxy(), "socks5://10.0.0.6:1080");

    // A usable HTTPS_PROXY wins over ALL_PROXY, and its text goes through the same clean-up as in
    // the normalize test.
    settings.env().set("HTTPS_PROXY", " 10.0.0.5:3128 ;;");
    EXPECT_EQ(detect_proxy(), "http://10.0.0.5:3128");

    // All three variables have to go before the registry is asked again; with ProxyEnable at "0"
    // its server no longer counts and nothing is left.
    settings.env().unset("HTTPS_PROXY");
    settings.env().unset("ALL_PROXY");
    settings.env().unset("https_proxy");
    fake.registry.values[{platform::Hive::CurrentUser, key, "ProxyEnable"}] = "0";
    EXPECT_EQ(detect_proxy(), std::nullopt);
}

TEST(Proxy, NoProxyListStartsWithLoopback) {
    TempSettings settings;
    // The loopback names are there without any variable, so local services are not sent through a
    // proxy.
    EXPECT_EQ(no_proxy_list(), "localhost,127.0.0.1,::1");
    settings.env().set("NO_PROXY", "  corp.local ");
    EXPECT_EQ(no_proxy_list(), "localhost,127.0.0.1,::1,corp.local");
    // Both spellings are read and joined, the upper-case one first; neither replaces the other.
    settings.env().set("no_proxy", ".lan");
    EXPECT_EQ(no_proxy_list(), "localhost,127.0.0.1,::1,corp.local,.lan");
}

TEST(Proxy, DescribeSaysWhatTheClientWouldDo) {
    TempSettings settings;
    platform::fake::FakePlatform fake;
    platform::ScopedPlatform use(fake.view());
    // The fake registry starts empty and no variable is set, so neither source yields a proxy.
    EXPECT_EQ(describe_proxy(), "none detected");
    EXPECT_EQ(shared_client_config().proxy, std::nullopt);

    settings.env().set("HTTPS_PROXY", "10.0.0.5:3128");
    EXPECT_EQ(describe_proxy(), "http://10.0.0.5:3128 (active)");
    // The description and the config are checked side by side, because the text shown to a user
    // must match what the client is really given.
    ClientConfig config = shared_client_config();
    EXPECT_EQ(config.proxy, "http://10.0.0.5:3128");
    EXPECT_EQ(config.no_proxy, "localhost,127.0.0.1,::1");
    EXPECT_EQ(config.user_agent, "TidebellMonitor/1.8.26");

    settings.env().set("HTTPS_PROXY", "ftp://10.0.0.7:21");
    EXPECT_EQ(describe_proxy(), "ftp://10.0.0.7:21 (detected but INVALID \u2014 not applied)");
    // A detected but unusable proxy gives an empty string, not the nullopt seen above when nothing
    // was detected, so the two cases stay distinct in the config.
    EXPECT_EQ(shared_client_config().proxy, std::string());
}

TEST(Proxy, AcceptedProxyTexts) {
    for (const char* text : {"http://10.0.0.5:3128", "https://10.0.0.4:443/",
                             "socks5://10.0.0.6:1080", "socks5h://proxy.corp:1080"}) {
        EXPECT_TRUE(proxy_url_accepted(text)) << text;
    }
    // Refused in turn for an unsupported scheme, a missing host, a blank inside the host and a
    // missing scheme.
    for (const char* text : {"ftp://10.0.0.7:21", "http://", "http://bad host:1", "not a url"}) {
        EXPECT_FALSE(proxy_url_accepted(text)) << text;
    }
}

TEST(Proxy, RequestsGoThroughTheProxyExceptForListedHosts) {
    FakeHttpService proxy;
    // The route takes any path, because a client talking to a proxy sends the whole URL as the
    // request target and not just "/path".
    proxy.on("GET", "*", CannedResponse{200, R"({"via":"proxy"})"});
    FakeHttpService direct;
    direct.on("GET", "/here", CannedResponse{200, R"({"via":"direct"})"});
    {
        // Its own client, gone before the services so no keep-alive connection outlives it.
        HttpClient client({"TidebellMonitor/1.8.26", proxy.base_url(), "localhost,127.0.0.1,::1"});

        // The proxy receives the request for the named host; nothing is resolved or contacted.
        HttpResult result =
            client.send({"http://tidebell-proxy-check.test/path", {}, {}, {}}, {5s});
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.response->body, R"({"via":"proxy"})");
        // Stops the test here if nothing was recorded, since the next line reads the first entry.
        ASSERT_EQ(proxy.requests().size(), 1u);
        // The host name shows up in the recorded target only because the full URL was sent, which
        // is the form used towards a proxy.
        EXPECT_NE(proxy.requests()[0].path.find("tidebell-proxy-check.test"), std::string::npos);

        // Loopback is on the no-proxy list: it is reached directly.
        result = client.send({direct.base_url() + "/here", {}, {}, {}}, {5s});
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.response->body, R"({"via":"direct"})");
        // Still the one request from before: the direct call left no trace at the proxy.
        EXPECT_EQ(proxy.requests().size(), 1u);
    }
}

}  // namespace
}  // namespace tidebell
