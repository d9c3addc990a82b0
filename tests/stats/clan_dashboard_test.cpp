/*
 * Checks how clan standings and clan dashboards are fetched, combined and cached, with a fake
 * server standing in for the stats service, the proxy and the clans sites. A dashboard call
 * normalises its region and looks in a 300 s cache before asking the service, and the standing
 * from clans by tags then replaces part of the division list. Samples and placeholders are cached
 * like real dashboards, but answers with an error are not. The lookup by tags reports no error to
 * its caller: an unhealthy or refusing service gives placeholder entries.
 */
#include "stats/clan_dashboard.hpp"

#include <gtest/gtest.h>

#include "net/circuit_breaker.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::ManualClock;

struct ClanOperations : FakeStatsTest {
    ManualClock clock;
    BrinedexProvider provider{fake.base_url(), "key", 8, 600, 24, "eu", clock.as_function()};

    ClanOperations() {
        // This body runs after the provider member is constructed, so the proxy setting reaches
        // only code that reads the variable from here on.
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        provider.set_clans_sites(
            {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
        brinedex_breaker().record_success();
    }
    ~ClanOperations() override { brinedex_breaker().record_success(); }

    ServiceEndpoint endpoint(std::string region = "eu") const {
        return make_service_endpoint(fake.base_url(), "key", region, 8);
    }
};

TEST_F(ClanOperations, ClansByTagsRequestAndPlaceholders) {
    // Blank tags are dropped first, and with none left the result is an empty map and no request.
    EXPECT_TRUE(fetch_clans_by_tags(endpoint(), false, {" ", ""}, "eu").empty());
    EXPECT_EQ(fake.http().requests().size(), 0u);

    // Tags are trimmed but neither upper-cased nor stripped of repeats, hence "iron,iron" in the
    // query. The map then holds one entry under the tag as it was asked for. A blank region falls
    // back to the endpoint's "na".
    const auto entries = fetch_clans_by_tags(endpoint("na"), false, {" iron ", "", "iron"}, "");
    const auto requests = fake.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("tags"), "iron,iron");
    EXPECT_EQ(requests[0].param("region"), "na");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer key");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at("iron").last_season_league, "Typhoon");
    EXPECT_EQ(entries.at("iron").ratings_winrate, 54.2);

    fetch_clans_by_tags(endpoint(), false, {"IRON"}, " EU ");
    EXPECT_EQ(fake.http().requests().back().param("region"), "eu");

    fake.http().clear_requests();
    // The flag marks the service as unhealthy: nothing is sent, and each tag gets a placeholder
    // without a league.
    const auto unhealthy = fetch_clans_by_tags(endpoint(), true, {"IRON", "REEF"}, "eu");
    EXPECT_EQ(fake.http().requests().size(), 0u);
    EXPECT_EQ(unhealthy.size(), 2u);
    EXPECT_EQ(unhealthy.at("IRON").last_season_league, "");

    fake.http().on("GET", "/api/monitor/clans", CannedResponse{200, R"({"error":"down"})"});
    // A 200 answer with a truthy error also gives a placeholder, which carries the tag but no win
    // rate.
    const auto refused = fetch_clans_by_tags(endpoint(), false, {"IRON"}, "eu");
    EXPECT_EQ(refused.at("IRON").tag, "IRON");
    EXPECT_FALSE(refused.at("IRON").ratings_winrate);
}

TEST_F(ClanOperations, EachProviderChecksHealthItsOwnWay) {
    ClanLookupProvider lookup(endpoint());
    lookup.clans_by_tags({" "}, "eu");
    lookup.clans_by_tags({"IRON"}, "eu");
    // This provider checks health on each call, even when only blank tags were passed. Two calls
    // therefore make two health checks but a single clans request.
    EXPECT_EQ(count("GET", "/api/monitor/health"), 2u);
    EXPECT_EQ(count("GET", "/api/monitor/clans"), 1u);

    // Without a key the service provider answers placeholders and sends nothing.
    BrinedexProvider keyless(fake.base_url(), "", 8, 600, 24, "eu");
    fake.http().clear_requests();
    const auto entries = keyless.clans_by_tags({"IRON"}, "eu");
    EXPECT_EQ(fake.http().requests().size(), 0u);
    EXPECT_EQ(entries.at("IRON").last_season_league, "");
}

TEST_F(ClanOperations, DashboardOfIronWithBothTeams) {
    // A blank tag is refused before anything is sent, with the region already normalised in the
    // answer.
    const auto blank = provider.clan_dashboard("  ", " EU ");
    EXPECT_EQ(blank->error, "Clan tag required");
    EXPECT_EQ(blank->region, "eu");
    EXPECT_EQ(fake.http().requests().size(), 0u);

    const ClanStats iron = *provider.clan_dashboard("IRON", " EU ");
    EXPECT_EQ(count("GET", "/api/monitor/clans/IRON/dashboard"), 1u);
    // One dashboard call sends several requests, so the right one is picked by path and not by
    // position.
    for (const auto& request : fake.http().requests()) {
        if (request.path == "/api/monitor/clans/IRON/dashboard") {
            EXPECT_EQ(request.param("region"), "eu");
        }
    }
    EXPECT_FALSE(iron.mock);
    EXPECT_EQ(iron.name, "Iron Tide");
    EXPECT_EQ(iron.activity.members_total, 45);
    ASSERT_EQ(iron.divisions.size(), 2u);
    EXPECT_EQ(iron.divisions[0].name, "Alpha");
    EXPECT_EQ(iron.divisions[1].name, "Bravo");
    EXPECT_TRUE(iron.divisions_real);
    // The standing from clans by tags replaces the dashboard's own Alpha row.
    EXPECT_EQ(iron.divisions[0].league, "Typhoon");
    EXPECT_EQ(iron.divisions[1].battles, 33);

    // With the record emptied, a count of zero shows that a cached dashboard also skips the health
    // check and the clans-by-tags request.
    fake.http().clear_requests();
    provider.clan_dashboard("IRON", "eu");
    EXPECT_EQ(fake.http().requests().size(), 0u);  // from the 300 s cache
}

TEST_F(ClanOperations, NotFoundGivesTheCachedSampleAndBlanksAreEncoded) {
    // The sample given for an unknown clan carries the requested tag and is marked as mock.
    const ClanStats sample = *provider.clan_dashboard("A B", "eu");
    EXPECT_EQ(count("GET", "/api/monitor/clans/A B/dashboard"), 1u);  // sent as "%20"
    EXPECT_TRUE(sample.mock);
    EXPECT_EQ(sample.tag, "A B");
    EXPECT_TRUE(provider.dashboard_cache().get("clan_dashboard:A B:eu"));

    clock.advance(299s);
    provider.clan_dashboard("A B", "eu");
    EXPECT_EQ(count("GET", "/api/monitor/clans/A B/dashboard"), 1u);
    // The age is now exactly 300 s, and the entry has already expired: the lifetime excludes its
    // end point.
    clock.advance(1s);
    provider.clan_dashboard("A B", "eu");
    EXPECT_EQ(count("GET", "/api/monitor/clans/A B/dashboard"), 2u);
}

TEST_F(ClanOperations, WithoutAKeyThePlaceholderIsCached) {
    ManualClock keyless_clock;
    BrinedexProvider keyless(fake.base_url(), "", 8, 600, 24, "eu", keyless_clock.as_function());
    const ClanStats first = *keyless.clan_dashboard("IRON", "");
    EXPECT_TRUE(first.mock);
    EXPECT_EQ(count("GET", "/api/monitor/clans/IRON/dashboard"), 0u);
    // The empty region became "eu" before the key was built, and the placeholder is stored under
    // it.
    EXPECT_TRUE(keyless.dashboard_cache().get("clan_dashboard:IRON:eu"));
    keyless_clock.advance(300s);
    // Reads the cache directly, because another dashboard call would fill it again.
    EXPECT_FALSE(keyless.dashboard_cache().get("clan_dashboard:IRON:eu"));
}

TEST_F(ClanOperations, FailuresAreNeverCached) {
    fake.http().on("GET", "/api/monitor/clans/*",
                   CannedResponse{200, R"({"error":"maintenance","tag":"IRON"})"});
    // The service's error is reported as it is, with mock left false, so a failure is not passed
    // off as a sample.
    const ClanStats refused = *provider.clan_dashboard("IRON", "eu");
    EXPECT_EQ(refused.error, "maintenance");
    EXPECT_FALSE(refused.mock);
    fake.http().on("GET", "/api/monitor/clans/*", CannedResponse{200, R"({"error":1})"});
    // The new answer shows up although the clock has not moved, so the first refusal was not kept.
    // The numeric error 1 is turned into the text "1".
    EXPECT_EQ(provider.clan_dashboard("IRON", "eu")->error, "1");
    EXPECT_FALSE(provider.dashboard_cache().get("clan_dashboard:IRON:eu"));

    // A service nobody listens on: the connection error, asked again on the next call.
    BrinedexProvider closed("http://127.0.0.1:9", "key", 8, 600, 24, "eu");
    const ClanStats down = *closed.clan_dashboard("IRON", "eu");
    EXPECT_FALSE(down.error.empty());
    EXPECT_FALSE(down.mock);
    EXPECT_FALSE(closed.dashboard_cache().get("clan_dashboard:IRON:eu"));
}

}  // namespace
}  // namespace tidebell
