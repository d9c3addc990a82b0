/*
 * Checks how the stats service is reached: which base address and key are chosen, what a JSON post
 * sends, and how the answer to a GET becomes a document. The fixture's fake HTTP service keeps the
 * requests it receives, so tests make a call and then read the request back. A closed port plays
 * the unreachable service. Failures come back as values, either a message or an "error" field, so
 * callers need not catch anything for them.
 */
#include "commands/stats_endpoint.hpp"

#include <gtest/gtest.h>

#include "fake_services/fake_http_service.hpp"
#include "settings/settings_defaults.hpp"
#include "support/loopback.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;

struct StatsEndpointTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;

    void point_at(const std::string& base) { settings.env().set("BRINEDEX_API_URL", base); }
};

TEST_F(StatsEndpointTest, BaseUrlIsTheEnvironmentWhenNotBlankElseTheBuiltInAddress) {
    write_config(R"({"stats_api_key": "from-settings"})");
    // A blank variable counts as unset, so the built-in address is used. The key is chosen
    // separately: the settings file supplies it until the environment does.
    point_at("   ");
    EXPECT_EQ(stats_base_url().base_url, kStatsServiceBaseUrl);
    EXPECT_EQ(stats_base_url().api_key, "from-settings");
    point_at("  http://127.0.0.1:9/  ");
    EXPECT_EQ(stats_base_url().base_url, "http://127.0.0.1:9/") << "read afresh, trimmed";
    settings.env().set("BRINEDEX_API_KEY", "from-env");
    EXPECT_EQ(stats_base_url().api_key, "from-env");
}

TEST_F(StatsEndpointTest, JsonPostJoinsWithOneSlashAndSendsTheKeyOnlyWhenNotBlank) {
    // An empty 204 answer that is not JSON still counts as success.
    service.on("POST", "/api/monitor/builds", CannedResponse{204, "", "text/plain"});
    const json body = {{"b", 1}, {"a", {{"z", true}, {"y", nullptr}}}};

    // The base ends in two slashes and the path begins with one, yet the request must arrive with
    // a single slash between them to match the registered route.
    const ServiceOutcome sent =
        post_service_json({service.base_url() + "//", " key "}, "/api/monitor/builds", body);
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.message, "");
    ASSERT_EQ(service.count("POST", "/api/monitor/builds"), 1u);
    const auto with_key = service.requests().back();
    // nlohmann::json keeps object keys sorted, so "a" comes before "b" although the body was built
    // the other way round.
    EXPECT_EQ(with_key.body, R"({"a":{"y":null,"z":true},"b":1})");
    EXPECT_EQ(with_key.header("Content-Type"), "application/json");
    EXPECT_EQ(with_key.header("Authorization"), "Bearer key");
    EXPECT_EQ(with_key.header("User-Agent").rfind("TidebellMonitor/", 0), 0u);

    post_service_json({service.base_url(), "   "}, "/api/monitor/builds", body);
    const auto without_key = service.requests().back();
    EXPECT_EQ(without_key.path, "/api/monitor/builds");
    EXPECT_FALSE(without_key.headers.contains("Authorization"));
}

TEST_F(StatsEndpointTest, JsonPostOutcomes) {
    service.on("POST", "/401", CannedResponse{401, "{}"});
    // The body of a successful answer is not judged, only its status.
    service.on("POST", "/200", CannedResponse{200, "not even json"});
    EXPECT_EQ(post_service_json({service.base_url(), ""}, "/401", json::object()).message,
              "HTTP 401");
    EXPECT_TRUE(post_service_json({service.base_url(), ""}, "/200", json::object()).ok);
    const ServiceOutcome refused =
        post_service_json({testing::closed_port_url(""), ""}, "/x", json::object());
    EXPECT_FALSE(refused.ok);
    // Only the start of the message is compared, as no HTTP status exists when the connection
    // itself fails.
    EXPECT_EQ(refused.message.rfind("Request failed", 0), 0u) << refused.message;
}

TEST_F(StatsEndpointTest, ServiceJsonAnswers) {
    struct Case {
        const char* name;
        CannedResponse response;
        // Name of the field that must hold a list. On failure it is filled with an empty array,
        // and an empty name adds no such field. The 503 case shows that a list sent with an error
        // status is discarded.
        std::string list_key;
        json expected;
    };
    const std::vector<Case> cases = {
        {"list unchanged", {200, "[1,2]"}, "standings", json::array({1, 2})},
        {"object marked ready",
         {200, R"({"ready": false, "standings": [3]})"},
         "standings",
         {{"ready", true}, {"standings", {3}}}},
        {"html body",
         {200, "<html>oops</html>", "text/html"},
         "matchups",
         {{"ready", true}, {"error", "Bad response"}, {"matchups", json::array()}}},
        {"server error",
         {503, R"({"standings": [1]})"},
         "standings",
         {{"ready", true}, {"error", "Server error (HTTP 503)"}, {"standings", json::array()}}},
        {"no list key", {500, ""}, "", {{"ready", true}, {"error", "Server error (HTTP 500)"}}},
    };
    for (const Case& c : cases) {
        // The route is registered again for each case, so the newest answer must win over the
        // earlier ones.
        service.on("GET", "/doc", c.response);
        EXPECT_EQ(get_service_json(service.base_url() + "/doc", "", c.list_key), c.expected)
            << c.name;
    }
    EXPECT_FALSE(service.requests().back().headers.contains("Authorization"));
    get_service_json(service.base_url() + "/doc", " k ", "");
    EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer k");

    const json refused = get_service_json(testing::closed_port_url(), "", "standings");
    EXPECT_EQ(refused["ready"], true);
    EXPECT_EQ(refused["standings"], json::array());
    EXPECT_EQ(refused["error"].get<std::string>().rfind("Request failed", 0), 0u);
}

}  // namespace
}  // namespace tidebell
