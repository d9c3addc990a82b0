/*
 * Scripts a fake HTTP service with canned answers, runs the publisher API functions against it,
 * then checks three traces: the returned value, the requests the service received and the lines in
 * the auth log. Requests made through wg_api_send share one circuit breaker, so failures in one
 * step carry over to the next until a success is recorded. The clan, statistics and connection
 * tests register a new answer for a path between calls, which is how one test walks through
 * several outcomes. Secrets placed in the settings are also checked for absence from the log and
 * the report.
 */
#include <gtest/gtest.h>

#include "net/http_client.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_diagnostics.hpp"
#include "publisher/wg_profile.hpp"
#include "support/signin_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;

struct WgApiTest : testing::SignInTest {
    // Goes through wg_api_send, so a refused answer from any path adds to the count in
    // wargaming_api_breaker.
    WgApiResult get(const std::string& path) {
        return wg_api_send(new_json_request(fake_service.base_url() + path), 15.0);
    }
};

TEST_F(WgApiTest, StatusErrorCountsOnceAndOpensTheBreakerAtThree) {
    // All three answers arrive with HTTP 200, so only the status field in the body can turn them
    // into failures.
    fake_service.on("GET", "/plain", CannedResponse{200, R"({"status":"error"})"});
    fake_service.on("GET", "/caps", CannedResponse{200, R"({"status":"ERROR"})"});
    fake_service.on("GET", "/object",
                    CannedResponse{200, R"({"status":"error","error":{"message":"INVALID"}})"});

    EXPECT_TRUE(get("/caps").ok());  // the comparison is case-sensitive
    const WgApiResult refused = get("/object");
    EXPECT_FALSE(refused.ok());
    ASSERT_TRUE(refused.answer);  // the refusal is handed back for the caller to read
    // The count of 1 also shows that the upper-case "ERROR" answer from /caps added nothing.
    EXPECT_EQ(wargaming_api_breaker().failures(), 1u);  // counted once, not twice

    // Clears the failure left by /object. With it still counted, two calls to /plain would reach
    // three and the third would get the circuit text instead of "WG API error".
    wargaming_api_breaker().record_success();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get("/plain").error, "WG API error");
    EXPECT_TRUE(wargaming_api_breaker().is_open());
    EXPECT_EQ(get("/plain").error, "wargaming-api temporarily unavailable (circuit open)");
    // The fourth call was refused by the open breaker before anything was sent, so the service
    // still counts three.
    EXPECT_EQ(fake_service.count("GET", "/plain"), 3u);
}

