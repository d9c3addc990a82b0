// The fake statistics and publisher service, read through the program's own readers and HTTP
// layer: every later statistics test stands on these answers.
#include "fake_services/fake_stats_service.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/lenient_json.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "net/query_string.hpp"
#include "players/player_stats.hpp"
#include "players/stats_mapping.hpp"
#include "refdata/ship_db.hpp"
#include "refdata/ships.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::FakePlayer;
using testing::FakeStatsTest;
namespace world = testing::fake_world;

constexpr std::int64_t kOsprey = 4290689008;  // crazy_wanna's ship in the roster fixture

// Helpers for the two ways into the fake: service_get uses the service's own routes, publisher
// uses the publisher's routes behind the proxy address.
struct FakeService : FakeStatsTest {
    // Set before a test body runs, so that the addresses wg_api_base_url builds there lead to the
    // fake instead of the real publisher.
    FakeService() { settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url()); }

    ServiceEndpoint endpoint() const { return ServiceEndpoint{fake.base_url(), "k", "eu", 8}; }

    JsonResponse service_get(const std::string& path_and_query) const {
        return send_service_request(endpoint(), service_request(endpoint(), path_and_query),
                                    RequestProfile{});
    }
    // Asks for several players in one request. Each pair is an account and the ship wanted for it,
    // sent as two parallel lists: (1, 10) and (2, 20) become ids=1,2 and ships=10,20, so the order
    // must match.
    json players(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) const {
        std::string ids, ships;
        for (const auto& [id, ship] : pairs) {
            // The comma is put in front of every item but the first, which leaves none at the end.
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
            ships += (ships.empty() ? "" : ",") + std::to_string(ship);
        }
        JsonResponse answer = service_get("/api/monitor/players?" +
                                          build_query_string({{"ids", ids}, {"ships", ships}}));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns json. On failure the caller gets a null value and carries on.
        EXPECT_TRUE(answer.ok()) << answer.error;
        return answer.value.value_or(json());
    }
    // A GET of the publisher's API through the proxy endpoint.
    JsonResponse publisher(const std::string& region, const std::string& path,
                           QueryPairs query) const {
        // The query is taken by value, so adding the application id leaves the caller's list
        // alone. Tests of a missing id have to build their request without this helper.
        query.insert(query.begin(), {"application_id", resolve_wg_application_id()});
        return send_json(
            new_json_request(wg_api_base_url(region) + path + "?" + build_query_string(query)), {});
    }
    // Dereferences the lookup directly, so the id must be one the world knows or derives. The
    // result is a copy.
    FakePlayer player(std::int64_t id) const { return *fake.world().player_by_id(id); }
};

