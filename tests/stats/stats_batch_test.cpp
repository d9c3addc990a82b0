/*
 * Checks the batch that gathers statistics for a roster, from its pure rules up to whole runs
 * against the fake service. A batch takes the service path when the provider has a key and the
 * health check passes, and the publisher path otherwise; clan tags and account data then fill
 * gaps. Players the service has not indexed yet are preloaded: player_stats starts a ticket, and
 * monitor_players polls it until it is delivered or times out into a back-off. Tickets, back-offs,
 * cached records and the last error live in the provider, so consecutive calls within a test build
 * on each other. Time moves only through the manual clock.
 */
#include "stats/stats_batch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "net/circuit_breaker.hpp"
#include "stats/expected_values.hpp"
#include "stats/publisher_accounts.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell::stats_batch_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::ManualClock;
using testing::RecordedRequest;
namespace world = testing::fake_world;

constexpr std::int64_t kOsprey = 4290689008;  // crazy_wanna's and Samuel_Lau_SL's ship

// Builds a record with chosen gaps. The two flags stand for the groups the complement rules look
// at, account totals and ship figures; battles is separate because totals are merged only into a
// record that has battles.
PlayerStats with_values(std::optional<std::int64_t> battles, bool account_totals,
                        bool ship_figures) {
    PlayerStats record;
    record.battles = battles;
    if (account_totals) {
        record.account_pr = 1500;
        record.account_avg_damage = 40000;
        record.account_avg_frags = 0.8;
        record.account_wins = 50;
    }
    if (ship_figures) {
        record.ship_battles = 10;
        record.avg_damage = 50000;
        record.frags = 1.1;
        record.avg_xp = 1200;
    }
    return record;
}

// An empty list needs its own case, since counting commas and adding one would report one id for
// it.
std::size_t ids_in(const std::string& list) {
    return list.empty() ? 0
                        : static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
}

// --- Pure rules -------------------------------------------------------------------------------

TEST(StatsBatchRules, LastErrorSettledByWhatTheAnswerHolds) {
    // Three kinds of record decide the outcome: one with battles, one still loading, and one whose
    // loading timed out.
    PlayerStats found;
    found.battles = 5;
    PlayerStats pending;
    pending.not_indexed = pending.preload_pending = true;
    PlayerStats timed_out;
    timed_out.not_indexed = timed_out.preload_timeout = true;
    struct Case {
        PlayerStatsMap answer;
        const char* kept;
        const char* reason;
        const char* settled;
    };
    // A record with battles or a running preload clears the text. Otherwise the kept text wins
    // over the reason, and the general sentence is used when both are empty. A timed-out preload
    // counts as no data.
    const std::vector<Case> cases = {
        {{{1, {}}}, "", "", "Stats API returned no player data"},
        {{{1, {}}}, "HTTP 502", "", "HTTP 502"},  // the first failure of the call
        {{{1, {}}}, "", "no monitor key", "no monitor key"},
        {{{1, {}}}, "timed out", "no monitor key", "timed out"},
        {{{1, {}}, {2, found}}, "HTTP 502", "no monitor key", ""},
        {{{1, pending}}, "HTTP 502", "", ""},  // a preload still running
        {{{1, timed_out}}, "", "", "Stats API returned no player data"},
        {{}, "", "", "Stats API returned no player data"},  // an empty list
    };
    for (const auto& c : cases)
        EXPECT_EQ(settled_last_error(c.answer, c.kept, c.reason), c.settled) << c.kept;
}

