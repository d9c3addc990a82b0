/*
 * Finds clans over HTTP and gathers their Alpha and Bravo rows from several sources in turn. A tag
 * goes through the clan search to an id, and the id opens the relay record or the claninfo answer;
 * the provider is asked before either of them. The fake service's request log and provider_calls
 * show which sources were tried. A test clears the log between steps whose requests it counts
 * separately.
 */
#include "clan/clan_lookups.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "clan/clan_team_rows.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::RecordedRequest;
namespace world = testing::fake_world;

// A middle dot with a blank on each side, as it stands between the league and the number in a
// label.
const std::string kDot = " \u00B7 ";

struct ClanLookups : FakeStatsTest {
    // The clan search takes no address as an argument, so the proxy setting must name the fake
    // service before a lookup runs.
    ClanLookups() { settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url()); }

    // All three regions share one fake site here, so the choice of site has no effect;
    // ClansSiteByRegion uses addresses that differ.
    ClansSites sites() const {
        return {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()};
    }
    // The clans-by-tags operation, counting its calls and answering `entries` (placeholders
    // when empty, as the provider does).
    ClansByTags counting_provider(std::map<std::string, ClanEntry> entries = {}) {
        // The entries are copied into the operation but the fixture is captured by pointer, so the
        // operation must not outlive the fixture.
        return [this, entries](const std::vector<std::string>& tags, const std::string&) {
            ++provider_calls;
            if (!entries.empty()) return entries;
            std::map<std::string, ClanEntry> placeholders;
            for (const auto& tag : tags)
                placeholders[tag].tag = tag;
            return placeholders;
        };
    }
    // The sources stand in the order they are tried: provider, relay record, claninfo. An empty
    // provider is allowed and means that there is none.
    ClanTeamSources web_sources(ClansByTags provider) {
        return {std::move(provider), relay_team_fetcher(fake.base_url()),
                claninfo_team_fetcher(sites())};
    }
    std::size_t web_requests() const { return fake.http().requests().size(); }

    // Not reset within a test, so an expected value is the total since the test began. Being
    // atomic, the count stays right if the operation is called from another thread.
    std::atomic<int> provider_calls{0};
};

// A later call replaces the earlier answer, which lets one test step through several search
// results.
void answer_search(testing::FakeStatsService& fake, json data) {
    fake.http().on("GET", "/wgapi/eu/wows/clans/list/",
                   CannedResponse{200, json{{"status", "ok"}, {"data", std::move(data)}}.dump()});
}

TEST_F(ClanLookups, ClanSearchPicksTheHitWithTheTag) {
    // A blank tag is answered with an empty object and without a request.
    EXPECT_EQ(fetch_wg_clans_list("  ", "eu", "", 8), json::object());
    EXPECT_EQ(web_requests(), 0u);

    const json iron = fetch_wg_clans_list("iron", "eu", "", 8);
    EXPECT_EQ(iron, json::parse(R"({"clan_id":500067890,"tag":"IRON","name":"Iron Tide",
        "members_count":47,"created_at":1500000000,"source":"wg_clans_list"})"));

    // An exact tag wins over an earlier hit: IRON's id 2 is chosen although IRONY comes first.
    answer_search(fake, json::parse(R"([{"tag":"IRONY","clan_id":1},{"tag":"IRON","clan_id":2}])"));
    EXPECT_EQ(fetch_wg_clans_list("iron", "eu", "", 8)["clan_id"], 2);
    // With no exact hit the first one is returned, here IRONY for IRON. A caller that needs this
    // very clan must therefore compare the tag itself.
    answer_search(fake,
                  json::parse(R"([{"tag":"IRONY","clan_id":1},{"tag":"IRONS","clan_id":3}])"));
    EXPECT_EQ(fetch_wg_clans_list("IRON", "eu", "", 8)["clan_id"], 1);
    // The fallback looks at the first hit only. The 5 is not an object, and IRONS behind it is not
    // tried.
    answer_search(fake, json::parse(R"([5,{"tag":"IRONS","clan_id":3}])"));
    EXPECT_EQ(fetch_wg_clans_list("IRON", "eu", "", 8), json::object());
    // A hit without a tag takes the trimmed tag that was searched for, and the text "47" is read
    // as a number.
    answer_search(fake, json::parse(R"([{"clan_id":9,"members_count":"47"}])"));
    const json untagged = fetch_wg_clans_list(" IRON ", "eu", "", 8);
    EXPECT_EQ(untagged["tag"], "IRON");
    EXPECT_EQ(untagged["members_count"], 47);

    // Drops the searches made so far, so that requests[0] is the one sent next.
    fake.http().clear_requests();
    fetch_wg_clans_list("A B,C", "eu", "app", 8);
    const auto requests = fake.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    // The tag is form-encoded, a blank as + and a comma as %2C, so it stays a single search value.
    EXPECT_NE(requests[0].query.find("search=A+B%2CC"), std::string::npos) << requests[0].query;
    EXPECT_NE(requests[0].query.find("fields=clan_id%2Ctag%2Cname%2Cmembers_count%2Ccreated_at"),
              std::string::npos);
    EXPECT_EQ(requests[0].header("User-Agent"), "TidebellMonitor/1.8.26");
}