// Sends the answer through the program's own batch reader and compares it with the world's
// figures, so a change of shape on either side shows up here. Five ids go in and five entries must
// come out, including those with no figures.
TEST_F(FakeService, PlayersAnswerCarriesTheWorldsFiguresInTheBatchReadersShape) {
    const std::vector<std::int64_t> ids = {world::kCrazyWanna, world::kHenryQuan,
                                           world::kHiddenHarbor, world::kFreshRecruit, 777};
    // All five ask for the same ship, so the differences in the result come from the players
    // alone.
    json answer = players({{world::kCrazyWanna, kOsprey},
                           {world::kHenryQuan, kOsprey},
                           {world::kHiddenHarbor, kOsprey},
                           {world::kFreshRecruit, kOsprey},
                           {777, kOsprey}});
    auto stats = player_stats_from_batch_answer(answer, ids);
    ASSERT_EQ(stats.size(), ids.size());

    const FakePlayer crazy = player(world::kCrazyWanna);
    const PlayerStats& s = stats.at(world::kCrazyWanna);
    EXPECT_EQ(s.battles, crazy.account_totals().battles);
    EXPECT_EQ(s.account_wins, crazy.account_totals().wins);
    EXPECT_EQ(s.account_pr, crazy.account_pr());
    // The ship figures and the account figures are separate fields: battles and account_wins cover
    // the account, while ship_battles, wins and pr cover the ship asked for.
    EXPECT_EQ(s.ship_battles, crazy.ship(kOsprey)->battles);
    EXPECT_EQ(s.wins, crazy.ship(kOsprey)->wins);
    EXPECT_EQ(s.pr, crazy.ship_pr(kOsprey));
    EXPECT_EQ(s.brinedex_nickname, "crazy_wanna");
    EXPECT_EQ(s.brinedex_region, "eu");
    EXPECT_EQ(s.stats_updated_at, world::kStatsUpdatedAt);
    EXPECT_TRUE(player_stats_resolved(s));

    EXPECT_EQ(stats.at(world::kHenryQuan).clan_tag, "TBELL");
    EXPECT_TRUE(stats.at(world::kHenryQuan).no_ship_stats);  // he sails another ship
    // A hidden profile is flagged and its battles stay unset, which is different from a count of
    // zero.
    EXPECT_TRUE(stats.at(world::kHiddenHarbor).hidden);
    EXPECT_FALSE(stats.at(world::kHiddenHarbor).battles);
    // Here the account has no figures to show, and the reader reports that with its own flag
    // rather than as hidden.
    EXPECT_TRUE(stats.at(world::kFreshRecruit).no_pvp_stats);
    // Any other id gets figures derived from it, the same every time.
    EXPECT_TRUE(player_stats_resolved(stats.at(777)));
    // player(777) asks the world directly, so equal battles show that the HTTP answer and the
    // world derive the same player.
    EXPECT_EQ(stats.at(777).battles, player(777).account_totals().battles);
    EXPECT_EQ(stats.at(777).brinedex_nickname, "Sailor_777");
}

// Walks through the states of an account the service does not know yet: pending for as long as no
// preload was sent, pending for a fixed number of polls after it, then indexed.
TEST_F(FakeService, TheLateIndexerAppearsOnlyAfterItsPreloadAndAFewPolls) {
    // Each call sends a request and so counts as a poll once the preload is in. An extra call
    // would move the point at which the figures appear.
    auto late = [&] {
        return player_stats_from_batch_answer(players({{world::kLateIndexer, kOsprey}}),
                                              {world::kLateIndexer})
            .at(world::kLateIndexer);
    };
    for (int poll = 0; poll < 3; ++poll) {  // polls before the preload do not count
        // The answer is kept so that both flags are read from a single poll.
        PlayerStats waiting = late();
        EXPECT_TRUE(waiting.not_indexed);
        EXPECT_TRUE(waiting.preload_pending);
    }
    HttpRequest preload = service_request(endpoint(), "/api/monitor/players/preload");
    // The inner braces become an array, as their first item is not a string, giving {"ids": [late
    // id, 5]}. The second id makes the list longer than one.
    preload.body = compact_json(json{{"ids", {world::kLateIndexer, 5}}});
    // This assignment replaces the request's headers, so the full service set is built again with
    // the content type added.
    preload.headers = service_headers(endpoint(), HeaderPair{"Content-Type", "application/json"});
    JsonResponse queued = send_service_request(endpoint(), preload, RequestProfile{});
    ASSERT_TRUE(queued.ok()) << queued.error;
    // With n as kPollsBeforeIndexed, polls 1 to n are still pending and poll n + 1, made just
    // below, has the figures.
    for (int poll = 0; poll < world::kPollsBeforeIndexed; ++poll)
        EXPECT_TRUE(late().preload_pending) << poll;
    PlayerStats indexed = late();
    EXPECT_FALSE(indexed.not_indexed);
    EXPECT_TRUE(player_stats_resolved(indexed));
    EXPECT_EQ(indexed.battles, player(world::kLateIndexer).account_totals().battles);

    fake.reset();  // the world forgets the preload
    EXPECT_TRUE(late().not_indexed);
}