TEST(StatsBatchRules, RequestShapesBackOffStepsAndTimeOuts) {
    // The ids and ships lists run in parallel, so 10 belongs to 3 and 20 to 4. The commas are
    // percent-encoded as %2C, and a negative id keeps its sign.
    const std::vector<PlayerQuery> batch = {{"", 10, 3}, {"", 20, 4}};
    EXPECT_EQ(players_request_query(batch, true), "ids=10%2C20&ships=3%2C4&dbOnly=1");
    EXPECT_EQ(players_request_query(batch, false), "ids=10%2C20&ships=3%2C4");
    EXPECT_EQ(players_request_query({{"", -5, 0}}, false), "ids=-5&ships=0");

    // The delay doubles from 600 s and is capped at 7200 s: three earlier attempts give 600 x 8 =
    // 4800 s, and four would give 9600 s, so the cap applies. The huge count checks that the
    // doubling does not overflow.
    const std::vector<std::pair<std::uint32_t, std::chrono::seconds>> steps = {
        {0, 600s},
        {1, 1200s},
        {2, 2400s},
        {3, 4800s},
        {4, 7200s},
        {5, 7200s},
        {4'000'000'000u, 7200s}};
    for (auto [attempts, delay] : steps)
        EXPECT_EQ(preload_backoff_delay(attempts), delay) << attempts;

    // A 1 s provider still gives the preload 2 s; 8 s stays within the short class.
    EXPECT_EQ(service_request_options(preload_request_profile({"", "", "eu", 1}), 1).timeout_secs,
              2.0);
    EXPECT_EQ(service_request_options(preload_request_profile({"", "", "eu", 8}), 8).timeout_secs,
              5.0);
    EXPECT_EQ(preload_request_profile({"", "", "eu", 1}).breaker, true);
    // Clan requests have a floor of 12 s: 8 s is raised to it, while 20 s is left alone.
    EXPECT_EQ(clan_request_options(8).timeout_secs, 12.0);
    EXPECT_EQ(clan_request_options(20).timeout_secs, 20.0);
    EXPECT_EQ(clan_request_options(8).breaker, &wargaming_stats_api_breaker());
}

// Covers the two halves of the complement: needs_account_complement picks the records worth a
// request, and complement_from_account decides what the fetched data may change.
TEST(StatsBatchRules, AccountComplementSelectionAndMerge) {
    PlayerStats hidden = with_values(5, false, false);
    hidden.hidden = true;
    PlayerStats loading;
    loading.not_indexed = loading.preload_pending = true;
    PlayerStats no_pvp = with_values(5, false, false);
    no_pvp.no_pvp_stats = true;
    struct Case {
        const char* what;
        std::optional<PlayerStats> record;
        std::int64_t ship_id;
        bool selected;
    };
    // With a ship, a missing record or missing ship figures are reason enough to ask. Missing
    // totals count only when the record has battles, with or without a ship. Hidden, loading and
    // no-random-battles records are left out.
    const std::vector<Case> cases = {
        {"no record, a ship", std::nullopt, 7, true},
        {"no record, ship 0", std::nullopt, 0, false},
        {"ship figures missing", with_values(5, true, false), 7, true},
        {"complete, totals missing", with_values(5, false, true), 7, true},
        {"complete, totals missing, no battles", with_values(std::nullopt, false, true), 7, false},
        {"everything complete", with_values(5, true, true), 7, false},
        {"ship 0, totals missing", with_values(5, false, false), 0, true},
        {"hidden", hidden, 7, false},
        {"loading", loading, 7, false},
        {"no random battles", no_pvp, 0, false},
    };
    // A null pointer stands for an account without a record.
    for (const auto& c : cases) {
        EXPECT_EQ(needs_account_complement(c.record ? &*c.record : nullptr, c.ship_id), c.selected)
            << c.what;
    }

    // The account data has both groups filled, and the fields set next exist in it alone or differ
    // from the record's, which shows where a merged value came from.
    PlayerStats account = with_values(300, true, true);
    account.ship_wr = 55;
    account.wins = 6;
    account.pr = 1700;
    account.account_wr = 52;
    // Blocked records are never changed, whatever the account data holds.
    for (const PlayerStats& blocked : {hidden, loading})
        EXPECT_FALSE(complement_from_account(blocked, account, 7));
    // Complete ship figures without account totals: the totals are merged in, only with battles.
    const auto totals = complement_from_account(with_values(5, false, true), account, 7);
    // The result is optional: empty means that nothing may be changed, so it is checked before its
    // fields are read.
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->account_pr, 1500);
    EXPECT_EQ(totals->avg_damage, 50000);  // its own ship figures stay
    EXPECT_FALSE(complement_from_account(with_values(std::nullopt, false, true), account, 7));
    // Incomplete ship figures: the account data's ship values, the record's own account values.
    PlayerStats partial = with_values(5, false, false);
    // The record's 48 competes with the account data's 52, and the record's own value must win.
    partial.account_wr = 48;
    const auto ships = complement_from_account(partial, account, 7);
    ASSERT_TRUE(ships);
    // The record had no ship figures, so the 10 battles can only come from the account data.
    EXPECT_EQ(ships->ship_battles, 10);
    EXPECT_EQ(ships->pr, 1700);
    EXPECT_EQ(ships->account_wr, 48);
    EXPECT_EQ(ships->account_pr, 1500);  // missing totals merged as well
}

// The relay's path acts as a token, and a relay may echo it in an error. It is replaced by "/..."
// both inside a longer path and where it stands alone without a slash; a relay address without a
// path leaves the text unchanged.
TEST(StatsBatchRules, TheRelayPathNeverStaysInAFailureText) {
    const std::string proxy = "https://relay.example/c4e1b09f37a25d6e8f0b1c3a9d74e562/";
    EXPECT_EQ(publisher_failure_text(
                  "Cannot GET /c4e1b09f37a25d6e8f0b1c3a9d74e562/eu/wows/clans/info/", proxy),
              "Cannot GET /.../eu/wows/clans/info/");
    EXPECT_EQ(publisher_failure_text("bad token c4e1b09f37a25d6e8f0b1c3a9d74e562", proxy),
              "bad token /...");
    EXPECT_EQ(publisher_failure_text("HTTP 502", "http://127.0.0.1:9"), "HTTP 502");
}

// --- Against the fake -------------------------------------------------------------------------

struct StatsBatch : FakeStatsTest {
    // Declared before the provider on purpose: members are initialised in order of declaration,
    // and make_provider takes its time function from this clock.
    ManualClock clock;
    std::unique_ptr<BrinedexProvider> provider = make_provider("key");

    StatsBatch() {
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        // The expected-values refresh is queued at most once a day: claiming the stamp here keeps
        // its request out of the counts below.
        expected_values_refresh_stamp().claim(std::chrono::hours(48));
        reset_breakers();
    }
    ~StatsBatch() override { reset_breakers(); }

    // Both breakers are shared by the whole test program. Tests here provoke server errors on
    // purpose, so a success is recorded before and after each one to keep those failures from
    // blocking the next test's requests.
    static void reset_breakers() {
        brinedex_breaker().record_success();
        wargaming_stats_api_breaker().record_success();
    }

    // An empty key gives a provider that takes the publisher path. Every provider made here runs
    // on the fixture's clock, so it must not outlive the fixture.
    std::unique_ptr<BrinedexProvider> make_provider(const std::string& key,
                                                    double timeout_secs = 8) {
        auto made = std::make_unique<BrinedexProvider>(fake.base_url(), key, timeout_secs, 600, 24,
                                                       "eu", clock.as_function());
        ShipDb db = new_ship_db();
        db.load->loaded = true;  // loaded and empty: no encyclopedia refresh starts
        made->use_ship_db(db);
        return made;
    }

    // Matches the exact path and returns copies in the order sent, so the result stays usable
    // after the fake's log is cleared.
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : fake.http().requests())
            if (request.path == path) out.push_back(request);
        return out;
    }
};

