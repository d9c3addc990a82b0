/*
 * Runs a real StatsClient against a fake HTTP server and judges it by the records it returns and
 * by the requests the server saw. The client has three ways to ask for a roster, each used when
 * the one before gave no usable object: one POST, one GET with both lists, then one GET per player
 * on worker threads. Canned answers steer it into the way under test, and a manual clock decides
 * when cached records expire. The cache belongs to the client, so loops build a new one for each
 * round. The last test reads the configuration from environment variables and needs no server.
 */
#include "stats/stats_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "support/fake_stats_fixture.hpp"
#include "support/joining_starter.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::CountingStarter;
using testing::FakeStatsTest;
using testing::ManualClock;
using testing::RecordedRequest;
namespace world = testing::fake_world;

// The clock is a fixture member, so it outlives the clients, which the tests hold as locals and
// which read the time through it.
struct PlainClient : FakeStatsTest {
    ManualClock clock;

    std::unique_ptr<StatsClient> client(const std::string& key = "", double ttl = 300,
                                        ThreadStarter start = spawn_named_thread) {
        // The extra slashes must be stripped by the client: BlankKeysSendNoAuthorization compares
        // base_url() with the plain address, and the path filter below matches only an exact
        // "/api/players".
        return std::make_unique<StatsClient>(fake.base_url() + "///", key, 8, ttl, 6,
                                             clock.as_function(), std::move(start));
    }
    // Keeps the order in which the server recorded the requests, so index 0 is the first way tried
    // and index 1 the second.
    std::vector<RecordedRequest> players_requests() const {
        std::vector<RecordedRequest> found;
        for (auto& request : fake.http().requests()) {
            if (request.path == "/api/players") found.push_back(request);
        }
        return found;
    }
    // Batch requests fail; per-player GETs (one id) answer normally.
    void fail_batches() {
        fake.http().on("POST", "/api/players", CannedResponse{500, ""});
        auto& world = fake.world();
        // A comma in the decoded ids marks the GET for the whole roster. It gets an array instead
        // of an object, which the client does not accept, so only the per-player way is left.
        fake.http().on("GET", "/api/players", [&world](const RecordedRequest& request) {
            if (request.param("ids").find(',') != std::string::npos)
                return CannedResponse{200, "[]"};
            // The result is dereferenced at once, so the fake world has to know each id that a
            // test asks for.
            auto player = world.player_by_id(std::stoll(request.param("ids")));
            return CannedResponse{
                200,
                json{{"players", {{{"account_id", player->account_id}, {"battles", 7}}}}}.dump()};
        });
    }
};

// Account ids count up from first_id and ship ids from 100, so queries(3) pairs 1, 2, 3 with 100,
// 101, 102. The name is the same for all of them.
std::vector<PlayerQuery> queries(int count, std::int64_t first_id = 1) {
    std::vector<PlayerQuery> list;
    for (int i = 0; i < count; ++i)
        list.push_back(PlayerQuery{"p", first_id + i, 100 + i});
    return list;
}

TEST_F(PlainClient, OnePostWithTheExactBodyAnswersTheRoster) {
    auto plain = client("  k  ");
    PlayerStatsMap answer = fetch_players(
        *plain,
        {PlayerQuery{"crazy_wanna", world::kCrazyWanna, 4290689008}, PlayerQuery{"x", 1, 10}});

    auto requests = players_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compared as text, so the order of the players, the order of the keys and the lack of spaces
    // all count. Ship id 4290689008 is past the signed 32-bit range and must come through
    // unchanged.
    EXPECT_EQ(
        requests[0].body,
        R"({"players":[{"account_id":671300040,"ship_id":4290689008},{"account_id":1,"ship_id":10}]})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer k");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");

    ASSERT_EQ(answer.size(), 2u);
    const PlayerStats& crazy = answer.at(world::kCrazyWanna);
    auto player = fake.world().player_by_id(world::kCrazyWanna);
    EXPECT_EQ(crazy.battles, player->account_totals().battles);
    EXPECT_EQ(crazy.ship_battles, player->ship(4290689008)->battles);
    EXPECT_EQ(crazy.brinedex_nickname, "crazy_wanna");
}

TEST_F(PlainClient, Tier2AsksOnceWithEncodedListsWhenThePostGivesNoObject) {
    // Three kinds of refusal: a failure status, valid JSON that is not an object, and an object
    // that carries an error in place of players.
    for (CannedResponse refusal : {CannedResponse{500, ""}, CannedResponse{200, "[]"},
                                   CannedResponse{200, R"({"error": "quota"})"}}) {
        // Drops the requests of the previous round; the exact count of two below relies on it.
        fake.reset();
        fake.http().on("POST", "/api/players", refusal);
        auto plain = client();
        PlayerStatsMap answer =
            fetch_players(*plain, {PlayerQuery{"a", 1, 10}, PlayerQuery{"b", 2, 20}});
        auto requests = players_requests();
        ASSERT_EQ(requests.size(), 2u) << refusal.body;
        EXPECT_EQ(requests[1].method, "GET");
        // The two lists run in parallel: the first id belongs to the first ship. Their commas are
        // sent as %2C.
        EXPECT_EQ(requests[1].query, "ids=1%2C2&ships=10%2C20");
        EXPECT_EQ(requests[1].body, "");
        EXPECT_EQ(requests[1].header("Content-Type"), "");
        EXPECT_EQ(requests[1].header("Authorization"), "");
        EXPECT_TRUE(answer.at(1).battles.has_value());
    }
}

