/*
 * Checks how account records are read from the publisher's answers and how they get back to a
 * roster. The pure test hands JSON entries straight to account_info_record, while the AccountInfo
 * tests send a provider to the fake service, whose recorded requests show chunk sizes, region
 * order and headers. From a plain id list the tests move on to a roster whose callers' ids differ
 * from the account ids, and then to records completed with ship figures. The publisher's circuit
 * breaker outlives a single test, so the fixture settles it before and after.
 */
#include "stats/publisher_accounts.hpp"

#include <gtest/gtest.h>

#include "net/circuit_breaker.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::RecordedRequest;
namespace world = testing::fake_world;

// The averages divide the totals by battles: 100 wins in 150 battles give 66.67, 1,000,000 damage
// gives 6,666.67 and so 6667, and 100 frags give 0.67.
TEST(AccountInfoRecord, TotalsRoundedHalvesAwayFromZeroAndTheFlags) {
    const PlayerStats full =
        account_info_record(json::parse(R"({"statistics":{"pvp":{"battles":"150","wins":100,)"
                                        R"("damage_dealt":1000000,"frags":100,"xp":150075}}})"),
                            "na");
    // The entry holds battles as the text "150", which still counts as a number here.
    EXPECT_EQ(full.battles, 150);
    EXPECT_EQ(full.account_wins, 100);
    EXPECT_EQ(full.account_wr, 66.67);
    EXPECT_EQ(full.account_avg_damage, 6667);
    EXPECT_EQ(full.account_avg_frags, 0.67);
    EXPECT_EQ(full.account_avg_xp, 1001);  // 1000.5 rounds up
    EXPECT_EQ(full.brinedex_region, "na");
    EXPECT_TRUE(full.no_ship_stats);
    EXPECT_FALSE(full.wins || full.avg_damage || full.pr);

    // Unlike battles, damage written as text yields no average, and neither does the absent xp.
    // The win rate of 1 in 8 is unaffected.
    const PlayerStats text_damage = account_info_record(
        json::parse(R"({"statistics":{"pvp":{"battles":8,"wins":1,"damage_dealt":"9"}}})"), "eu");
    EXPECT_EQ(text_damage.account_wr, 12.5);
    EXPECT_FALSE(text_damage.account_avg_damage);
    EXPECT_FALSE(text_damage.account_avg_xp);

    struct Case {
        const char* entry;
        bool hidden;
        bool no_pvp;
    };
    // Only the boolean true marks a hidden profile; the text "true" falls through to having no
    // random battles, as do a null entry, zero battles and an empty pvp object.
    const std::vector<Case> cases = {
        {R"({"hidden_profile":true})", true, false},
        {R"({"hidden_profile":true,"statistics":null})", true, false},
        {"null", false, true},
        {R"({"hidden_profile":"true"})", false, true},
        {R"({"statistics":{"pvp":{"battles":0}}})", false, true},
        {R"({"statistics":{"pvp":{}}})", false, true},
    };
    for (const auto& c : cases) {
        const PlayerStats record = account_info_record(json::parse(c.entry), "eu");
        EXPECT_EQ(record.hidden, c.hidden) << c.entry;
        EXPECT_EQ(record.no_pvp_stats, c.no_pvp) << c.entry;
        EXPECT_FALSE(record.battles) << c.entry;
        // A record without figures carries no region either, unlike the full one above.
        EXPECT_EQ(record.brinedex_region, "") << c.entry;
    }
}

// The provider is built from the fake's address, so the base fixture has to exist first; base
// classes are constructed before members. The breaker is shared between tests, and failures left
// in it could otherwise affect a later one.
struct AccountInfo : FakeStatsTest {
    BrinedexProvider provider{fake.base_url(), "key", 8, 600, 24, "eu"};
    AccountInfo() {
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        wargaming_stats_api_breaker().record_success();
    }
    ~AccountInfo() override { wargaming_stats_api_breaker().record_success(); }
};

TEST_F(AccountInfo, ChunksOfAHundredInInputOrderAndTheWorldsRecords) {
    // Zero and negative ids are dropped, and with nothing left no request is sent.
    EXPECT_TRUE(fetch_account_info(provider, {0, -3}, "eu").empty());
    EXPECT_EQ(fake.http().requests().size(), 0u);

    std::vector<std::int64_t> ids = {world::kCrazyWanna, world::kHiddenHarbor,
                                     world::kFreshRecruit};
    // Three known accounts and 247 made-up ones are 250 ids, which split into 100, 100 and 50.
    for (std::int64_t i = 0; i < 247; ++i)
        ids.push_back(700000000 + i);
    const PlayerStatsMap records = fetch_account_info(provider, ids, "eu");
    const auto requests = fake.http().requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::size_t> sizes;
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.path, "/wgapi/eu/wows/account/info/");
        EXPECT_EQ(request.header("Authorization"), "");
        const std::string ids = request.param("account_id");
        // The ids are separated by commas, so a list holds one id more than it has commas.
        sizes.push_back(static_cast<std::size_t>(std::count(ids.begin(), ids.end(), ',')) + 1);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
    // rfind with start position 0 is a prefix test: the first id given must be the first one sent.
    EXPECT_EQ(requests[0].param("account_id").rfind(std::to_string(world::kCrazyWanna), 0), 0u);
    EXPECT_TRUE(records.at(world::kHiddenHarbor).hidden);
    EXPECT_TRUE(records.at(world::kFreshRecruit).no_pvp_stats);
    EXPECT_GT(records.at(world::kCrazyWanna).battles.value_or(0), 0);
}