// Thirty players split into 24 and 6, so the second request starts at 700000024.
TEST_F(StatsBatch, PlayersRequestInBatchesOfTwentyFourWithTheDbOnlySwitch) {
    std::vector<PlayerQuery> queries;
    for (std::int64_t i = 0; i < 30; ++i)
        queries.push_back({"", 700000000 + i, kOsprey});
    settings.env().set("TIDEBELL_MONITOR_DB_ONLY", "off");
    const PlayerStatsMap answer = request_players_batch(*provider, queries);
    const auto sent = requests_to("/api/monitor/players");
    ASSERT_EQ(sent.size(), 2u);
    // Nineteen characters are two nine-digit ids and the comma between them, enough to show that
    // input order is kept.
    EXPECT_EQ(sent[0].param("ids").substr(0, 19), "700000000,700000001");
    EXPECT_EQ(ids_in(sent[0].param("ids")), 24u);
    EXPECT_EQ(sent[1].param("ids").substr(0, 9), "700000024");
    EXPECT_EQ(ids_in(sent[1].param("ids")), 6u);
    EXPECT_EQ(sent[0].param("dbOnly"), "");
    // An absent parameter and an empty one may read alike through param, so the raw query is
    // searched too.
    EXPECT_EQ(sent[0].query.find("dbOnly"), std::string::npos);
    EXPECT_EQ(answer.size(), 30u);
    EXPECT_TRUE(answer.at(700000029).battles);

    // Everything resolved was cached: a second call sends nothing; another ship is sent.
    fake.http().clear_requests();
    settings.env().set("TIDEBELL_MONITOR_DB_ONLY", "1");
    // The cache is keyed by account and ship together: 700000000 with the same ship is answered
    // from it, while 700000001 with ship 5 has to be asked for.
    request_players_batch(*provider, {{"", 700000000, kOsprey}, {"", 700000001, 5}});
    const auto again = requests_to("/api/monitor/players");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].query, "ids=700000001&ships=5&dbOnly=1");
}

