/*
 * Tests the uploads that post battle data to the statistics service: the players' builds, the
 * matchup log and the match samples, plus the self-test of the builds endpoint. Each test points
 * the service address at a fake HTTP server, calls an upload and reads the recorded requests back
 * to check path, headers and body. A builds upload yields an outcome, or none when no player
 * qualifies; the two log uploads are judged only by the requests they make and by the crash log
 * staying empty.
 */
#include "commands/build_upload.hpp"

#include <gtest/gtest.h>

#include "analysis/match_samples.hpp"
#include "battlelog/cb_capture.hpp"
#include "battlelog/match_log.hpp"
#include "fake_services/fake_http_service.hpp"
#include "support/battle_log_fixtures.hpp"
#include "support/loopback.hpp"
#include "support/roster_builder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::RowBuilder;

struct BuildUploadTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;

    // Each upload route accepts by default with an empty 204; a test that needs a failure
    // registers the same route again, which replaces this answer.
    BuildUploadTest() {
        settings.env().set("BRINEDEX_API_URL", service.base_url());
        for (const char* path :
             {"/api/monitor/builds", "/api/monitor/cb-matchups", "/api/monitor/match-samples"})
            service.on("POST", path, CannedResponse{204, "", "text/plain"});
    }
    std::vector<testing::RecordedRequest> posts(const std::string& path) const {
        std::vector<testing::RecordedRequest> found;
        for (const auto& request : service.requests())
            if (request.method == "POST" && request.path == path) found.push_back(request);
        return found;
    }
};

// In these tests relation 0 is the own player, 1 goes with the first list and 2 with the second.
PlayerRow human(const std::string& name, std::int64_t id, std::int64_t relation,
                std::int64_t ship) {
    PlayerRow row = RowBuilder(name, id);
    row.relation = relation;
    row.ship_id = ship;
    row.ship_name = "Ship " + std::to_string(ship);
    return row;
}

TEST_F(BuildUploadTest, SendsTheSelectedPlayersAsOneCompactBody) {
    PlayerRow self = human("Me", 600'000'000, 0, 11);
    self.clan_tag = "TAG";
    // The row's own region is trimmed and wins over the id: Foe's id, only three higher, goes out
    // as "eu", while this row goes out as "na".
    self.brinedex_region = " na ";
    // Four of the seven rows must be left out: this bot, the test ship, the blank name and the
    // negative id.
    PlayerRow bot = RowBuilder(":bot:", 0).bot();
    PlayerRow test_ship = human("Tester", 600'000'001, 1, 12);
    test_ship.ship_is_test = true;
    PlayerRow blank = human("  ", 600'000'002, 1, 13);
    PlayerRow no_id = human("NoId", -5, 2, 14);
    // A small positive id still counts as a player; with no region to be had from it, the row goes
    // out as "eu".
    PlayerRow low_id = human("Low", 100, 2, 15);  // no region from the id
    PlayerRow enemy = human("Foe", 600'000'003, 2, 16);
    // A region of spaces counts as unset, so this row goes out as "eu" and not as an empty region.
    enemy.brinedex_region = "   ";

    const auto outcome =
        upload_battle_builds("battle-1", "Random Battle", "Two Brothers",
                             {self, bot, test_ship, blank}, {no_id, low_id, enemy});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok);
    const auto sent = posts("/api/monitor/builds");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // Compared as text rather than parsed, so sorted keys and the lack of spaces are checked too.
    // Both lists keep the same three players in call order; only the meta entries add clan tag,
    // region and ship name.
    EXPECT_EQ(
        sent[0].body,
        R"({"builds":[{"accountId":600000000,"name":"Me","relation":0,"shipId":11},)"
        R"({"accountId":100,"name":"Low","relation":2,"shipId":15},)"
        R"({"accountId":600000003,"name":"Foe","relation":2,"shipId":16}],)"
        R"("meta":{"map":"Two Brothers","mode":"Random Battle","players":[)"
        R"({"accountId":600000000,"clanTag":"TAG","name":"Me","region":"na","relation":0,"shipId":11,"shipName":"Ship 11"},)"
        R"({"accountId":100,"clanTag":"","name":"Low","region":"eu","relation":2,"shipId":15,"shipName":"Ship 15"},)"
        R"({"accountId":600000003,"clanTag":"","name":"Foe","region":"eu","relation":2,"shipId":16,"shipName":"Ship 16"}]},)"
        R"("sourceKey":"battle-1"})");
}