TEST_F(PlainClient, APlayersAnswerPastItsCapOrItsValueBudgetIsRefusedNotHeld) {
    // Under the answer cap but three bytes a value; and valid but past the cap of a players
    // answer (1 MiB: a battle's worth is some tens of kilobytes).
    std::string dense = R"({"players": [{})";
    // Stops 100 bytes short of 1 MiB, and the last steps add only a few bytes. That leaves roughly
    // 349,000 empty objects in a body the size cap alone would let through.
    while (dense.size() < (std::size_t{1} << 20) - 100)
        dense += ",{}";
    dense += "]}";
    // Spaces inside an array are valid JSON, so only the length can get this body refused: the
    // padding alone is 10 bytes over 1 MiB.
    const std::string oversized =
        R"({"players": [)" + std::string((std::size_t{1} << 20) + 10, ' ') + "]}";
    for (const std::string& body : {dense, oversized}) {
        fake.reset();
        fake.http().on("POST", "/api/players", CannedResponse{200, body});
        auto plain = client();
        std::vector<PlayerQuery> roster = queries(12);
        PlayerStatsMap answer = fetch_players(*plain, roster);
        // The refused answer counts as none: the client asks the next way (one GET of all).
        auto requests = players_requests();
        // The second request is the proof of refusal. An accepted object with an empty player list
        // would have ended the fetch after the POST, with default records for all 12 players.
        ASSERT_GE(requests.size(), 2u) << body.size();
        EXPECT_EQ(requests[1].method, "GET");
        EXPECT_EQ(answer.size(), 12u);
    }
}

TEST_F(PlainClient, Tier3AsksEachMissOnceOnAtMostSixWorkers) {
    fail_batches();
    // One count below the limit of six workers and one above it: 3 misses start 3 threads, 20
    // misses start 6.
    for (int misses : {3, 20}) {
        // Only the record of requests is cleared, because the answers set by fail_batches must
        // stay in place for the second round.
        fake.http().clear_requests();
        CountingStarter counter;
        auto plain = client("", 300, counter.starter());
        PlayerStatsMap answer = fetch_players(*plain, queries(misses, 1000));

        EXPECT_EQ(counter.started->load(), misses == 3 ? 3 : 6);
        std::map<std::string, int> per_player;
        for (const auto& request : players_requests()) {
            // Leaves out the failed POST and the GET for the whole roster, so the map counts
            // per-player requests alone.
            if (request.method == "GET" && request.param("ids").find(',') == std::string::npos)
                ++per_player[request.query];
        }
        ASSERT_EQ(per_player.size(), static_cast<std::size_t>(misses));
        for (const auto& [query, times] : per_player)
            EXPECT_EQ(times, 1) << query;
        EXPECT_EQ(per_player.count("ids=1000&ships=100"), 1u);
        ASSERT_EQ(answer.size(), static_cast<std::size_t>(misses));
        for (const auto& [id, stats] : answer)
            EXPECT_EQ(stats.battles, 7) << id;
    }
}

TEST_F(PlainClient, Tier3WorkersThatCannotStartLeaveTheWorkToTheCaller) {
    fail_batches();
    // Reports failure and never runs the function it was handed, so all four players can only have
    // been fetched on the calling thread.
    auto plain = client("", 300, [](std::string, std::function<void()>) {
        return ThreadStart{false, "no threads"};
    });
    PlayerStatsMap answer = fetch_players(*plain, queries(4));
    ASSERT_EQ(answer.size(), 4u);
    for (const auto& [id, stats] : answer)
        EXPECT_EQ(stats.battles, 7);
}

TEST_F(PlainClient, AnAnswerWithoutThePlayersCachesDefaultRecordsWithoutAGet) {
    // An empty list inside an object is still an answer, unlike the refusals above, so the client
    // does not go on to a GET.
    fake.http().on("POST", "/api/players", CannedResponse{200, R"({"players": []})"});
    auto plain = client();
    PlayerStatsMap answer = fetch_players(*plain, queries(2));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer.at(1).battles, std::nullopt);
    EXPECT_FALSE(answer.at(1).hidden);
    EXPECT_EQ(players_requests().size(), 1u);

    fetch_players(*plain, queries(2));
    EXPECT_EQ(players_requests().size(), 1u);  // served from the cache
    // Moves the age to exactly the 300 second lifetime, which already counts as expired.
    clock.advance(300s);
    fetch_players(*plain, queries(2));
    EXPECT_EQ(players_requests().size(), 2u);
}