TEST_F(StatsBatch, PlayersRequestFailuresAndErrorAnswers) {
    const std::vector<PlayerQuery> one = {{"", 700000000, 0}};
    // An error text inside a 200 answer is still a failure, and the caller gets a blank record
    // under its id.
    fake.http().on("GET", "/api/monitor/players", CannedResponse{200, R"({"error":"quota"})"});
    EXPECT_TRUE(player_stats_empty(request_players_batch(*provider, one).at(700000000)));
    EXPECT_EQ(provider->last_error(), "quota");

    provider->set_last_error("");
    // The number 0 in the error field is no error text, so the players beside it are used.
    fake.http().on("GET", "/api/monitor/players",
                   CannedResponse{200, R"({"error":0,"players":[{"account_id":700000000,)"
                                       R"("battles":12,"account_wr":50}]})"});
    EXPECT_EQ(request_players_batch(*provider, one).at(700000000).battles, 12);
    EXPECT_EQ(provider->last_error(), "");

    // An answer without any player: the text only when none is set.
    fake.http().on("GET", "/api/monitor/players", CannedResponse{200, R"({"players":[]})"});
    // A new id keeps the record from the previous answer out of this step.
    request_players_batch(*provider, {{"", 700000001, 0}});
    EXPECT_EQ(provider->last_error(), "Stats API returned no player data");

    // The first of two batches fails: its text is kept, the second is still sent, and the first
    // batch's blank records are not cached.
    fake.reset();
    provider->set_last_error("earlier");
    int calls = 0;
    // The counter makes only the first request fail. The second one carries 800000024 to
    // 800000029, and its last player is the one answered.
    fake.http().on("GET", "/api/monitor/players", [&calls](const RecordedRequest&) {
        if (++calls == 1) return CannedResponse{500, R"({"error":"db down"})"};
        return CannedResponse{
            200,
            json{{"players", json::array({{{"account_id", 800000029}, {"battles", 9}}})}}.dump()};
    });
    std::vector<PlayerQuery> thirty;
    for (std::int64_t i = 0; i < 30; ++i)
        thirty.push_back({"", 800000000 + i, 0});
    const PlayerStatsMap answer = request_players_batch(*provider, thirty);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(provider->last_error(), "db down");  // always written
    EXPECT_TRUE(player_stats_empty(answer.at(800000000)));
    EXPECT_EQ(answer.at(800000029).battles, 9);
    EXPECT_FALSE(stats_cache_get(provider->stats_cache(), 800000000, 0));
}

TEST_F(StatsBatch, ServicePathAnswersEveryCallerWithTagsAndAnEmptyError) {
    // Mixes a known eu player, one whose clan the service names, an na player asked without a
    // ship, and a bot, so one run touches every source of a clan tag or region.
    const std::vector<PlayerQuery> roster = {
        {"crazy_wanna", world::kCrazyWanna, kOsprey},
        {"HenryQuan", world::kHenryQuan, 4186879312},
        {"NorthStar_NA", world::kNorthStar, 0},
        {":Tirpitz:", 268378400, 4186847184},
    };
    // The fake makes up an eu player for any name it lacks in eu: the na player is known already.
    provider->remember_account_id(world::kNorthStar, world::kNorthStar);
    const PlayerStatsMap answer = provider->player_stats(roster);
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_GT(answer.at(world::kCrazyWanna).ship_battles.value_or(0), 0);
    EXPECT_EQ(answer.at(world::kHenryQuan).clan_tag, "TBELL");
    EXPECT_EQ(answer.at(world::kNorthStar).clan_tag, "NSTAR");
    EXPECT_EQ(answer.at(world::kNorthStar).brinedex_region, "na");
    EXPECT_EQ(provider->last_error(), "");
    // One health check covers the whole batch.
    EXPECT_EQ(count("GET", "/api/monitor/health"), 1u);
    ASSERT_EQ(requests_to("/api/monitor/players").size(), 1u);
    // Neither this test nor its fixture's constructor sets the switch, and the request is still
    // restricted to the database.
    EXPECT_EQ(requests_to("/api/monitor/players")[0].param("dbOnly"), "1");
    EXPECT_EQ(count("GET", "/wg/player/*"), 0u);  // database only: no account complement
    EXPECT_EQ(count("GET", "/wgapi/eu/wows/clans/accountinfo/"), 1u);
    // The service named the other clans, so only crazy_wanna and the bot were asked (in eu).
    EXPECT_EQ(count("GET", "/wgapi/na/wows/clans/accountinfo/"), 0u);

    // Nothing at all: the empty list answers nothing and keeps the text.
    provider->set_last_error("kept");
    EXPECT_TRUE(provider->player_stats({}).empty());
    EXPECT_EQ(provider->last_error(), "kept");
}