// The lookup asks the statistics service for a tag first, then the wows membership path, then the
// wgn one, and stops at the first that gives a tag. The three stages below fail at different
// points of that chain.
TEST_F(WgApiTest, ClanLookupEventSequences) {
    const std::string account = "77";
    const auto membership = [&](const std::string& path, CannedResponse response) {
        fake_service.on("GET", path, std::move(response));
    };
    fake_service.on("GET", "/wows/account/info/",
                    CannedResponse{200, R"({"status":"ok","data":{"77":{"nickname":"Kapitan"}}})"});
    // An empty tag is no answer, so this sends the first two lookups on to the membership paths.
    fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":""})"});
    // Returns the clan events logged since the last call, in order, and deletes the log so that
    // each stage sees only its own.
    const auto events = [&] {
        std::vector<std::string> names;
        std::istringstream lines(auth_log_text());
        for (std::string line; std::getline(lines, line);) {
            // The event name starts at column 20 and runs to the next blank. On a line with no
            // further blank the count becomes huge and substr takes the rest of the line.
            const auto name = line.substr(20, line.find(' ', 20) - 20);
            if (name.starts_with("fetch_clan_tag")) names.push_back(name);
        }
        std::filesystem::remove(settings.file("wg_auth.log"));
        return names;
    };

    // First path fails, second names the clan through its clan id.
    membership("/wows/clans/accountinfo/", CannedResponse{500, "{}"});
    // The membership sits under "other", not under "77", and is still used. It holds clan id 9 but
    // no tag, so one more request has to fetch the tag for clan 9, which arrives as " IRON " and
    // is trimmed.
    membership("/wgn/clans/accountinfo/",
               CannedResponse{200, R"({"status":"ok","data":{"other":{"clan_id":9,"role":"x"}}})"});
    fake_service.on("GET", "/wows/clans/info/",
                    CannedResponse{200, R"({"status":"ok","data":{"9":{"tag":" IRON "}}})"});
    WgClanLookup lookup = fetch_wg_clan_tag("app", "", 77, "SG");
    EXPECT_EQ(lookup.clan_tag, "IRON");
    EXPECT_EQ(lookup.nickname, "Kapitan");
    EXPECT_EQ(lookup.region, "asia");
    EXPECT_EQ(events(), (std::vector<std::string>{"fetch_clan_tag_failed", "fetch_clan_tag_ok"}));
    EXPECT_EQ(fake_service.requests().back().param("clan_id"), "9");

    // Empty, then failed: exhausted with the later failure.
    membership("/wows/clans/accountinfo/", CannedResponse{200, R"({"data":{"77":null}})"});
    // A JSON array is valid JSON but not the expected object, so it is logged as failed, whereas
    // the null member above is logged as empty.
    membership("/wgn/clans/accountinfo/", CannedResponse{200, "[1]"});
    lookup = fetch_wg_clan_tag("app", "", 77, "");
    EXPECT_EQ(lookup.clan_tag, "");
    EXPECT_EQ(events(), (std::vector<std::string>{"fetch_clan_tag_empty", "fetch_clan_tag_failed",
                                                  "fetch_clan_tag_exhausted"}));

    // The statistics service knows the tag: no membership request at all.
    fake_service.clear_requests();
    // Replaces the empty tag registered at the start. The requests were cleared first so that
    // seen_paths lists this lookup alone.
    fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":"SVC"})"});
    EXPECT_EQ(fetch_wg_clan_tag("app", "", 77, "eu").clan_tag, "SVC");
    EXPECT_EQ(seen_paths(),
              (std::vector<std::string>{"/wows/account/info/", "/wg/player/eu/77/clan"}));
    EXPECT_EQ(events(), (std::vector<std::string>{"fetch_clan_tag_ok"}));
}

TEST_F(WgApiTest, OwnStatisticsFiguresAndEvents) {
    // Account 0 ends the call early with an empty object, and not even an event is written.
    EXPECT_EQ(fetch_wg_own_pvp_stats(0, "eu", "", ""), json::object());  // nobody signed in
    EXPECT_TRUE(auth_log_text().empty());

    sign_in_as(77, "STOREDTOKEN99");
    // Counts come as numbers or as text. The text "80.9" is cut to 80 wins before any rate is
    // worked out.
    fake_service.on("GET", "/wows/account/info/", CannedResponse{200, R"({"status":"ok","data":{
        "77":{"statistics":{"pvp":{"battles":"150","wins":"80.9","survived_battles":61,
        "frags":30,"xp":150000,"damage_dealt":"1234.5","main_battery":{"hits":1000,"shots":3000}}}}}})"});
    // The two empty arguments make the call fall back to the stored sign-in, as the token in the
    // request shows.
    json stats = fetch_wg_own_pvp_stats(77, " US ", "", "");
    EXPECT_EQ(fake_service.requests().back().param("access_token"), "STOREDTOKEN99");
    // With 150 battles: damage 1234.5 / 150 = 8.23 gives 8, frags 30 / 150 = 0.2, survival 61 /
    // 150 = 0.4067, hits 1000 / 3000 = 0.3333. The win rate alone is a percentage: 80 / 150 gives
    // 53.33, where the uncut 80.9 would give 53.93.
    EXPECT_EQ(stats, (json{{"avg_damage", 8},
                           {"avg_frags", 0.2},
                           {"avg_xp", 1000},
                           {"battles", 150},
                           {"damage_dealt", 1234.5},
                           {"hit_rate", 0.3333},
                           {"hits", 1000},
                           {"shots", 3000},
                           {"source", "wg_account_info"},
                           {"survival_rate", 0.4067},
                           {"win_rate", 53.33},
                           {"wins", 80}}));
    EXPECT_NE(auth_log_text().find(R"(fetch_pvp_stats_ok {"account_id":77,"battles":150,)"
                                   R"("hit_rate":0.3333,"region":"na","win_rate":53.33})"),
              std::string::npos);
    EXPECT_EQ(auth_log_text().find("STOREDTOKEN99"), std::string::npos);

    // The log is not cleared between rows, so each expected text must differ from those before it,
    // or an older line would satisfy the check.
    const std::pair<const char*, const char*> failures[] = {
        {"[]", "fetch_pvp_stats_failed {\"account_id\":77,\"error\":\"no payload\""},
        {R"({"data":{"77":null}})", "fetch_pvp_stats_empty"},
        {R"({"data":{"77":{"statistics":{}}}})", "fetch_pvp_stats_no_pvp"},
    };
    for (const auto& [body, event] : failures) {
        fake_service.on("GET", "/wows/account/info/", CannedResponse{200, body});
        EXPECT_EQ(fetch_wg_own_pvp_stats(77, "eu", "t", "app"), json::object()) << body;
        EXPECT_NE(auth_log_text().find(event), std::string::npos) << body;
    }
}

