/*
 * Checks how account ids are turned into regions, paths and outcomes, and how the provider
 * combines them. Region texts are reduced to eu, na or asia before they enter a path; an id inside
 * a known range decides its own region, and other ids need a look-up request first. The fixture
 * tests watch the paths that reach the fake server. The later tests prime a provider through its
 * remember methods, so resolving queries and filling in identities needs no server.
 */
#include "stats/stats_lookups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "support/fake_stats_fixture.hpp"
#include "support/joining_starter.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::CountingStarter;
using testing::FakeStatsTest;
using testing::RecordedRequest;
using Kind = AccountLookupOutcome::Kind;

TEST(PathRegion, OnlyTheThreeRegionsEverBecomeAPathSegment) {
    struct Case {
        const char* text;
        const char* fallback;
        const char* region;
    };
    // Texts are trimmed and compared without regard to case, and "us", "sea" and "sg" are accepted
    // as other names. The whole text has to match: "eu/../x" starts with a region but still gives
    // the fallback, asia.
    const std::vector<Case> cases = {
        {" ASIA ", "eu", "asia"}, {"us", "eu", "na"},       {"SEA", "eu", "asia"},
        {"sg", "na", "asia"},     {"", "na", "na"},         {"  ", "eu", "eu"},
        {"ru", "na", "na"},       {"../admin", "eu", "eu"}, {"eu/../x", "asia", "asia"},
        {"", "x?y", "eu"},  // a fallback that is no region is held to eu as well
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_region(c.text, c.fallback), c.region) << c.text;
    // One worker per account, held between 1 and 4.
    EXPECT_EQ(account_lookup_worker_count(0), 1u);
    EXPECT_EQ(account_lookup_worker_count(3), 3u);
    EXPECT_EQ(account_lookup_worker_count(10), 4u);
}

struct AccountLookups : FakeStatsTest {
    // Initialised after the base class, so fake is already running when its address is read. The
    // region "eu" is what the tests below see when nothing better is known.
    ServiceEndpoint endpoint{fake.base_url(), "key", "eu", 8};

    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const RecordedRequest& request : fake.http().requests())
            out.push_back(request.path);
        return out;
    }
};

TEST_F(AccountLookups, RegionByRangeElseByTheLookUpHeldToTheThreeRegions) {
    // The endpoint says eu, so the na and asia paths can only come from the id itself. The single
    // path in the list shows that no look-up was made.
    for (auto [id, path] : std::vector<std::pair<std::int64_t, std::string>>{
             {600000000, "/wg/player/eu/600000000"},
             {1500000000, "/wg/player/na/1500000000"},
             {2500000000, "/wg/player/asia/2500000000"}}) {
        fake.http().clear_requests();
        fetch_account_outcomes(endpoint, {id});
        EXPECT_EQ(paths(), std::vector<std::string>{path});
    }

    // Account 123 is outside every range: the look-up's region decides, when it is one.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {R"({"region":" ASIA "})", "asia"},
        {R"({"region":"sea"})", "asia"},
        {R"({"region":""})", "eu"},
        {R"({"region":5})", "eu"},
        {R"({"region":"../../admin"})", "eu"},
        {R"({})", "eu"},
        {R"([1])", "eu"},
    };
    // Each round replaces the look-up answer. " ASIA " leads to /wg/player/asia/123, while an
    // empty text, a number, a missing field or an array leaves the endpoint's eu.
    for (const auto& [answer, region] : answers) {
        fake.http().on("GET", "/wg/player/lookup/*", CannedResponse{200, answer});
        fake.http().clear_requests();
        fetch_account_outcomes(endpoint, {123});
        EXPECT_EQ(paths(), (std::vector<std::string>{"/wg/player/lookup/123",
                                                     "/wg/player/" + region + "/123"}))
            << answer;
    }
    // A failed look-up does not end the fetch: the account is still asked, in the endpoint's
    // region.
    fake.http().on("GET", "/wg/player/lookup/*", CannedResponse{500, ""});
    fake.http().clear_requests();
    fetch_account_outcomes(endpoint, {123});
    EXPECT_EQ(paths().back(), "/wg/player/eu/123");
    // Both requests carry the key: they go to the statistics service.
    for (const RecordedRequest& request : fake.http().requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer key");
}

