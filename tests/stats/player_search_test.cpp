#include "stats/player_search.hpp"

#include <gtest/gtest.h>

#include "net/circuit_breaker.hpp"
#include "players/player_row.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using testing::CannedResponse;
using testing::FakeStatsTest;
using testing::ManualClock;
using testing::RecordedRequest;
namespace world = testing::fake_world;

// --- Name rules and region order --------------------------------------------------------------

TEST(PlayerSearchNames, ClanTagsBlanksUnderscoresAndCase) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    const std::vector<Case> cases = {
        {"[ABC] sea_wolf", "SeaWolf", true},
        {"[ABC]  Sea Wolf ", "sea_wolf", true},
        {"Wölf", "Wolf", false},
        {"WÖLF", "wölf", true},              // full Unicode lower case
        {"Sea\u3000Wolf", "seawolf", true},  // ideographic space is white space
        {"[]Wolf", "[]Wolf", true},          // an empty tag is no tag
        {"[ABC]", "[abc]", true},            // nothing after the tag keeps the name
        {"", "", false},
        {"   ", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_match(c.a, c.b), c.match) << c.a << " / " << c.b;

    EXPECT_EQ(strip_clan_tag("  [ABC]  Sea Wolf "), "Sea Wolf");
    EXPECT_EQ(strip_clan_tag("[ABC]   "), "[ABC]");
    EXPECT_EQ(normalize_player_name("[X] Sea_ _Wolf"), "seawolf");
}

TEST(PlayerSearchNames, SearchTermsAndBots) {
    EXPECT_EQ(search_terms("[ABC]  Sea Wolf "), std::vector<std::string>{"Sea_Wolf"});
    EXPECT_EQ(search_terms("SeaWolf"), std::vector<std::string>{"SeaWolf"});
    EXPECT_EQ(search_terms("Sea\tWolf"), (std::vector<std::string>{"Sea_Wolf", "Sea\tWolf"}));
    EXPECT_TRUE(search_terms("   ").empty());

    std::vector<std::string> terms;
    std::set<std::string> taken;
    for (const char* text : {" Wolf ", "WOLF", "", "Fox"})
        add_search_term(terms, taken, text);
    EXPECT_EQ(terms, (std::vector<std::string>{"Wolf", "Fox"}));

    EXPECT_TRUE(is_bot_name(":Bot:"));
    EXPECT_TRUE(is_bot_name(":é:"));
    EXPECT_FALSE(is_bot_name("::"));
    EXPECT_FALSE(is_bot_name(":Bot"));
}