TEST_F(StatsBatch, PublisherPathRegionsCachingAndTheRelayToken) {
    // No key: the publisher path, regions in byte order, and the records are cached.
    auto keyless = make_provider("");
    // The na account comes first in the roster but its request goes second, since regions are
    // taken in byte order.
    const std::vector<PlayerQuery> roster = {{"", 1500000000, 0}, {"", 600000000, 0}};
    // Remembering an id as its own account id counts as resolved, so no name search adds to the
    // requests.
    keyless->remember_account_id(1500000000, 1500000000);
    keyless->remember_account_id(600000000, 600000000);
    PlayerStatsMap answer = keyless->player_stats(roster);
    std::vector<std::string> info_paths;
    for (const RecordedRequest& request : fake.http().requests())
        if (request.path.ends_with("/wows/account/info/")) info_paths.push_back(request.path);
    EXPECT_EQ(info_paths, (std::vector<std::string>{"/wgapi/eu/wows/account/info/",
                                                    "/wgapi/na/wows/account/info/"}));
    EXPECT_GT(answer.at(1500000000).battles.value_or(0), 0);
    EXPECT_EQ(count("GET", "/api/monitor/health"), 0u);
    EXPECT_EQ(keyless->last_error(), "");
    // Cached under ship 0, the ship the roster asked with; the repeated call below relies on it.
    EXPECT_TRUE(stats_cache_get(keyless->stats_cache(), 600000000, 0));

    // All cached: no publisher statistics request at all.
    fake.http().clear_requests();
    answer = keyless->player_stats(roster);
    EXPECT_EQ(count("GET", "/wgapi/eu/wows/account/info/"), 0u);
    EXPECT_GT(answer.at(600000000).battles.value_or(0), 0);

    // A key whose health check fails: the publisher path, nothing cached.
    fake.http().on("GET", "/api/monitor/health", CannedResponse{503, R"({"error":"maintenance"})"});
    // Uses an id not seen before, so the figures can only come from this run.
    provider->remember_account_id(600000001, 600000001);
    answer = provider->player_stats({{"", 600000001, 0}});
    EXPECT_GT(answer.at(600000001).battles.value_or(0), 0);
    // A cached record answers later batches without a request, so caching this one would keep the
    // service from being asked once it is healthy again.
    EXPECT_FALSE(stats_cache_get(provider->stats_cache(), 600000001, 0));
    EXPECT_EQ(provider->last_error(), "");

    // Nothing anywhere and a relay that echoes its path: the token stays out of the text.
    settings.env().set("TIDEBELL_WG_PROXY_URL", fake.base_url() + "/r3layT0ken9f8e7d");
    // Every publisher request now fails with its own path in the error text, which is how the
    // token could reach last_error.
    fake.http().on("GET", "/r3layT0ken9f8e7d/*", [](const RecordedRequest& request) {
        return CannedResponse{404, json{{"error", "Cannot GET " + request.path}}.dump()};
    });
    // The lookups by account have to come back empty as well: one record with battles would clear
    // the text under test.
    fake.http().on("GET", "/wg/player/*", CannedResponse{200, "[]"});
    provider->remember_account_id(600000002, 600000002);
    provider->player_stats({{"", 600000002, 0}});
    EXPECT_EQ(provider->last_error().find("r3layT0ken"), std::string::npos)
        << provider->last_error();
    // Looking for the shortened path proves that the publisher's failure was recorded with its
    // token replaced, not merely that some other text took its place.
    EXPECT_NE(provider->last_error().find("Cannot GET /..."), std::string::npos)
        << provider->last_error();
}

TEST_F(StatsBatch, PerAccountRetryWhenTheServiceKnowsNobodyAndItsTextOtherwise) {
    // Even with the database-only switch on, a players answer without any player leads to a
    // request per account. In the service test above, where players were found, no such request
    // was sent.
    settings.env().set("TIDEBELL_MONITOR_DB_ONLY", "1");
    provider->remember_account_id(600000003, 600000003);
    fake.http().on("GET", "/api/monitor/players", CannedResponse{200, R"({"players":[]})"});
    PlayerStatsMap answer = provider->player_stats({{"", 600000003, 0}});
    EXPECT_GT(answer.at(600000003).battles.value_or(0), 0);  // from "/wg/player/eu/600000003"
    EXPECT_EQ(provider->last_error(), "");

    // The players request fails and so does the retry: the request's text is the one kept.
    fake.http().on("GET", "/api/monitor/players", CannedResponse{500, R"({"error":"gateway"})"});
    // All three sources are now empty: the players request fails, the retry has no data and the
    // publisher knows nobody. The first failure is the one reported.
    fake.http().on("GET", "/wg/player/*", CannedResponse{200, "[]"});
    fake.http().on("GET", "/wgapi/*", CannedResponse{200, R"({"status":"ok","data":{}})"});
    provider->remember_account_id(600000004, 600000004);
    answer = provider->player_stats({{"", 600000004, 0}});
    EXPECT_TRUE(player_stats_empty(answer.at(600000004)));
    EXPECT_EQ(provider->last_error(), "gateway");
}