TEST_F(WgApiTest, ConnectionReport) {
    settings.env().set("TIDEBELL_WG_PROXY_URL", fake_service.base_url() + "/RELAYSECRET");
    // The stats probe uses the proxy address with the region appended, while the login probe below
    // goes straight to the host without the proxy path.
    fake_service.on("GET", "/RELAYSECRET/na/wows/encyclopedia/info/",
                    CannedResponse{200, R"({"status":"ok"})"});
    fake_service.on("GET", "/wot/auth/login/", CannedResponse{200, R"({"status":"error"})"});
    std::string report = wg_connectivity_diagnostics("US");
    EXPECT_EQ(report.substr(0, report.find("System proxy")),
              "Region: na\nWG app-id: built-in default (32 chars)\n");
    // A login answer with status "error" still proves the host can be reached, so the closing line
    // counts both endpoints as reachable. The proxy path appears only as an ellipsis.
    EXPECT_NE(report.find("\n\nStats API  (" + fake_service.base_url() +
                          "/\u2026/na):\n  OK \u2014 reachable, app-id accepted\nLogin API  (" +
                          fake_service.base_url() +
                          "):\n  reachable but WG status=error (WG returned an error)\n\n"
                          "\u2192 All Wargaming endpoints reachable."),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("RELAYSECRET"), std::string::npos);
    const auto login = fake_service.requests().back();
    // Compares the query up to expires_at, which pins the parameter order and the escaping of the
    // callback address.
    EXPECT_EQ(login.query.substr(0, login.query.find("&expires_at=")),
              "application_id=3a9f0c52e7b14d68a0c3f5e29b71d846&redirect_uri=http%3A%2F%2F127.0.0.1"
              "%3A47821%2Fwg%2Fcallback&nofollow=1");

    // A closed port: both probes fail and the advice is the long one.
    const std::string closed = "http://127.0.0.1:1";
    settings.env().set("TIDEBELL_WG_PROXY_URL", closed + "/RELAYSECRET");
    // The proxy setting covers only the stats probe, so the direct hosts must point at the closed
    // port too for the login probe to fail.
    ScopedWgHosts unreachable({{closed, closed, closed}});
    report = wg_connectivity_diagnostics("eu");
    EXPECT_NE(report.find(":\n  FAILED \u2014 "), std::string::npos) << report;
    EXPECT_NE(report.find("\u2192 A FAILED line means your machine can't reach Wargaming "
                          "directly."),
              std::string::npos);
}

}  // namespace
}  // namespace tidebell