TEST_F(AccountLookups, EveryIdGivesOneOutcomeAnswerNoDataOrError) {
    fake.http().on("GET", "/wg/player/eu/*", [](const RecordedRequest& request) {
        const std::string id = request.path.substr(std::string("/wg/player/eu/").size());
        // An empty array means that the service has no data, which is an outcome of its own. A
        // bare number is a failure, and an error body lends its text to the outcome.
        if (id == "600000001") return CannedResponse{200, "[]"};
        if (id == "600000002") return CannedResponse{200, "42"};
        if (id == "600000003") return CannedResponse{404, R"({"error":"Player not found"})"};
        return CannedResponse{200, R"({"account_id":)" + id + "}"};
    });
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 0; i < 10; ++i)
        ids.push_back(600000000 + i);
    std::vector<AccountLookupOutcome> outcomes = fetch_account_outcomes(endpoint, ids);
    ASSERT_EQ(outcomes.size(), 10u);
    // Keyed by id so that the checks do not depend on the order in which the workers finish.
    // emplace drops a repeated id, so a size of 10 also proves that each id has its own outcome.
    std::map<std::int64_t, AccountLookupOutcome> by_id;
    for (auto& outcome : outcomes)
        by_id.emplace(outcome.account_id, outcome);
    ASSERT_EQ(by_id.size(), 10u);
    EXPECT_EQ(by_id[600000001].kind, Kind::NoData);
    EXPECT_EQ(by_id[600000002].kind, Kind::Failed);
    EXPECT_EQ(by_id[600000002].error, "Unexpected response");
    EXPECT_EQ(by_id[600000003].kind, Kind::Failed);
    EXPECT_EQ(by_id[600000003].error, "Player not found");
    EXPECT_EQ(by_id[600000009].kind, Kind::Answer);
    EXPECT_EQ(by_id[600000009].answer, json({{"account_id", 600000009}}));
}

TEST_F(AccountLookups, FailedLookUpsReportTheFirstFailureOnce) {
    BrinedexProvider provider(fake.base_url(), "key", 8, 600, 24, "eu");
    fake.http().on("GET", "/wg/player/eu/*", CannedResponse{404, R"({"error":"gone"})"});
    const auto accounts = fetch_accounts_parallel(provider, {600000001, 600000002});
    // Failed accounts stay in the map with an empty value, so a caller can tell them from accounts
    // it never asked for.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_FALSE(accounts.at(600000001));
    EXPECT_EQ(provider.last_error(), "Stats fetch failed: gone");

    // An error that is already stored is kept, so the failure of the next fetch must not replace
    // it.
    provider.set_last_error("earlier");
    fetch_accounts_parallel(provider, {600000003});
    EXPECT_EQ(provider.last_error(), "earlier");
}

TEST_F(AccountLookups, ClanTagFromThePublisherDataElseTheClanLookUpInASafeRegion) {
    BrinedexProvider provider(fake.base_url(), "key", 8, 600, 24, "eu");
    // Ids below 1 give an empty tag before any request is made.
    EXPECT_EQ(provider.clan_tag_for_account(0, "eu"), "");
    EXPECT_EQ(provider.clan_tag_for_account(-5, "eu"), "");
    EXPECT_EQ(fake.http().requests().size(), 0u);

    fake.http().on("GET", "/wg/player/eu/600000001",
                   CannedResponse{200, R"({"account_id":600000001,"clan_tag":"ABC"})"});
    // The id lies in the eu range, so the account is asked there although the caller says na. The
    // tag found in that answer makes the clan request needless.
    EXPECT_EQ(provider.clan_tag_for_account(600000001, "na"), "ABC");
    EXPECT_EQ(count("GET", "/wg/player/na/600000001/clan"), 0u);

    // No tag in the publisher data: the clan look-up decides.
    fake.http().on("GET", "/wg/player/*", [](const RecordedRequest& request) {
        // One handler serves both requests: a path that ends in the five characters "/clan" gets a
        // tag, any other path an account without one.
        if (request.path.size() < 5 || request.path.substr(request.path.size() - 5) != "/clan")
            return CannedResponse{200, R"({"account_id":600000002})"};
        // "/wg/player/" is 11 characters long, so the tag repeats the first two letters of the
        // region in the path: asia gives "Tas".
        return CannedResponse{200, R"({"clanTag":"T)" + request.path.substr(11, 2) + R"("})"};
    });
    // Here the caller's region decides, even though the id is in the eu range: " NA " gives "Tna".
    // An empty or unknown region falls back to the provider's eu.
    for (auto [region, tag] : std::vector<std::pair<std::string, std::string>>{
             {" NA ", "Tna"}, {"", "Teu"}, {"../admin", "Teu"}, {"sg", "Tas"}}) {
        EXPECT_EQ(provider.clan_tag_for_account(600000002, region), tag) << region;
    }
    EXPECT_EQ(fetch_player_clan(600000002, "x/..", fake.base_url() + "/", 8), "Teu");
}