TEST_F(StatsBatch, ComplementTouchesOnlyRecordsItMayChange) {
    settings.env().set("TIDEBELL_MONITOR_DB_ONLY", "off");
    // The service gives one player account values without ship figures and marks the other as
    // hidden, so the rules select the first and pass over the second.
    fake.http().on("GET", "/api/monitor/players", [](const RecordedRequest&) {
        return CannedResponse{
            200,
            json{{"players",
                  json::array(
                      {{{"account_id", world::kCrazyWanna}, {"battles", 400}, {"account_wr", 55.5}},
                       {{"account_id", world::kSamuelLau}, {"hidden", true}}})}}
                .dump()};
    });
    PlayerStatsMap working;
    // Called directly with its own map, so no health check, publisher fallback or clan tag step
    // can blur the request counts.
    fill_from_service(
        *provider, {{"", world::kCrazyWanna, kOsprey}, {"", world::kSamuelLau, kOsprey}}, working);
    // Only the record the rules select is asked for.
    EXPECT_EQ(count("GET", "/wg/player/eu/671300040"), 1u);
    EXPECT_EQ(count("GET", "/wg/player/eu/671203957"), 0u);
    EXPECT_GT(working.at(world::kCrazyWanna).ship_battles.value_or(0), 0);
    EXPECT_EQ(working.at(world::kCrazyWanna).account_wr, 55.5);  // its own account value stays
    EXPECT_TRUE(working.at(world::kSamuelLau).hidden);
    EXPECT_FALSE(working.at(world::kSamuelLau).battles);
}

// Follows one player through the whole preload cycle: requested, loading, timed out, held back,
// requested again and finally delivered. Each section depends on the ticket, back-off and clock
// left by the one before, so sections cannot be reordered or removed singly.
TEST_F(StatsBatch, PreloadTimeOutBackOffAndDeliveryOnTheProvidersClock) {
    // A publisher that knows nobody, so its complement leaves the service's marks as they are.
    auto quiet_publisher = [this] {
        // A reset of the fake also drops this handler, which is why the lambda is called again
        // after every reset below.
        fake.http().on("GET", "/wgapi/*", CannedResponse{200, R"({"status":"ok","data":{}})"});
    };
    quiet_publisher();
    provider->remember_account_id(world::kLateIndexer, world::kLateIndexer);
    const PlayerQuery late{"Late_Indexer", world::kLateIndexer, 0};
    PlayerStatsMap answer = provider->player_stats({late});
    // Refers into the answer map, so it must not be used after the map is assigned again further
    // down.
    const PlayerStats& first = answer.at(world::kLateIndexer);
    EXPECT_TRUE(first.not_indexed && first.preload_pending);
    EXPECT_EQ(provider->last_error(), "");  // loading is no failure
    const auto preloads = requests_to("/api/monitor/players/preload");
    ASSERT_EQ(preloads.size(), 1u);
    EXPECT_EQ(json::parse(preloads[0].body), json({{"ids", {world::kLateIndexer}}}));
    EXPECT_EQ(preloads[0].header("Content-Type"), "application/json");
    // The ticket is what later polls work from; a poll for a player without one sends nothing.
    ASSERT_TRUE(provider->preload_ticket(world::kLateIndexer));
    EXPECT_TRUE(provider->preload_ticket(world::kLateIndexer)->requested);

    // 5 s later the poll still finds it loading; the ticket stays.
    clock.advance(5s);
    answer = provider->monitor_players({late});
    EXPECT_TRUE(answer.at(world::kLateIndexer).preload_pending);
    EXPECT_TRUE(provider->preload_ticket(world::kLateIndexer));

    // 16 s: a batch marks the time-out without asking again.
    clock.advance(11s);
    // Time since the preload is now 5 + 11 = 16 s, past the limit. Clearing the log drops the
    // first preload request, so the count below covers this batch alone.
    fake.http().clear_requests();
    answer = provider->player_stats({late});
    EXPECT_TRUE(answer.at(world::kLateIndexer).preload_timeout);
    EXPECT_FALSE(answer.at(world::kLateIndexer).preload_pending);
    EXPECT_EQ(count("POST", "/api/monitor/players/preload"), 0u);

    // The poll expires the ticket and backs off for 600 s, then 1,200 s.
    fake.reset();  // the late indexer forgets its preload: it stays missing
    quiet_publisher();
    // The batch above marked the time-out but left the ticket in place; otherwise this poll would
    // return nothing. Expiring the ticket and starting the back-off are the poll's work.
    answer = provider->monitor_players({late});
    EXPECT_TRUE(answer.at(world::kLateIndexer).preload_timeout);
    EXPECT_FALSE(provider->preload_ticket(world::kLateIndexer));
    auto backoff = provider->preload_backoff(world::kLateIndexer);
    ASSERT_TRUE(backoff);
    EXPECT_EQ(backoff->attempts, 1u);
    // The back-off counts from the moment the poll noticed the time-out, not from the start of the
    // preload.
    EXPECT_EQ(backoff->until, clock.now() + 600s);

    // Held back: the loading mark is cleared and nothing is preloaded.
    clock.advance(599s);
    // One second before the back-off ends, the player must still be held back.
    answer = provider->player_stats({late});
    EXPECT_FALSE(answer.at(world::kLateIndexer).preload_pending);
    EXPECT_EQ(count("POST", "/api/monitor/players/preload"), 0u);
    EXPECT_TRUE(provider->monitor_players({late}).empty());  // no ticket: no request

    // Once the back-off has passed, its entry is removed and a new preload starts, so the next
    // time-out starts the back-off again from 600 s.
    clock.advance(1s);
    // The clock now stands exactly at the end of the back-off, and that instant already counts as
    // passed.
    provider->player_stats({late});
    EXPECT_EQ(count("POST", "/api/monitor/players/preload"), 1u);
    EXPECT_FALSE(provider->preload_backoff(world::kLateIndexer));
    clock.advance(16s);
    // Forgetting the preload makes the fake report the player as missing again, so the 16 s lead
    // to a time-out instead of a delivery.
    fake.reset();
    quiet_publisher();
    provider->monitor_players({late});
    // One attempt rather than two, because the expired entry was removed when the new preload
    // started.
    EXPECT_EQ(provider->preload_backoff(world::kLateIndexer)->attempts, 1u);
    EXPECT_EQ(provider->preload_backoff(world::kLateIndexer)->until, clock.now() + 600s);

    // Delivered: ticket and back-off go, the record is cached.
    clock.advance(600s);
    fake.reset();
    quiet_publisher();
    provider->player_stats({late});  // the fake notes the preload
    // The clock stands still during these polls, so the ticket cannot time out however many are
    // needed.
    for (int poll = 0; poll < world::kPollsBeforeIndexed; ++poll)
        EXPECT_TRUE(provider->monitor_players({late}).at(world::kLateIndexer).preload_pending);
    // Copied by value because the map returned by the call is gone at the end of the statement.
    const PlayerStats delivered = provider->monitor_players({late}).at(world::kLateIndexer);
    EXPECT_GT(delivered.battles.value_or(0), 0);
    EXPECT_FALSE(provider->preload_ticket(world::kLateIndexer));
    EXPECT_FALSE(provider->preload_backoff(world::kLateIndexer));
    EXPECT_TRUE(stats_cache_get(provider->stats_cache(), world::kLateIndexer, 0));
}