TEST_F(AccountInfo, FailuresKeepTheFirstErrorAndBadKeysAreSkipped) {
    // The key "x1" is no account id and is skipped without spoiling the rest; "42" with a null
    // entry still produces a record.
    fake.http().on("GET", "/wgapi/*", [](const RecordedRequest&) {
        return CannedResponse{200, R"({"status":"ok","data":{"x1":null,"42":null}})"};
    });
    const PlayerStatsMap records = fetch_account_info(provider, {42}, "eu");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.at(42).no_pvp_stats);

    fake.http().on("GET", "/wgapi/*", CannedResponse{500, R"({"error":"down"})"});
    EXPECT_TRUE(fetch_account_info(provider, {42}, "eu").empty());
    EXPECT_EQ(provider.last_error(), "down");
    fetch_account_info(provider, {43}, "eu");
    EXPECT_EQ(provider.last_error(), "down");
}

TEST_F(AccountInfo, RosterGroupedByRegionInByteOrderAndAnsweredUnderTheCallersIds) {
    EXPECT_TRUE(provider.publisher_account_stats({}).empty());
    EXPECT_EQ(fake.http().requests().size(), 0u);

    // Known ids cost no search; the bot keeps its own id and is answered without a request.
    provider.remember_account_id(42, world::kCrazyWanna);
    // Each remembered pair maps the caller's id to an account id, so the answer must later be
    // translated back to 42, 43 and 44.
    provider.remember_account_id(43, world::kNorthStar);
    provider.remember_account_id(44, world::kSakuraTide);
    provider.remember_nickname(-5, "Bot");
    const PlayerStatsMap answer = provider.publisher_account_stats(
        {{"n", 43, 0}, {"c", 42, 0}, {"s", 44, 0}, {":Bot:", -5, 0}});
    std::vector<std::string> paths;
    for (const RecordedRequest& request : fake.http().requests())
        paths.push_back(request.path);
    // The roster runs na, eu, asia, yet the requests go out as asia, eu, na: grouping sorts the
    // region names.
    EXPECT_EQ(paths, (std::vector<std::string>{"/wgapi/asia/wows/account/info/",
                                               "/wgapi/eu/wows/account/info/",
                                               "/wgapi/na/wows/account/info/"}));
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer.at(42).brinedex_region, "eu");
    EXPECT_EQ(answer.at(43).brinedex_region, "na");
    EXPECT_GT(answer.at(44).battles.value_or(0), 0);
    // The bot gets a record without figures, with the nickname remembered under its own id.
    EXPECT_FALSE(answer.at(-5).battles);
    EXPECT_EQ(answer.at(-5).brinedex_nickname, "Bot");
}

TEST_F(AccountInfo, ShipFiguresOnlyForASailedShipAndTheAccountRatingAlways) {
    ShipDb db = new_ship_db();
    db.load->loaded = true;                       // an empty, loaded database: no refresh starts
    constexpr std::int64_t kOsprey = 4290689008;  // crazy_wanna's ship in the fake world
    const PlayerStatsMap sailed = publisher_stats_with_ships(
        provider, "eu", {{world::kCrazyWanna, kOsprey}, {world::kHiddenHarbor, kOsprey}}, db);
    const PlayerStats& wanna = sailed.at(world::kCrazyWanna);
    EXPECT_GT(wanna.ship_battles.value_or(0), 0);
    EXPECT_TRUE(wanna.ship_wr && wanna.avg_damage && wanna.pr && wanna.account_pr);
    EXPECT_FALSE(wanna.no_ship_stats);
    EXPECT_TRUE(sailed.at(world::kHiddenHarbor).hidden);
    // A hidden profile gives no totals to rate, so it has no account rating even though a ship was
    // asked for.
    EXPECT_FALSE(sailed.at(world::kHiddenHarbor).account_pr);

    // Ship 5 is not among the account's ships: the ship fields stay empty and no_ship_stats stays
    // set, while the account rating is still worked out.
    const PlayerStats other =
        publisher_stats_with_ships(provider, "eu", {{world::kCrazyWanna, 5}}, db)
            .at(world::kCrazyWanna);
    EXPECT_FALSE(other.ship_battles || other.ship_wr || other.pr);
    EXPECT_TRUE(other.no_ship_stats);
    EXPECT_TRUE(other.account_pr);
}

}  // namespace
}  // namespace tidebell