TEST(PlayerSearchRegions, LastFindThenIdRangeThenDefaultThenTheRest) {
    struct Case {
        const char* last_found;
        std::int64_t id;
        const char* default_region;
        std::vector<std::string> regions;
    };
    const std::vector<Case> cases = {
        {"", 1'500'000'000, "eu", {"na", "eu", "asia"}},
        {"na", 600'000'000, "eu", {"na", "eu", "asia"}},
        {"", 123, "asia", {"asia", "eu", "na"}},
        {"ru", 2'500'000'000, "eu", {"ru", "asia", "eu", "na"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_region_list(c.last_found, c.id, c.default_region), c.regions) << c.id;
}

// --- Against the fake service -----------------------------------------------------------------

struct PlayerSearch : FakeStatsTest {
    ManualClock clock;
    BrinedexProvider provider{fake.base_url(), "key", 8, 600, 24, "eu", clock.as_function()};

    PlayerSearch() {
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        wargaming_stats_api_breaker().record_success();
    }
    ~PlayerSearch() override { wargaming_stats_api_breaker().record_success(); }

    std::size_t publisher_searches() const { return count("GET", "/wgapi/eu/wows/account/list/"); }
    std::size_t all_requests() const { return fake.http().requests().size(); }
};

TEST_F(PlayerSearch, NoIdBotsAndBlankNamesAskLittleOrNothing) {
    EXPECT_EQ(provider.resolve_account_id(0, "crazy_wanna"), 0);
    EXPECT_EQ(provider.resolve_account_id(-4, "crazy_wanna"), 0);
    EXPECT_EQ(provider.resolve_account_id(77, ":Bot:"), 77);
    EXPECT_EQ(all_requests(), 0u);

    // A blank name only asks the look-up by id; the fake's player 123 is 123 itself: not found.
    EXPECT_EQ(provider.resolve_account_id(123, "   "), 123);
    ASSERT_EQ(all_requests(), 1u);
    EXPECT_EQ(fake.http().requests()[0].path, "/wg/player/lookup/123");

    // "::" is no bot: it is searched.
    provider.resolve_account_id(78, "::");
    EXPECT_GT(all_requests(), 1u);
}

TEST_F(PlayerSearch, PublisherFindIsStoredAndAnsweredAgainWithoutRequests) {
    EXPECT_EQ(provider.resolve_account_id(5, "[TBELL] crazy_wanna"), world::kCrazyWanna);
    EXPECT_EQ(provider.known_nickname(5), "crazy_wanna");
    EXPECT_EQ(provider.known_region(5), "eu");
    EXPECT_EQ(provider.last_found_region(), "eu");
    const auto requests = fake.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("search"), "crazy_wanna");
    EXPECT_EQ(requests[0].param("type"), "startswith");
    EXPECT_EQ(requests[0].param("limit"), "10");
    // The service key never goes to the publisher.
    EXPECT_EQ(requests[0].header("Authorization"), "");

    EXPECT_EQ(provider.resolve_account_id(5, "anything"), world::kCrazyWanna);
    EXPECT_EQ(all_requests(), 1u);
    // Asked again by the account id it found (as the statistics batch asks), the player is
    // known with its nickname and region: the name is not searched a second time.
    EXPECT_EQ(provider.resolve_account_id(world::kCrazyWanna, "crazy_wanna"), world::kCrazyWanna);
    EXPECT_EQ(provider.known_nickname(world::kCrazyWanna), "crazy_wanna");
    EXPECT_EQ(provider.known_region(world::kCrazyWanna), "eu");
    EXPECT_EQ(all_requests(), 1u);
}

TEST_F(PlayerSearch, AFindInNaPutsNaFirstForTheNextSearch) {
    // An arena id in the na range asks na first.
    EXPECT_EQ(provider.resolve_account_id(1'500'000'001, "NorthStar_NA"), world::kNorthStar);
    EXPECT_EQ(provider.last_found_region(), "na");
    fake.http().clear_requests();
    provider.resolve_account_id(10, "crazy_wanna");
    EXPECT_EQ(fake.http().requests().front().path, "/wgapi/na/wows/account/list/");
}

TEST_F(PlayerSearch, PublisherFailureIsReportedOnceAndTheServiceSearchStillFinds) {
    fake.http().on("GET", "/wgapi/*",
                   CannedResponse{400, R"({"status":"error","error":{"message":"DOWN"}})"});
    EXPECT_EQ(provider.resolve_account_id(5, "crazy_wanna"), world::kCrazyWanna);
    const std::string first = provider.last_error();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(count("GET", "/wg/search/players"), 1u);
    // The service search carries the key.
    for (const RecordedRequest& request : fake.http().requests()) {
        if (request.path == "/wg/search/players") {
            EXPECT_EQ(request.header("Authorization"), "Bearer key");
        }
    }

    provider.set_last_error("earlier");
    provider.resolve_account_id(6, "SamuelLau_unknown");
    EXPECT_EQ(provider.last_error(), "earlier");
}

TEST_F(PlayerSearch, LookUpByIdNeedsAnotherIdAMatchingNameAndNoRefusal) {
    // Unknown names fall through to the look-up, which the fake answers with the world's player.
    EXPECT_EQ(provider.resolve_account_id(world::kNorthStar, "NorthStar_unknown"),
              world::kNorthStar);  // the look-up names the query id itself: not a find
    EXPECT_EQ(provider.known_nickname(world::kNorthStar), std::nullopt);

    fake.http().on("GET", "/wg/player/lookup/*", [](const RecordedRequest&) {
        return CannedResponse{200, R"({"accountId":"671300040","nickname":" crazy_wanna ",)"
                                   R"("region":" EU ","error":""})"};
    });
    EXPECT_EQ(provider.resolve_account_id(11, "unknown"), 11);  // the names differ
    EXPECT_EQ(provider.resolve_account_id(12, " "), world::kCrazyWanna);
    EXPECT_EQ(provider.known_nickname(12), "crazy_wanna");
    EXPECT_EQ(provider.known_region(12), "eu");
    EXPECT_EQ(provider.last_found_region(), "");

    fake.http().on("GET", "/wg/player/lookup/*",
                   CannedResponse{200, R"({"accountId":671300040,"nickname":"crazy_wanna",)"
                                       R"("error":"stale"})"});
    EXPECT_EQ(provider.resolve_account_id(13, ""), 13);
}

// A search cut short by the network is remembered for five minutes only; one whose requests
// were all answered stays for the run.
TEST_F(PlayerSearch, UnansweredSearchIsTriedAgainAfterFiveMinutes) {
    fake.http().on("GET", "/wg/*", CannedResponse{503, R"({"error":"busy"})"});
    fake.http().on("GET", "/wgapi/*", CannedResponse{502, ""});
    EXPECT_EQ(provider.resolve_account_id(20, "crazy_wanna"), 20);
    const std::size_t first = all_requests();
    clock.advance(299s);
    EXPECT_EQ(provider.resolve_account_id(20, "crazy_wanna"), 20);
    EXPECT_EQ(all_requests(), first);

    fake.reset();
    wargaming_stats_api_breaker().record_success();
    clock.advance(1s);
    EXPECT_EQ(provider.resolve_account_id(20, "crazy_wanna"), world::kCrazyWanna);

    // Answered but not found: kept for the run.
    EXPECT_EQ(provider.resolve_account_id(21, "nobody_unknown"), 21);
    const std::size_t after = all_requests();
    clock.advance(10h);
    EXPECT_EQ(provider.resolve_account_id(21, "nobody_unknown"), 21);
    EXPECT_EQ(all_requests(), after);
}

}  // namespace
}  // namespace tidebell