// Complements the cycle above, where the entry was removed in between: here the earlier attempts
// are still on record when the ticket times out, so the delay grows.
TEST_F(StatsBatch, EachTimeOutOfATicketStepsTheBackOffFurther) {
    fake.http().on("GET", "/api/monitor/players", CannedResponse{200, R"({"players":[]})"});
    // The first number is the count of attempts already recorded. With one, the next delay is 600
    // x 2 = 1200 s and the count becomes 2; from four on the cap of 7200 s holds.
    const std::vector<std::pair<std::uint32_t, std::chrono::seconds>> steps = {
        {1, 1200s}, {2, 2400s}, {3, 4800s}, {4, 7200s}, {5, 7200s}};
    for (auto [earlier, delay] : steps) {
        // A new provider for each step starts with no tickets or back-offs, so the count is
        // exactly what the loop below records.
        BrinedexProvider fresh(fake.base_url(), "key", 8, 600, 24, "eu", clock.as_function());
        fresh.remember_account_id(600000009, 600000009);
        for (std::uint32_t i = 0; i < earlier; ++i)
            fresh.extend_preload_backoff(600000009, clock.now());
        PreloadTicket ticket;
        ticket.account_id = 600000009;
        // Backdating the ticket by 16 s puts it past the limit without moving the clock, which the
        // expected end time is measured from.
        ticket.started = clock.now() - 16s;
        fresh.store_preload_ticket(ticket);
        const PlayerStats record = fresh.monitor_players({{"", 600000009, 0}}).at(600000009);
        EXPECT_TRUE(record.not_indexed && record.preload_timeout);
        EXPECT_EQ(fresh.preload_backoff(600000009)->until, clock.now() + delay) << earlier;
        EXPECT_EQ(fresh.preload_backoff(600000009)->attempts, earlier + 1);
    }
}

