/*
 * Checks the rules for talking to the stats service, first as pure functions and then through
 * requests to a fake HTTP service. Requests are built in steps: make_service_endpoint normalises
 * the configuration, service_request builds on it, and send_service_request sends the result under
 * a RequestProfile that governs time-outs and breaker use. Health checks build on the same
 * endpoint, and the provider keeps their results for a jittered time, which a manual clock makes
 * testable. Odd inputs such as NaN, zero and blank text are covered by tables of cases.
 */
#include "stats/brinedex_provider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/version.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/loopback.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::ManualClock;
using testing::RecordedRequest;

// NaN compares false with every number, so a plain "<= 0" test would let it through. It is used
// below as an input that has to be replaced by a default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Pure rules -------------------------------------------------------------------------------

TEST(ServiceRequestOptions, ShortAndLongClassesFromTheProfileAndTheEndpointTimeOut) {
    // A positive explicit time-out wins; otherwise the endpoint's is used within the limits of the
    // class. The expected queue wait is 10 s in the Short rows and twice the time-out in the Long
    // ones.
    struct Case {
        std::optional<double> explicit_secs;
        RequestClass request_class;
        double endpoint_secs;
        double timeout;
        double queue;
    };
    // Short caps the endpoint's time-out at 5 s, and Long holds it between 12 s and 35 s. So 60
    // becomes 5 or 35, 3 stays 3 or rises to 12, and 20 passes through Long unchanged. In the row
    // with an explicit 35 the endpoint's 3 would have given 12, which shows that the explicit
    // value wins.
    const std::vector<Case> cases = {
        {std::nullopt, RequestClass::Short, 60, 5, 10},
        {std::nullopt, RequestClass::Long, 60, 35, 70},
        {std::nullopt, RequestClass::Long, 3, 12, 24},
        {std::nullopt, RequestClass::Short, 3, 3, 10},
        {std::nullopt, RequestClass::Long, 20, 20, 40},
        {0.0, RequestClass::Short, 3, 3, 10},  // an explicit 0 falls back to the endpoint's
        {0.0, RequestClass::Long, 20, 20, 40},
        {-1.0, RequestClass::Long, 20, 20, 40},
        {kNaN, RequestClass::Short, 4, 4, 10},
        {2.0, RequestClass::Short, 60, 2, 10},
        {35.0, RequestClass::Long, 3, 35, 70},
        // An endpoint time-out that is no length of time counts as the 8 s default.
        {std::nullopt, RequestClass::Short, kNaN, 5, 10},
        {std::nullopt, RequestClass::Long, 0, 12, 24},
    };
    for (const auto& c : cases) {
        RequestOptions options = service_request_options(
            RequestProfile{c.explicit_secs, c.request_class, false}, c.endpoint_secs);
        EXPECT_EQ(options.timeout_secs, c.timeout) << c.endpoint_secs;
        EXPECT_EQ(options.queue_timeout_secs, c.queue) << c.endpoint_secs;
        EXPECT_TRUE(options.use_queue);
        EXPECT_EQ(options.breaker, nullptr);
    }
    // Compares addresses, as the options must point at the one shared breaker and not at a copy
    // with its own failure count.
    EXPECT_EQ(
        service_request_options(RequestProfile{std::nullopt, RequestClass::Short, true}, 8).breaker,
        &brinedex_breaker());
}