// Reads single accounts through the service's /wg routes with the same readers the program uses.
// The realm is part of the path, so a known id under the wrong realm is an error and not an empty
// answer.
TEST_F(FakeService, ServiceProxyOfPublisherDataAndClanOfOneAccount) {
    JsonResponse data = service_get("/wg/player/eu/" + std::to_string(world::kCrazyWanna));
    ASSERT_TRUE(data.ok()) << data.error;
    // The ship id passed here picks which of the account's ships fills ship_battles and wins.
    PlayerStats s = player_stats_from_account_json(*data.value, kOsprey);
    const FakePlayer crazy = player(world::kCrazyWanna);
    EXPECT_EQ(s.battles, crazy.account_totals().battles);
    EXPECT_EQ(s.ship_battles, crazy.ship(kOsprey)->battles);
    EXPECT_EQ(s.wins, crazy.ship(kOsprey)->wins);

    // A hidden account is still a successful answer with a body; the reader turns it into a flag.
    PlayerStats hidden = player_stats_from_account_json(
        *service_get("/wg/player/eu/" + std::to_string(world::kHiddenHarbor)).value, kOsprey);
    EXPECT_TRUE(hidden.hidden);
    // The account lives in another realm.
    EXPECT_EQ(service_get("/wg/player/na/" + std::to_string(world::kCrazyWanna)).error,
              "Player not found");

    JsonResponse clan = service_get("/wg/player/eu/" + std::to_string(world::kHenryQuan) + "/clan");
    EXPECT_EQ(clan_tag_from_json(*clan.value), "TBELL");
    // An account without a clan also gets a body, which the reader turns into an empty tag.
    clan = service_get("/wg/player/eu/" + std::to_string(world::kCrazyWanna) + "/clan");
    EXPECT_EQ(clan_tag_from_json(*clan.value), "");
}

// Covers three kinds of name: one the world has, one it refuses to find, and one it makes up a
// player for.
TEST_F(FakeService, SearchAndLookUpFindTheWorldsPlayersAndRememberDerivedNames) {
    // The lower-case part of a name is enough, and the region limits the search to that realm.
    // Exactly one result is expected, well under the limit of 5.
    JsonResponse found =
        service_get("/wg/search/players?" +
                    build_query_string({{"q", "north"}, {"region", "na"}, {"limit", "5"}}));
    ASSERT_TRUE(found.ok());
    ASSERT_EQ((*found.value)["results"].size(), 1u);
    EXPECT_EQ((*found.value)["results"][0]["account_id"], world::kNorthStar);
    EXPECT_EQ((*found.value)["results"][0]["region"], "na");

    // Not finding anyone is a success with an empty list, not an error.
    found = service_get("/wg/search/players?" + build_query_string({{"q", "Unknown_Sailor"}}));
    EXPECT_TRUE((*found.value)["results"].empty());

    // The space in the name means it has to survive encoding in the query string and decoding in
    // the fake.
    found = service_get("/wg/search/players?" + build_query_string({{"q", "Brand New"}}));
    ASSERT_EQ((*found.value)["results"].size(), 1u);
    const std::int64_t derived = (*found.value)["results"][0]["account_id"];
    // No region was sent, so the made-up id must fall in the range that the program's own rule
    // assigns to "eu".
    EXPECT_EQ(region_from_account_id(derived), "eu");
    // The search has to come first, since it ties this name to the id. An id nobody searched for
    // gets a made-up name instead, as Sailor_777 shows in the batch test.
    JsonResponse lookup = service_get("/wg/player/lookup/" + std::to_string(derived));
    ASSERT_TRUE(lookup.ok());
    EXPECT_EQ((*lookup.value)["accountId"], derived);
    EXPECT_EQ((*lookup.value)["nickname"], "Brand New");
    EXPECT_EQ((*lookup.value)["region"], "eu");
    // Zero is not turned into a made-up player, unlike an unlisted id such as 777.
    EXPECT_EQ(service_get("/wg/player/lookup/0").error, "Player not found");
}