TEST_F(StatsBatch, PollAsksForTheResolvedAccountAndAnswersUnderTheCallersId) {
    // The caller's id 7 stands for account 42. The ticket is kept under the account id, while the
    // nickname is remembered under the caller's id, so the poll has to use both.
    provider->remember_account_id(7, 42);
    provider->remember_nickname(7, "Seven");
    PreloadTicket ticket;
    ticket.account_id = 42;
    ticket.started = clock.now();
    provider->store_preload_ticket(ticket);
    fake.http().on("GET", "/api/monitor/players",
                   CannedResponse{200, R"({"players":[{"account_id":42,"battles":3}]})"});
    const PlayerStatsMap answer = provider->monitor_players({{"x", 7, 0}});
    ASSERT_EQ(requests_to("/api/monitor/players").size(), 1u);
    EXPECT_EQ(requests_to("/api/monitor/players")[0].param("ids"), "42");
    // The service's record names account 42, but it must come back under the id the caller knows.
    ASSERT_EQ(answer.count(7), 1u);
    EXPECT_EQ(answer.at(7).battles, 3);
    EXPECT_EQ(answer.at(7).brinedex_nickname, "Seven");
}

// Exercises the provider's shared state from three threads. Both batches must be complete whatever
// the interleaving; the poll's result depends on timing and is not checked.
TEST_F(StatsBatch, TwoBatchesAndAPollAtOnce) {
    std::vector<PlayerQuery> roster;
    for (std::int64_t i = 0; i < 12; ++i) {
        roster.push_back({"", 600000100 + i, 0});
        provider->remember_account_id(600000100 + i, 600000100 + i);
    }
    roster.push_back({"Late_Indexer", world::kLateIndexer, 0});
    PlayerStatsMap a;
    PlayerStatsMap b;
    // Each thread writes its own map and only reads the roster, so the test needs no lock. The
    // maps are read after the joins.
    std::thread first([&] { a = provider->player_stats(roster); });
    std::thread second([&] { b = provider->player_stats(roster); });
    std::thread poll([&] { provider->monitor_players(roster); });
    first.join();
    second.join();
    poll.join();
    EXPECT_EQ(a.size(), roster.size());
    EXPECT_EQ(b.size(), roster.size());
    EXPECT_GT(a.at(600000100).battles.value_or(0), 0);
    // The clock never advances here, so the ticket cannot have timed out.
    EXPECT_TRUE(provider->preload_ticket(world::kLateIndexer));
}

TEST_F(StatsBatch, ClanTagsInRunsOfAHundredOnlyForUntaggedRecords) {
    std::vector<PlayerQuery> resolved;
    PlayerStatsMap working;
    for (std::int64_t i = 0; i < 149; ++i)  // with HenryQuan, 150 untagged in eu
        resolved.push_back({"", 700000000 + i, 0});
    resolved.push_back({"", world::kHenryQuan, 0});
    working[world::kHenryQuan].clan_tag = "  ";  // blank counts as none
    resolved.push_back({"", world::kNorthStar, 0});
    // The only na player already has a tag, so no request may go to na at all.
    working[world::kNorthStar].clan_tag = "OWN";
    fill_clan_tags(*provider, resolved, working);
    const auto asked = requests_to("/wgapi/eu/wows/clans/accountinfo/");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(ids_in(asked[0].param("account_id")), 100u);
    // HenryQuan is the last of the 150 and falls into the second run, so his tag also proves that
    // the later run's answer is used.
    EXPECT_EQ(ids_in(asked[1].param("account_id")), 50u);
    EXPECT_EQ(asked[0].param("fields"), "clan_id");
    EXPECT_EQ(asked[0].header("Authorization"), "");
    EXPECT_EQ(count("GET", "/wgapi/na/wows/clans/accountinfo/"), 0u);
    EXPECT_EQ(working.at(world::kHenryQuan).clan_tag, "TBELL");
    EXPECT_EQ(working.at(world::kNorthStar).clan_tag, "OWN");
    EXPECT_FALSE(working.count(700000000));  // accounts without a record get nothing

    // Odd accountinfo entries are skipped; a blank tag gives no tag.
    fake.http().on("GET", "/wgapi/eu/wows/clans/accountinfo/",
                   CannedResponse{200, R"({"status":"ok","data":{"600000001":null,)"
                                       R"("600000002":{"clan_id":0},"x":{"clan_id":5},)"
                                       R"("600000003":{"clan_id":"77"}}})"});
    fake.http().on("GET", "/wgapi/eu/wows/clans/info/",
                   CannedResponse{200, R"({"status":"ok","data":{"77":{"tag":"  "}}})"});
    PlayerStatsMap odd = {{600000001, {}}, {600000002, {}}, {600000003, {}}};
    fill_clan_tags(*provider, {{"", 600000001, 0}, {"", 600000002, 0}, {"", 600000003, 0}}, odd);
    // Null, clan 0 and the key "x" are dropped, while the clan id written as the text "77" is
    // accepted, so 77 is the one clan asked for.
    EXPECT_EQ(requests_to("/wgapi/eu/wows/clans/info/").back().param("clan_id"), "77");
    for (const auto& [id, record] : odd)
        EXPECT_EQ(record.clan_tag, "") << id;
}

}  // namespace
}  // namespace tidebell::stats_batch_test