TEST(AnswerErrorText, FirstNonEmptyOfErrorAndMessageElseTheFallback) {
    struct Case {
        const char* answer;
        const char* text;
    };
    // Strings come back without quotes and other values as compact JSON, so true gives "true" and
    // 3 gives "3". Null and "" count as absent. An array or a bare string gives the fallback even
    // when it contains the word "error".
    const std::vector<Case> cases = {
        {R"({"error": true, "message": "m"})", "true"},
        {R"({"error": "", "message": "m"})", "m"},
        {R"({"error": null, "message": "m"})", "m"},
        {R"({"error": "quota"})", "quota"},
        {R"({"error": {"code": 5}})", R"({"code":5})"},
        {R"({"message": 3})", "3"},
        {R"({"error": "", "message": ""})", "fallback"},
        {R"({"other": "x"})", "fallback"},
        {R"(["error"])", "fallback"},
        {R"("error")", "fallback"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer_error_text(json::parse(c.answer), "fallback"), c.text) << c.answer;
}

TEST(MonitorDbOnly, OnUnlessTheVariableSaysOffReadAtEachCall) {
    testing::EnvGuard env;
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    // The value is trimmed and compared without regard to case, so " OFF " switches it off. An
    // unrecognised, blank or undecodable value leaves it on, as does an unset variable.
    const std::vector<Case> cases = {
        {" OFF ", false}, {"0", false},         {"no", false},  {"False", false},
        {"yes", true},    {"2", true},          {"", true},     {"  ", true},
        {"of", true},     {std::nullopt, true}, {"\xff", true},  // not valid text
    };
    // Changing the variable between calls in one process shows that the first answer is not
    // remembered.
    for (const auto& c : cases) {
        if (c.value) {
            env.set("TIDEBELL_MONITOR_DB_ONLY", *c.value);
        } else {
            env.unset("TIDEBELL_MONITOR_DB_ONLY");
        }
        EXPECT_EQ(monitor_db_only(), c.on) << c.value.value_or("(unset)");
    }
}

TEST(ServiceEndpoint, ConstructionNormalisesItsInputs) {
    // Every trailing slash goes, blanks and tabs around the key and region are trimmed, and a
    // time-out of 0 becomes the 8 s default.
    ServiceEndpoint endpoint = make_service_endpoint("http://h//", "  key \t", " NA ", 0);
    EXPECT_EQ(endpoint.base_url, "http://h");
    EXPECT_EQ(endpoint.api_key, "key");
    EXPECT_EQ(endpoint.region, "na");
    EXPECT_EQ(endpoint.timeout_secs, 8.0);
    EXPECT_EQ(make_service_endpoint("http://h", "", "   ", kNaN).region, "eu");
    // Lower-casing has to work on whole UTF-8 characters: the capital's second byte 85 becomes A5,
    // which an ASCII-only conversion would leave alone.
    EXPECT_EQ(make_service_endpoint("http://h", "", "\xC3\x85SIA", 3).region, "\xC3\xA5sia");
    EXPECT_EQ(make_service_endpoint("http://h", "", "eu", 3).timeout_secs, 3.0);
}

TEST(BrinedexProvider, CacheLifetimeBatchSizeAndLastErrorRules) {
    // Zero, negative, NaN and infinite lifetimes all become a zero ttl.
    for (double nonsense : {0.0, -5.0, kNaN, std::numeric_limits<double>::infinity()}) {
        BrinedexProvider provider("http://h", "k", 8, nonsense, 24, "eu");
        EXPECT_EQ(provider.stats_cache().ttl(), PlayerStatsCache::Duration::zero()) << nonsense;
    }
    BrinedexProvider provider("http://h", "k", 8, 600, 0, "eu");
    EXPECT_EQ(provider.stats_cache().ttl(), 600s);
    // A batch size of 0 is raised to 1, since a batch of zero could hold no player.
    EXPECT_EQ(provider.batch_size(), 1u);
    EXPECT_TRUE(provider.stats_configured());

    // The first error is kept when later ones are only offered, whereas set_last_error replaces it
    // in any case.
    provider.set_last_error_if_empty("first");
    provider.set_last_error_if_empty("second");
    EXPECT_EQ(provider.last_error(), "first");
    provider.set_last_error("third");
    EXPECT_EQ(provider.last_error(), "third");
}

TEST(BrinedexProvider, ForgetCachedStatsDropsExactlyTheQueriedPairs) {
    BrinedexProvider provider("http://h", "k", 8, 600, 24, "eu");
    PlayerStats stats;
    stats.battles = 10;
    // Both entries belong to account 1 and differ only in the second ID, so dropping by account
    // alone would fail the test. The query for 2 and 20 matches no entry and does no harm.
    stats_cache_insert_many(provider.stats_cache(), {{{1, 10}, stats}, {{1, 11}, stats}});
    provider.forget_cached_stats({PlayerQuery{"a", 1, 10}, PlayerQuery{"b", 2, 20}});
    EXPECT_FALSE(stats_cache_get(provider.stats_cache(), 1, 10));
    EXPECT_TRUE(stats_cache_get(provider.stats_cache(), 1, 11));
}

// --- Against the fake service -----------------------------------------------------------------

struct ServiceRequests : FakeStatsTest {
    ServiceEndpoint endpoint(const std::string& key) const {
        // The extra slashes make each request in these tests depend on the endpoint stripping them
        // before a path is added.
        return make_service_endpoint(fake.base_url() + "//", key, "eu", 8);
    }
    void answer_health(CannedResponse response) {
        // A later registration for the same path takes over from the earlier one, which lets a
        // test change the service's health midway.
        fake.http().on("GET", "/api/monitor/health", std::move(response));
    }
};

TEST_F(ServiceRequests, StandardHeadersWithAndWithoutAKey) {
    HttpRequest keyed = service_request(endpoint("secret"), "/api/monitor/health");
    keyed.headers =
        service_headers(endpoint("secret"), HeaderPair{"Content-Type", "application/json"});
    ASSERT_TRUE(send_service_request(endpoint("secret"), keyed, RequestProfile{}).ok());
    // With no key there must be no "Bearer" header at all, not one with nothing after it.
    ASSERT_TRUE(send_service_request(endpoint(""),
                                     service_request(endpoint(""), "/api/monitor/health"),
                                     RequestProfile{})
                    .ok());

    auto requests = fake.http().requests();
    // Stops the test here on a wrong count, because the lines below index the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/monitor/health");  // one "/" after the base URL
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Authorization"), "");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("User-Agent"), std::string("TidebellMonitor/") + kVersion);
        EXPECT_EQ(request.header("Accept"), "application/json");
    }
}