TEST_F(BuildUploadTest, NothingIsSentWithoutAPlayerAndFailuresCarryTheStatus) {
    PlayerRow bot = RowBuilder(":bot:", 0).bot();
    // No outcome at all means there was nothing to send, which differs from an outcome whose ok is
    // false, as in the refused upload below.
    EXPECT_FALSE(upload_battle_builds("k", "m", "map", {bot}, {bot}).has_value());
    EXPECT_TRUE(service.requests().empty());

    service.on("POST", "/api/monitor/builds", CannedResponse{401, "{}"});
    const auto refused = upload_battle_builds("k", "m", "map", {human("A", 7, 1, 1)}, {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->message, "HTTP 401");
}

TEST_F(BuildUploadTest, MatchupsSendTheLastHundredWithTheRegion) {
    upload_cb_matchups("eu");
    EXPECT_TRUE(service.requests().empty()) << "no matchup log, no request";

    std::vector<json> lines;
    // The log holds cb0 to cb149; the last hundred begin at 150 - 100 = 50, so the body must run
    // from lines[50] to lines[149], oldest first.
    for (int i = 0; i < 150; ++i)
        lines.push_back({{"sourceKey", "cb" + std::to_string(i)}});
    testing::write_lines(cb_matchups_path(), lines);
    // The key setting must reach the service as a bearer token.
    settings.env().set("BRINEDEX_API_KEY", "k");
    upload_cb_matchups(" EU ");
    const auto sent = posts("/api/monitor/cb-matchups");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer k");
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(body["region"], "eu");
    ASSERT_EQ(body["matchups"].size(), 100u);
    EXPECT_EQ(body["matchups"].front(), lines[50]);
    EXPECT_EQ(body["matchups"].back(), lines[149]);
}

TEST_F(BuildUploadTest, SamplesAreSentAsTheLogBuildsThem) {
    upload_match_samples();
    EXPECT_TRUE(service.requests().empty()) << "no match log, no request";

    testing::write_lines(match_log_path(),
                         {testing::log_line("b1", {1000, 1100, 1200, 1300}, {900}, true),
                          testing::log_line("b2", {800, 900, 1000, 1100}, {900}, false)});
    upload_match_samples();
    const auto sent = posts("/api/monitor/match-samples");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // The expected text is built from the same log, so this shows that the samples are sent
    // unchanged, not that their contents are right.
    EXPECT_EQ(sent[0].body, build_match_samples()->dump());
}

TEST_F(BuildUploadTest, FailedLogUploadsLeaveNoTrace) {
    testing::write_lines(cb_matchups_path(), {json{{"sourceKey", "cb1"}}});
    service.on("POST", "/api/monitor/cb-matchups", CannedResponse{500, "boom"});
    upload_cb_matchups("eu");
    // One post after a 500 shows that the upload is not tried again.
    EXPECT_EQ(posts("/api/monitor/cb-matchups").size(), 1u);
    // Now the request fails without any HTTP status; like the 500, it must add nothing to the
    // crash log.
    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    upload_cb_matchups("eu");
    EXPECT_EQ(crash_log(), "");
}

TEST_F(BuildUploadTest, SelfTestAdvice) {
    struct Case {
        int status;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases = {
        {204, true, "Endpoint reachable \u2014 HTTP 204. Battle uploads will be accepted."},
        {401, false,
         "HTTP 401 Unauthorized \u2014 the route is still behind your auth middleware. Exempt "
         "POST /api/monitor/builds (your /wg/* routes are already public)."},
        {422, false,
         "HTTP 422 \u2014 auth passed (not 401) but the request was rejected; likely a builds[] "
         "schema mismatch on the server side."},
    };
    // Each round replaces the answer on the same route, so one server serves all three statuses.
    for (const Case& c : cases) {
        // A 204 answer has no body (one would be read as the start of the next answer).
        service.on("POST", "/api/monitor/builds",
                   CannedResponse{c.status, c.status == 204 ? "" : "{}"});
        const ServiceOutcome outcome = check_builds_endpoint();
        EXPECT_EQ(outcome.ok, c.ok) << c.status;
        EXPECT_EQ(outcome.message, c.message);
    }
    // Checked once, on the last case's request: the self-test sends an empty builds list under a
    // fixed source key, so no player data goes out.
    EXPECT_EQ(service.requests().back().body,
              R"({"builds":[],"meta":{"players":[]},"sourceKey":"agent-selftest"})");

    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    const ServiceOutcome refused = check_builds_endpoint();
    EXPECT_FALSE(refused.ok);
    // Finding the text at position 0 is a starts-with test; the rest of the message is left open
    // and only printed on failure.
    EXPECT_EQ(refused.message.rfind("Request failed", 0), 0u) << refused.message;
}

}  // namespace
}  // namespace tidebell