TEST_F(ClanLookups, AnotherClansSearchHitNeverStandsInForTheTag) {
    // The search knows only IRONY: its id must not fetch IRONY's record as IRON's.
    answer_search(fake, json::parse(R"([{"tag":"IRONY","clan_id":500067890}])"));
    EXPECT_EQ(fetch_wg_clan_record("IRON", "eu", fake.base_url(), 8), json::object());
    EXPECT_EQ(count("GET", "/wg/clan/eu/500067890"), 0u);

    // Without a provider the relay and claninfo are left, and both must refuse IRONY's id. What
    // remains is the pair of rows without data.
    const auto [rows, real] = resolve_clan_battle_teams({}, "IRON", "eu", web_sources({}), true);
    EXPECT_FALSE(real);
    EXPECT_FALSE(division_has_data(rows[0]) || division_has_data(rows[1]));
    EXPECT_EQ(count("GET", "/clans/api/clanbase/500067890/claninfo/"), 0u);
    // The comparison ignores case and outer blanks, so iron matches and its id is handed out.
    EXPECT_EQ(matching_clan_id(json::parse(R"({"tag":"iron","clan_id":4})"), " IRON "), 4);
}

TEST_F(ClanLookups, RelayRecordPathAndRegion) {
    // The region is trimmed and lower-cased and the extra slashes are removed; otherwise the path
    // counted below would not match.
    const json record = fetch_wg_clan_record("IRON", " EU ", fake.base_url() + "//", 8);
    EXPECT_EQ(record["tag"], "IRON");
    EXPECT_EQ(count("GET", "/wg/clan/eu/500067890"), 1u);
    // A region from an answer stays one path segment.
    fetch_wg_clan_record("IRON", "a?b", fake.base_url(), 8);
    // Sent bare, the question mark would end the path at a and turn the rest into a query.
    EXPECT_EQ(count("GET", "/wg/clan/a?b/500067890"), 1u);
    fake.http().clear_requests();
    EXPECT_EQ(fetch_wg_clan_record(" ", "eu", fake.base_url(), 8), json::object());
    EXPECT_EQ(web_requests(), 0u);
}

TEST_F(ClanLookups, ClansSiteByRegion) {
    // The sites stand in the order eu, na, asia. "NA " reaches the second after trimming and
    // lower-casing, while us and the empty region both go to the first, which explains its two
    // requests.
    const ClansSites by_region = {fake.base_url() + "/eu-site", fake.clans_site_url(),
                                  fake.base_url() + "/asia-site"};
    EXPECT_FALSE(clans_service_base(world::kIronClanId, "NA ", 8, by_region).empty());
    EXPECT_TRUE(clans_service_base(world::kIronClanId, "us", 8, by_region).empty());
    EXPECT_TRUE(clans_service_base(world::kIronClanId, "", 8, by_region).empty());
    EXPECT_EQ(count("GET", "/eu-site/api/clanbase/500067890/claninfo/"), 2u);
    fake.http().clear_requests();
    // An id of 0 is refused before a request is made.
    EXPECT_TRUE(clans_service_base(0, "na", 8, by_region).empty());
    EXPECT_EQ(web_requests(), 0u);
}