TEST_F(ServiceRequests, ABodyMakesAPostUnlessTheRequestNamesItsMethod) {
    HttpRequest post = service_request(endpoint("k"), "/api/monitor/players/preload");
    // No method is set on the request, so the body alone turns it into a POST.
    post.body = R"({"ids":[1]})";
    EXPECT_TRUE(send_service_request(endpoint("k"), post, RequestProfile{}).ok());
    EXPECT_EQ(count("POST", "/api/monitor/players/preload"), 1u);
}

TEST_F(ServiceRequests, HealthyUnlessTheAnswerCarriesATruthyErrorOrTheRequestFails) {
    // Falsy "error" values count as healthy, as do an object without that field and an answer that
    // is not an object.
    for (const char* healthy : {R"({"error": false})", R"({"error": 0})", R"({"error": null})",
                                R"({"error": ""})", R"({"status": "ok"})", "[]"}) {
        answer_health({200, healthy});
        EXPECT_EQ(check_service_health(endpoint("k")), "") << healthy;
    }
    answer_health({200, R"({"error": "maintenance"})"});
    EXPECT_EQ(check_service_health(endpoint("k")), "maintenance");
    // The error value comes before the message, so the text is "true" and not "m".
    answer_health({200, R"({"error": true, "message": "m"})"});
    EXPECT_EQ(check_service_health(endpoint("k")), "true");
    // With no body to read a text from, the status code supplies it.
    answer_health({500, ""});
    EXPECT_EQ(check_service_health(endpoint("k")), "HTTP 500");

    ServiceEndpoint closed = make_service_endpoint(testing::closed_port_url(""), "k", "eu", 8);
    // The wording of a connection error depends on the system, so only its presence is checked.
    EXPECT_NE(check_service_health(closed), "");
    // The health check needs no key of its own.
    answer_health({200, "{}"});
    EXPECT_EQ(check_service_health(endpoint("")), "");
}

TEST_F(ServiceRequests, WithoutAKeyTheCachedHealthIsNoMonitorKeyAndNothingIsSent) {
    // A key of blanks is trimmed to nothing and counts as no key.
    BrinedexProvider provider(fake.base_url(), "   ", 8, 600, 24, "eu");
    EXPECT_EQ(provider.service_health_error(), "no monitor key");
    EXPECT_EQ(fake.http().requests().size(), 0u);
}

// The times below hold for every jitter factor in [0.8, 1.2): a healthy result lives 480 s to
// 720 s, a failed one 1,920 s to 2,880 s.
TEST_F(ServiceRequests, HealthResultsAreKeptLongerAfterAFailure) {
    // The ranges come from base lifetimes of 600 s and 2,400 s: 600 × 0.8 = 480 and 2,400 × 1.2 =
    // 2,880. Each step below stops one second short of a range or one second beyond it, so the
    // random factor cannot change the outcome.
    ManualClock clock;
    BrinedexProvider provider(fake.base_url(), "k", 8, 600, 24, "eu", clock.as_function());
    auto checks = [&] { return count("GET", "/api/monitor/health"); };

    EXPECT_EQ(provider.service_health_error(), "");
    EXPECT_EQ(provider.service_health_error(), "");
    EXPECT_EQ(checks(), 1u);
    clock.advance(479s);
    EXPECT_EQ(provider.service_health_error(), "");
    EXPECT_EQ(checks(), 1u);
    // Age runs from the check itself and reads do not extend it: 479 + 242 = 721 s, although the
    // result was read at 479 s.
    clock.advance(242s);  // 721 s
    answer_health({503, R"({"error": "down"})"});
    EXPECT_EQ(provider.service_health_error(), "down");
    EXPECT_EQ(checks(), 2u);

    // The service recovers at once, yet the stored failure is still reported at 1,919 s.
    answer_health({200, "{}"});
    clock.advance(1919s);
    EXPECT_EQ(provider.service_health_error(), "down");
    EXPECT_EQ(checks(), 2u);
    clock.advance(962s);  // 2,881 s after the failure
    EXPECT_EQ(provider.service_health_error(), "");
    EXPECT_EQ(checks(), 3u);
}

TEST_F(ServiceRequests, ABreakerProfileFeedsTheBrinedexBreaker) {
    fake.http().on("GET", "/api/monitor/pr-expected", CannedResponse{500, ""});
    // Compared with a starting count because the breaker is shared and need not begin at zero.
    const std::uint32_t before = brinedex_breaker().failures();
    JsonResponse answer = send_service_request(
        endpoint("k"), service_request(endpoint("k"), "/api/monitor/pr-expected"),
        RequestProfile{5.0, RequestClass::Short, true});
    EXPECT_EQ(answer.error, "HTTP 500");
    EXPECT_EQ(brinedex_breaker().failures(), before + 1);
    // Records a success so that this deliberate failure does not count in later tests.
    brinedex_breaker().record_success();
}

}  // namespace
}  // namespace tidebell