// One request mixes a normal, a hidden and a foreign account, because the publisher reports all
// three inside a single successful envelope.
TEST_F(FakeService, PublisherAccountsInTheirEnvelopeWithNullForOtherRealmsAndHiddenProfiles) {
    JsonResponse info = publisher("eu", "/wows/account/info/",
                                  {{"account_id", std::to_string(world::kCrazyWanna) + "," +
                                                      std::to_string(world::kHiddenHarbor) + "," +
                                                      std::to_string(world::kNorthStar)},
                                   {"fields", "hidden_profile,statistics.pvp.battles"}});
    ASSERT_TRUE(info.ok()) << info.error;
    const json& answer = *info.value;
    EXPECT_EQ(answer["status"], "ok");
    // The count covers the ids asked for, not the accounts found: it is 3 although one of the
    // entries is null.
    EXPECT_EQ(answer["meta"]["count"], 3);
    EXPECT_EQ(answer["meta"]["hidden"], json::array({world::kHiddenHarbor}));
    const json& data = answer["data"];
    // data is const, and reading a const json object with [] needs the key to exist. The foreign
    // account must therefore be present with an explicit null, not left out.
    EXPECT_TRUE(data[std::to_string(world::kNorthStar)].is_null());
    EXPECT_TRUE(data[std::to_string(world::kHiddenHarbor)]["hidden_profile"]);
    EXPECT_TRUE(data[std::to_string(world::kHiddenHarbor)]["statistics"].is_null());
    // Ship 0 asks for no particular ship, as only the account totals matter here. Wins are found
    // although "fields" names only battles, so the fake does not cut its answer down to the
    // requested fields.
    PlayerStats crazy = player_stats_from_account_json(data[std::to_string(world::kCrazyWanna)], 0);
    EXPECT_EQ(crazy.battles, player(world::kCrazyWanna).account_totals().battles);
    EXPECT_EQ(crazy.account_wins, player(world::kCrazyWanna).account_totals().wins);

    JsonResponse fresh = publisher("eu", "/wows/account/info/",
                                   {{"account_id", std::to_string(world::kFreshRecruit)}});
    // empty() holds for null as well as for an empty object or array, so this accepts any of those
    // forms of "no battles".
    EXPECT_TRUE(
        (*fresh.value)["data"][std::to_string(world::kFreshRecruit)]["statistics"]["pvp"].empty());
}

// The HTTP layer turns the error object into text of the form MESSAGE (code). The body is kept
// next to the error, so callers can still read which field was wrong.
TEST_F(FakeService, PublisherErrorsComeAsStatusErrorWithAnErrorObject) {
    // Two letters are below the search's minimum length.
    JsonResponse short_search =
        publisher("eu", "/wows/account/list/", {{"search", "ab"}, {"type", "startswith"}});
    EXPECT_EQ(short_search.error, "NOT_ENOUGH_SEARCH_LENGTH (407)");
    ASSERT_TRUE(short_search.value);
    EXPECT_EQ((*short_search.value)["status"], "error");
    EXPECT_EQ((*short_search.value)["error"]["field"], "search");

    // Built by hand because publisher() would add the application id whose absence is tested.
    JsonResponse no_id =
        send_json(new_json_request(wg_api_base_url("eu") + "/wows/account/info/?account_id=1"), {});
    EXPECT_EQ(no_id.error, "APPLICATION_ID_NOT_SPECIFIED (402)");

    JsonResponse list = publisher("eu", "/wows/account/list/",
                                  {{"search", "henry"}, {"type", "startswith"}, {"limit", "10"}});
    ASSERT_TRUE(list.ok());
    // The whole array is compared, so an extra match or an extra key in the entry would fail, not
    // just a wrong name.
    EXPECT_EQ((*list.value)["data"],
              json::parse(R"([{"account_id": 671163302, "nickname": "HenryQuan"}])"));
    list = publisher("eu", "/wows/account/list/", {{"search", "unknown_player"}});
    EXPECT_TRUE((*list.value)["data"].empty());
    EXPECT_EQ((*list.value)["meta"]["count"], 0);
}