TEST_F(ClanLookups, SourcesInOrderUpToFiveRequests) {
    // TBELL: the provider knows nothing, the relay record has no season, the ladder no team:
    // the provider call, two clan searches, the relay and the claninfo request.
    auto [rows, real] =
        resolve_clan_battle_teams({}, "TBELL", "eu", web_sources(counting_provider()), true);
    EXPECT_EQ(provider_calls, 1);
    // The relay and claninfo steps each search for the id, so two searches and two fetches make
    // four web requests.
    EXPECT_EQ(web_requests(), 4u);
    EXPECT_EQ(count("GET", "/wg/clan/eu/500012345"), 1u);
    EXPECT_EQ(count("GET", "/clans/api/clanbase/500012345/claninfo/"), 1u);
    EXPECT_FALSE(real);
    ASSERT_EQ(rows.size(), 2u);

    // A provider hit skips every web source.
    fake.http().clear_requests();
    std::map<std::string, ClanEntry> typhoon;
    // A last-season league without a win rate is enough to count as data. The entry is found under
    // IRON although the tag was asked for as iron.
    typhoon["IRON"] = ClanEntry{std::nullopt, "IRON", "Typhoon"};
    std::tie(rows, real) =
        resolve_clan_battle_teams({}, "iron", "eu", web_sources(counting_provider(typhoon)), true);
    EXPECT_EQ(web_requests(), 0u);
    EXPECT_TRUE(real);
    EXPECT_EQ(rows[0].league, "Typhoon");
    EXPECT_EQ(rows[1].name, "Bravo");

    // No provider: the relay's season gives both teams.
    fake.http().clear_requests();
    std::tie(rows, real) = resolve_clan_battle_teams({}, "IRON", "", web_sources({}), true);
    // One search for the id and one relay record. Both teams are filled by then, so claninfo is
    // not asked.
    EXPECT_EQ(web_requests(), 2u);
    EXPECT_TRUE(real);
    EXPECT_EQ(rows[0].battles, 61);
    EXPECT_EQ(rows[1].league, "Storm" + kDot + "12");

    // Relay off: the claninfo ladder.
    fake.http().clear_requests();
    std::tie(rows, real) = resolve_clan_battle_teams(
        {}, "IRON", "eu", {nullptr, nullptr, claninfo_team_fetcher(sites())}, false);
    EXPECT_TRUE(real);
    EXPECT_EQ(rows[0].league, "II" + kDot + "35");
    EXPECT_EQ(rows[0].cw_league, "Typhoon");
}

TEST_F(ClanLookups, BlankTagAndRowsAlreadyThere) {
    ClanStats blank;
    // Without a tag nothing can be looked up, and a row that is neither Alpha nor Bravo is
    // dropped. An empty pair takes its place.
    blank.divisions = {DivisionRow{"Gamma", 50.0, 3}};
    const ClanStats none = clan_activity_notes(blank, web_sources(counting_provider()));
    EXPECT_EQ(web_requests(), 0u);
    EXPECT_EQ(provider_calls, 0);
    EXPECT_FALSE(none.divisions_real);
    EXPECT_EQ(none.divisions.size(), 2u);
    EXPECT_EQ(none.divisions[0].battles, 0);

    // Alpha with 30 battles: provider and relay asked, no claninfo search, live unless sample.
    ClanStats alpha;
    alpha.tag = "ZZZZ";
    alpha.divisions = {DivisionRow{"Alpha", std::nullopt, 30}};
    const ClanStats live = clan_activity_notes(alpha, web_sources(counting_provider()));
    EXPECT_EQ(provider_calls, 1);
    EXPECT_EQ(web_requests(), 1u);  // the relay's clan search, which finds nothing
    EXPECT_TRUE(live.divisions_real);
    EXPECT_EQ(live.divisions[0].battles, 30);
    // The missing team is added as a row, so the result still holds a pair.
    EXPECT_EQ(live.divisions[1].name, "Bravo");
    alpha.mock = true;
    EXPECT_FALSE(clan_activity_notes(alpha, web_sources(counting_provider())).divisions_real);
}

TEST_F(ClanLookups, OwnClanAsksTheProviderThenTheService) {
    std::vector<std::string> asked;
    const ClanTagOfAccount provider = [&](std::int64_t, const std::string&) {
        asked.push_back("provider");
        // An answer of blanks counts as no clan and sends the lookup on to the service.
        return std::string("  ");
    };
    const ClanTagOfAccount service = [&](std::int64_t id, const std::string& region) {
        asked.push_back("service " + std::to_string(id) + " " + region);
        return std::string("NSTAR");
    };
    EXPECT_EQ(own_clan_tag_with_lookup({}, {}, "", "", "", 12345678, "na", provider, service),
              "NSTAR");
    EXPECT_EQ(asked, (std::vector<std::string>{"provider", "service 12345678 na"}));
    asked.clear();
    // An account of 0 is not looked up, and a setting decides before either lookup, so neither
    // operation runs.
    EXPECT_EQ(own_clan_tag_with_lookup({}, {}, "", "", "", 0, "na", provider, service), "");
    EXPECT_EQ(own_clan_tag_with_lookup({}, {}, "", "SET", "", 5, "na", provider, service), "SET");
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace tidebell