TEST(QueryResolution, FirstQueryOnTheCallerOrderKeptAndTheLaterCallerIdWins) {
    // The first query runs on the caller, so the count is one less than the queries, with a limit
    // of 8: 3 queries need 2 workers, 20 need 8.
    EXPECT_EQ(resolution_worker_count(1), 0u);
    EXPECT_EQ(resolution_worker_count(3), 2u);
    EXPECT_EQ(resolution_worker_count(20), 8u);

    // Bots and known ids resolve without requests.
    BrinedexProvider provider("http://127.0.0.1:9", "key", 8, 600, 24, "eu");
    // Both callers' ids lead to account 99, which sets up the clash that caller_ids has to settle.
    provider.remember_account_id(1, 99);
    provider.remember_account_id(2, 99);
    std::vector<PlayerQuery> queries = {{"a", 1, 10}, {"b", 2, 20}};
    for (std::int64_t id = 3; id <= 20; ++id)
        queries.push_back({":bot:", id, id * 10});

    CountingStarter counting;
    const ResolvedQueries resolved =
        resolve_entries_parallel(provider, queries, counting.starter());
    EXPECT_EQ(*counting.started, 8);
    ASSERT_EQ(resolved.queries.size(), 20u);
    EXPECT_EQ(resolved.queries[0].account_id, 99);
    EXPECT_EQ(resolved.queries[1].ship_id, 20);
    // Bots keep the id they came with. Query id 3 sits at index 2, which also shows that the order
    // survived the workers.
    for (std::int64_t id = 3; id <= 20; ++id)
        EXPECT_EQ(resolved.queries[static_cast<std::size_t>(id - 1)].account_id, id);
    // The map leads from the resolved account back to the caller's id. Callers 1 and 2 both claim
    // 99, and the later one stays.
    EXPECT_EQ(resolved.caller_ids.at(99), 2);

    CountingStarter single;
    resolve_entries_parallel(provider, {{"a", 1, 0}}, single.starter());
    EXPECT_EQ(*single.started, 0);
}

TEST(KnownIdentity, OwnTextsFirstThenWhatTheSearchLearnedAndTheRegionRule) {
    BrinedexProvider provider("http://127.0.0.1:9", "key", 8, 600, 24, "asia");
    provider.remember_nickname(7, "y");
    provider.remember_region(7, "na");
    PlayerStats record;
    record.brinedex_nickname = "x";
    // Only empty fields are filled: the nickname "x" stays although "y" was learned, while the
    // missing region becomes na.
    record = fill_known_identity(provider, 7, record);
    EXPECT_EQ(record.brinedex_nickname, "x");
    EXPECT_EQ(record.brinedex_region, "na");
    EXPECT_EQ(fill_known_identity(provider, 8, PlayerStats{}).brinedex_nickname, "");

    // Three steps in order: the learned region for 7, the id range for 1,500,000,000, and the
    // provider's own asia for 8, which has neither.
    EXPECT_EQ(region_for_account(provider, 7), "na");
    EXPECT_EQ(region_for_account(provider, 1'500'000'000), "na");
    EXPECT_EQ(region_for_account(provider, 8), "asia");
}

}  // namespace
}  // namespace tidebell