// Follows the two steps from an account to a clan tag, account to clan id and clan id to tag, then
// checks the figures per ship.
TEST_F(FakeService, PublisherClansAndShipStatistics) {
    JsonResponse members = publisher("eu", "/wows/clans/accountinfo/",
                                     {{"account_id", std::to_string(world::kHenryQuan) + "," +
                                                         std::to_string(world::kCrazyWanna)},
                                      {"fields", "clan_id"}});
    ASSERT_TRUE(members.ok());
    const json& data = (*members.value)["data"];
    // Both sides are optional-aware: a missing or unreadable clan id gives an empty optional,
    // which is unequal to the expected id, so the test fails without throwing.
    EXPECT_EQ(json_as_i64_opt(data[std::to_string(world::kHenryQuan)]["clan_id"]),
              world::kTbellClanId);
    // Having no clan is a null entry under the account's id, in the same form as an account from
    // another realm.
    EXPECT_TRUE(data[std::to_string(world::kCrazyWanna)].is_null());
    JsonResponse clans =
        publisher("eu", "/wows/clans/info/",
                  {{"clan_id", std::to_string(world::kTbellClanId)}, {"fields", "tag"}});
    EXPECT_EQ((*clans.value)["data"][std::to_string(world::kTbellClanId)]["tag"], "TBELL");

    JsonResponse ships =
        publisher("eu", "/wows/ships/stats/", {{"account_id", std::to_string(world::kCrazyWanna)}});
    ASSERT_TRUE(ships.ok());
    const json& list = (*ships.value)["data"][std::to_string(world::kCrazyWanna)];
    ASSERT_EQ(list.size(), player(world::kCrazyWanna).ships.size());
    // The ship's place in the list is not assumed. Without this flag the loop would pass without
    // checking anything if the ship were absent.
    bool osprey = false;
    for (const json& ship : list) {
        if (ship["ship_id"] != kOsprey) continue;
        osprey = true;
        EXPECT_EQ(ship["pvp"]["battles"], player(world::kCrazyWanna).ship(kOsprey)->battles);
    }
    EXPECT_TRUE(osprey);
    JsonResponse hidden = publisher("eu", "/wows/ships/stats/",
                                    {{"account_id", std::to_string(world::kHiddenHarbor)}});
    // A hidden account has null in place of its list of ships, and its id is repeated in meta so
    // that the cause can be told apart from an unknown account.
    EXPECT_TRUE((*hidden.value)["data"][std::to_string(world::kHiddenHarbor)].is_null());
    EXPECT_EQ((*hidden.value)["meta"]["hidden"], json::array({world::kHiddenHarbor}));
}

// What CB Live asks for: the ladder, the games (all, or one clan's) and a game's end screen,
// whose teams come as JSON text.
TEST_F(FakeService, ClanBattleLadderGamesAndEndScreens) {
    // Sends a bare request without the service headers that service_get adds, so these routes have
    // to answer without a key.
    const auto get = [&](const std::string& path) {
        return send_json(new_json_request(fake.base_url() + path), RequestOptions{});
    };
    const JsonResponse ladder = get("/api/monitor/cb-standings?region=eu");
    ASSERT_TRUE(ladder.ok()) << ladder.error;
    EXPECT_EQ((*ladder.value)["standings"][1]["tag"], "IRON");
    EXPECT_EQ((*ladder.value)["standings"].size(), 5u);

    const JsonResponse all = get("/api/monitor/cb-matchups?region=eu");
    // The filter leaves three of the four games, so one game is played without this clan.
    const JsonResponse iron = get("/api/monitor/cb-matchups?region=eu&clan=IRON");
    ASSERT_TRUE(all.ok() && iron.ok());
    EXPECT_EQ((*all.value)["matchups"].size(), 4u);
    EXPECT_EQ((*iron.value)["matchups"].size(), 3u);
    // Copied out, as the id and both clan tags are needed again for the end screen below.
    const json game = (*iron.value)["matchups"][0];
    EXPECT_EQ(game["clanA"], "IRON");

    const JsonResponse detail =
        get("/api/monitor/cb-matchups/" + std::to_string(game["id"].get<std::int64_t>()));
    ASSERT_TRUE(detail.ok());
    // The roster is parsed a second time because it arrives as a string inside the answer.
    // get<std::string>() throws if it ever comes as a plain object, which would fail the test.
    const json roster = json::parse((*detail.value)["roster"].get<std::string>());
    EXPECT_EQ(roster["teamA"].size(), 7u);
    // Ties the two answers together: the players of team B must carry the tag that the list of
    // games gives as clanB.
    EXPECT_EQ(roster["teamB"][0]["clan"], game["clanB"]);
    EXPECT_EQ(get("/api/monitor/cb-matchups/1").error, "Game not found");
}