TEST_F(PlainClient, CachedPlayersAreNotAskedAgainAndOnlyMissesAreSent) {
    auto plain = client();
    fetch_players(*plain, queries(2));
    fetch_players(*plain, queries(3));
    auto requests = players_requests();
    ASSERT_EQ(requests.size(), 2u);
    // Players 1 and 2 are still fresh, so the second POST names only the third entry of
    // queries(3).
    EXPECT_EQ(requests[1].body, R"({"players":[{"account_id":3,"ship_id":102}]})");
    EXPECT_TRUE(fetch_players(*plain, {}).empty());
    EXPECT_EQ(players_requests().size(), 2u);
}

TEST_F(PlainClient, ACacheLifetimeOfZeroOrLessFetchesEveryTime) {
    // The clock stands still in this test, so with a positive lifetime the second fetch would be
    // served from the cache and the count would be 1.
    for (double ttl : {0.0, -1.0}) {
        fake.http().clear_requests();
        auto plain = client("", ttl);
        fetch_players(*plain, queries(2));
        fetch_players(*plain, queries(2));
        EXPECT_EQ(players_requests().size(), 2u) << ttl;
    }
}

TEST_F(PlainClient, BlankKeysSendNoAuthorization) {
    auto plain = client(" \t ");
    EXPECT_EQ(plain->api_key(), "");
    EXPECT_EQ(plain->base_url(), fake.base_url());
    fetch_players(*plain, queries(1));
    ASSERT_EQ(players_requests().size(), 1u);
    EXPECT_EQ(players_requests()[0].header("Authorization"), "");
    EXPECT_EQ(stats_request_headers(*client("  k ")).at("Authorization"), "Bearer k");
    // Names and values are both encoded: a space turns into a plus sign, a comma into %2C and an
    // ampersand into %26.
    EXPECT_EQ(encode_query_pairs({"a b", "1,2"}, {"c", "&"}), "a+b=1%2C2&c=%26");
}

TEST_F(PlainClient, EveryOtherOperationGivesTheInterfaceDefault) {
    auto plain = client("k");
    const std::vector<PlayerQuery> roster = queries(2);
    EXPECT_EQ(plain->last_error(), "");
    EXPECT_TRUE(plain->stats_configured());
    EXPECT_TRUE(plain->monitor_players(roster).empty());
    EXPECT_TRUE(plain->publisher_account_stats(roster).empty());
    EXPECT_EQ(plain->resolve_account_id(world::kHenryQuan, "HenryQuan"), 0);
    EXPECT_EQ(plain->clan_tag_for_account(world::kHenryQuan, "eu"), "");
    EXPECT_TRUE(plain->clans_by_tags({"TBELL"}, "eu").empty());
    EXPECT_FALSE(plain->clan_dashboard("TBELL", "eu"));
    EXPECT_FALSE(plain->matchmaking_analysis(world::kHenryQuan, "eu"));
    EXPECT_FALSE(
        plain->simulate(world::kHenryQuan, json::object(), "eu", std::nullopt, "HenryQuan"));
    EXPECT_EQ(plain->ship_builds({4290689008}, "eu"), json::parse(R"({"builds": {}})"));
    EXPECT_EQ(plain->roster_badges({{1, 2}}, "eu", true), json::parse(R"({"badges": {}})"));
    EXPECT_EQ(plain->clan_averages({"TBELL"}, "eu"), json::parse(R"({"averages": {}})"));
    // The defaults must come without network traffic, even though this client has a key and a
    // server to talk to.
    EXPECT_EQ(fake.http().requests().size(), 0u);
}

TEST(StatsConfigFromEnv, TrimmedTextsAndSecondsWithTheirDefaults) {
    testing::EnvGuard env;
    env.set("BRINEDEX_API_URL", "  http://h/  ");
    env.set("BRINEDEX_API_KEY", "   ");
    env.set("BRINEDEX_TIMEOUT", " 2.5 ");
    // "nan" does not count as a number of seconds, so the lifetime falls back to 300.
    env.set("BRINEDEX_CACHE_TTL", "nan");
    StatsClientConfig config = stats_config_from_env();
    EXPECT_EQ(config.api_url, "http://h/");
    EXPECT_EQ(config.api_key, "");
    EXPECT_EQ(config.timeout_secs, 2.5);
    EXPECT_EQ(config.cache_ttl_secs, 300.0);
    env.unset("BRINEDEX_TIMEOUT");
    // A negative lifetime is kept as it is, not replaced by the default; the client then fetches
    // every time.
    env.set("BRINEDEX_CACHE_TTL", "-4");
    config = stats_config_from_env();
    EXPECT_EQ(config.timeout_secs, 8.0);
    EXPECT_EQ(config.cache_ttl_secs, -4.0);
}

}  // namespace
}  // namespace tidebell