// TIDEBELL_ENCYCLOPEDIA_URL points the ship database at the fake: every ship of the roster
// fixtures (the real roster's too) with its name, class and nation, and its contour picture.
TEST_F(FakeService, TheEncyclopediaAndContoursOfTheWorldsShips) {
    // The variable has to be set before the options are made. The slash at the end is there to be
    // removed; if it stayed, the picture address below would contain a double slash.
    settings.env().set("TIDEBELL_ENCYCLOPEDIA_URL", fake.encyclopedia_url() + "/");
    const ShipDbOptions options = default_ship_db_options();
    // Comparing the whole list shows that the override is the only address, so there is no second
    // one to fall back to.
    EXPECT_EQ(options.encyclopedia_bases, std::vector<std::string>{fake.encyclopedia_url()});
    const auto data = fetch_encyclopedia_data(options);
    ASSERT_TRUE(data);
    const ShipMap ships = ships_from_encyclopedia(*data);
    // Equal sizes mean the reader dropped no ship, which a check of a single ship would miss.
    ASSERT_EQ(ships.size(), fake.world().ships().size());
    const ShipInfo& osprey = ships.at(kOsprey);
    EXPECT_EQ(osprey.name, "Osprey");
    EXPECT_EQ(osprey.ship_class, "DD");
    EXPECT_EQ(osprey.tier, 9);
    EXPECT_EQ(osprey.nation, "uk");

    const ShipDb db = new_ship_db(options);
    // The database is filled by hand from the parsed answer, and only then marked as loaded,
    // before the first lookup.
    replace_ships(db, ships);
    db.load->loaded = true;  // loaded here: no refresh thread of its own
    const std::string url = *ship_icon_url(db, kOsprey);
    EXPECT_EQ(url, fake.encyclopedia_url() + "/icons/vehicle/contour/4290689008.png");
    // Follows the address the database gave, so the test shows that the picture is really served
    // there and not just that the text looks right. In the signature check below, a missing match
    // gives npos, which is far above 8 and fails too.
    const TextResponse picture = send_text(new_json_request(url), RequestOptions{});
    ASSERT_TRUE(picture.ok()) << picture.error;
    // Read as text the signature's first byte is replaced; the rest of the header stays.
    EXPECT_LT(picture.text.find("PNG\r\n"), 8u);
    // IHDR names the first chunk of a PNG file, so finding it shows that the body goes on past the
    // signature.
    EXPECT_NE(picture.text.find("IHDR"), std::string::npos);
}

// Changes to the fake's routes last until reset, so a test can force a failure and then return to
// the normal answers within one run.
TEST_F(FakeService, ATestCanOverrideOneRouteAndResetTakesItBack) {
    // The empty body leaves no message to report, so the error text is made from the status alone.
    fake.http().on("GET", "/api/monitor/health", testing::CannedResponse{503, ""});
    EXPECT_EQ(service_get("/api/monitor/health").error, "HTTP 503");
    fake.reset();
    EXPECT_TRUE(service_get("/api/monitor/health").ok());
    // The address has the service's host as a prefix, followed by .localhost and the fake's port.
    // That is the look-alike form which gets the service provider without the built-in key.
    EXPECT_EQ(fake.site_url(), "http://" + std::string(kStatsServiceHost) +
                                   ".localhost:" + std::to_string(fake.http().port()));
}

}  // namespace
}  // namespace tidebell
