/*
 * Checks how loosely shaped JSON answers become PlayerStats records. Small helpers settle the
 * region and the clan tag; larger mappers read a single player, a batch or list of players, or a
 * whole account with its ships, accepting several key names and numeric texts. The batch mappers
 * return a map by account id, limited to the ids asked for. Two combining functions then join
 * records from different sources, with the first argument taking precedence for account values.
 */
#include "players/stats_mapping.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tidebell {
namespace {

using nlohmann::json;

TEST(RegionFromAccountId, Ranges) {
    struct Case {
        std::int64_t id;
        std::optional<std::string> region;
    };
    // The cases sit on both sides of each boundary: below 500,000,000 there is no region, then
    // "eu", "na" from 1,000,000,000 and "asia" from 2,000,000,000. The last id does not fit in 32
    // bits and still maps.
    const std::vector<Case> cases = {
        {-1, std::nullopt},    {0, std::nullopt},       {499'999'999, std::nullopt},
        {500'000'000, "eu"},   {999'999'999, "eu"},     {1'000'000'000, "na"},
        {1'999'999'999, "na"}, {2'000'000'000, "asia"}, {9'000'000'000, "asia"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(region_from_account_id(c.id), c.region) << c.id;
}

// Case and surrounding spaces are ignored, and several names lead to one region. An unknown name
// gives an empty text, not a default region.
TEST(NormalizedServiceRegion, Aliases) {
    EXPECT_EQ(normalized_service_region(" EU "), "eu");
    EXPECT_EQ(normalized_service_region("us"), "na");
    EXPECT_EQ(normalized_service_region("NA"), "na");
    EXPECT_EQ(normalized_service_region("sea"), "asia");
    EXPECT_EQ(normalized_service_region("SG"), "asia");
    EXPECT_EQ(normalized_service_region(""), "");
    EXPECT_EQ(normalized_service_region("mars"), "");
}

TEST(ClanTagFromJson, KeyOrderAndTrimming) {
    struct Case {
        const char* text;
        const char* tag;
    };
    // A key whose text is blank after trimming is passed over and the next one tried, so "  "
    // gives way to "TIDE". "clan" may be a text or an object and comes before "tag"; a null there
    // falls through to it. A number is not turned into a tag.
    const std::vector<Case> cases = {
        {R"({"clan_tag": " SALT ", "clanTag": "X"})", "SALT"},
        {R"({"clan_tag": "  ", "clanTag": "TIDE"})", "TIDE"},
        {R"({"clan_tag_name": "NAME"})", "NAME"},
        {R"({"clan": "TXT", "tag": "LAST"})", "TXT"},
        {R"({"clan": {"tag": "", "clanTag": "OBJ"}})", "OBJ"},
        {R"({"clan": {"clan_tag": "DEEP"}, "tag": "LAST"})", "DEEP"},
        {R"({"clan": null, "tag": " LAST "})", "LAST"},
        {R"({"clan_tag": 5})", ""},
        {R"({})", ""},
        {R"("SALT")", ""},
        {R"(["SALT"])", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clan_tag_from_json(json::parse(c.text)), c.tag) << c.text;
}

TEST(ServicePlayer, ReadsSeveralKeyNamesAndNumericTexts) {
    json player = json::parse(R"({
        "accountId": 600000001, "nickname": " Ada ", "region": "US", "clanTag": "SALT",
        "accountWinRate": "54.5%", "battles": "1200", "accountWins": 654,
        "shipWinRate": 61.25, "shipBattles": 80, "shipWins": 49,
        "avgDamage": "84000", "accountAvgDamage": 51000, "accountAvgFrags": 0.9, "avgFrags": 1.1,
        "pr": "1875", "prEstimated": true, "accountPr": 1620,
        "avgXp": 1650, "accountAvgXp": null,
        "updatedAt": "2024-05-01T12:00:00Z",
        "form": {"winRate": "58.1%", "battles": 84, "days": 14},
        "baselineOnly": true
    })");
    PlayerStats s = player_stats_from_service_json(player);
    // A trailing percent sign is dropped; the number is not scaled to a fraction.
    EXPECT_EQ(s.account_wr, 54.5);
    EXPECT_EQ(s.battles, 1200);
    EXPECT_EQ(s.account_wins, 654);
    EXPECT_EQ(s.ship_wr, 61.25);
    EXPECT_EQ(s.ship_battles, 80);
    // Names without an account prefix go to the ship's side, so "shipWins" lands in wins while
    // "accountWins" lands in account_wins.
    EXPECT_EQ(s.wins, 49);
    EXPECT_EQ(s.avg_damage, 84000.0);
    EXPECT_EQ(s.account_avg_damage, 51000.0);
    EXPECT_EQ(s.account_avg_frags, 0.9);
    EXPECT_EQ(s.frags, 1.1);
    EXPECT_EQ(s.pr, 1875.0);
    EXPECT_TRUE(s.pr_estimated);
    EXPECT_EQ(s.account_pr, 1620.0);
    // The answer gives no estimate mark for the account rating, so it stays false and does not
    // copy the ship's.
    EXPECT_FALSE(s.account_pr_estimated);
    EXPECT_EQ(s.avg_xp, 1650.0);
    // A null is treated as absent and is not turned into 0.
    EXPECT_FALSE(s.account_avg_xp);
    // The UTC date text becomes Unix seconds.
    EXPECT_EQ(s.stats_updated_at, 1714564800);
    // The form values are nested in the answer but stored flat in the record.
    EXPECT_EQ(s.form_winrate, 58.1);
    EXPECT_EQ(s.form_battles, 84);
    EXPECT_EQ(s.form_days, 14);
    EXPECT_EQ(s.brinedex_nickname, "Ada");
    // The region passes through the aliases, so "US" is stored as "na".
    EXPECT_EQ(s.brinedex_region, "na");
    EXPECT_EQ(s.clan_tag, "SALT");
    EXPECT_TRUE(s.baseline_only);
    EXPECT_FALSE(s.not_indexed);
}

TEST(ServicePlayer, UnusableValuesStayAbsentAndMillisecondsBecomeSeconds) {
    PlayerStats s = player_stats_from_service_json(json::parse(
        R"({"account_wr": "n/a", "winRate": 50, "battles": "1,200", "pr": "nan",
            "stats_updated_at": 1714564800000})"));
    EXPECT_FALSE(s.account_wr);  // the first present key wins even when it does not convert
    // Thousands separators are not understood, and the count is left absent instead of being read
    // as 1.
    EXPECT_FALSE(s.battles);
    // Many number parsers accept "nan"; here it must not become a rating.
    EXPECT_FALSE(s.pr);
    // A value this large can only be milliseconds for a present-day date, so it is divided by
    // 1000.
    EXPECT_EQ(s.stats_updated_at, 1714564800);
}

TEST(ServicePlayer, UpdatedAtTextMustNameARealDate) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // Impossible dates are refused instead of rolling over: 29 February exists in 2024 but in 2023
    // it does not become 1 March. Hour 24 is refused as well.
    const Case cases[] = {
        {"2024-02-29T00:00:00Z", 1709164800},  // leap day
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-45T00:00:00Z", std::nullopt},  // once silently a date in 2025
        {"2024-01-32T00:00:00Z", std::nullopt},
        {"2024-01-01T24:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        PlayerStats s = player_stats_from_service_json(json{{"updatedAt", c.text}});
        EXPECT_EQ(s.stats_updated_at, c.seconds) << c.text;
    }
}

TEST(BatchAnswer, ListsKeyedObjectsAndNotIndexedMarks) {
    const std::vector<std::int64_t> ids = {10, 20, 30, 40, 50};
    // Exercises the three key names for an id, an entry that is not an object, and marks given as
    // a number, a numeric text or an object with an id.
    json listed = json::parse(R"({
        "players": [
            {"account_id": 10, "battles": 500, "pr": 1400},
            {"id": 20, "battles": 0},
            {"accountId": 99, "battles": 7},
            "junk"
        ],
        "not_indexed": [20, "30"],
        "needsPreload": [{"id": 40}],
        "unindexed": [60]
    })");
    auto map = player_stats_from_batch_answer(listed, ids);
    EXPECT_EQ(map.size(), 4u);  // 10, 20, 30, 40; 99 and 60 were not asked for; 50 is missing
    EXPECT_EQ(map.at(10).battles, 500);
    EXPECT_FALSE(map.at(10).not_indexed);
    EXPECT_TRUE(map.at(20).not_indexed);
    EXPECT_TRUE(map.at(20).preload_pending);  // battles 0 is not resolved
    EXPECT_TRUE(map.at(30).not_indexed);
    // An account known only from a mark still gets a record, with flags but no numbers, so the
    // caller can tell it from one the answer never mentioned.
    EXPECT_TRUE(map.at(30).preload_pending);
    EXPECT_FALSE(map.at(30).battles);
    EXPECT_TRUE(map.at(40).preload_pending);
    EXPECT_FALSE(map.count(50));

    // In the keyed form a numeric key is the account id, so the first entry needs no id inside.
    // The key "x" is no number, and there the entry's own id, 30, is used.
    json keyed = json::parse(R"({"data": {"10": {"battles": 3}, "20": {"account_id": 20,
        "pr": 900, "notIndexed": true}, "x": {"id": 30, "pr": 1}}})");
    auto by_key = player_stats_from_batch_answer(keyed, ids);
    EXPECT_EQ(by_key.at(10).battles, 3);
    EXPECT_TRUE(by_key.at(20).not_indexed);
    // The mark alone does not make an account pending: the preload flag is set only while the
    // record is still unresolved.
    EXPECT_FALSE(by_key.at(20).preload_pending);  // resolved by its PR
    EXPECT_EQ(by_key.at(30).pr, 1.0);

    json bare_list = json::parse(R"([{"account_id": 10, "hidden": true}])");
    EXPECT_TRUE(player_stats_from_batch_answer(bare_list, ids).at(10).hidden);
    // An answer of the wrong type gives an empty map, not an exception.
    EXPECT_TRUE(player_stats_from_batch_answer(json("oops"), ids).empty());
}

TEST(PlayersAnswer, IdsFromAccountIdKeysOnly) {
    const std::vector<std::int64_t> ids = {10, 20};
    json answer = json::parse(R"({"players": [{"account_id": 10, "pr": 1}, {"id": 20, "pr": 2}],
                                  "not_indexed": [20]})");
    auto map = player_stats_from_players_answer(answer, ids);
    // Unlike the batch mapper, this one does not accept "id" in a list and creates no record from
    // a not-indexed mark, so account 20 is missing from the map. The keyed form below still takes
    // the id from the key.
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(10).pr, 1.0);
    auto keyed =
        player_stats_from_players_answer(json::parse(R"({"data": {"20": {"pr": 2}}})"), ids);
    EXPECT_EQ(keyed.at(20).pr, 2.0);
}

TEST(AccountJson, PublisherTotalsBecomeAveragesAndTheShipEntryIsFound) {
    json account = json::parse(R"({
        "account_id": 600000001, "nickname": "Ada", "clan": {"tag": "SALT"},
        "hidden_profile": false,
        "statistics": {"pvp": {"battles": 150, "wins": 100, "damage_dealt": 1000000,
                               "frags": 100, "xp": 180000}},
        "ships": [
            {"ship_id": 1, "pvp": {"battles": 10, "wins": 6, "damage_dealt": 500000,
                                   "frags": 12, "xp": 15000}},
            {"ship_id": 2, "pvp": {"battles": 4, "wins": 1, "damage_dealt": 1, "frags": 0}}
        ]
    })");
    PlayerStats s = player_stats_from_account_json(account, 1);
    EXPECT_EQ(s.battles, 150);
    EXPECT_EQ(s.account_wins, 100);
    // Totals are divided by the battle count and rounded by kind: 100 / 150 gives 66.67 percent
    // and 0.67 frags with two decimals, while 1,000,000 / 150 = 6666.67 damage becomes 6667.
    EXPECT_EQ(s.account_wr, 66.67);
    EXPECT_EQ(s.account_avg_damage, 6667.0);
    EXPECT_EQ(s.account_avg_frags, 0.67);
    EXPECT_EQ(s.account_avg_xp, 1200.0);
    // The ship's values come from the entry with id 1 alone: 6 of 10 wins is 60 percent, 500,000 /
    // 10 is 50,000 damage and 12 / 10 is 1.2 frags.
    EXPECT_EQ(s.ship_battles, 10);
    EXPECT_EQ(s.wins, 6);
    EXPECT_EQ(s.ship_wr, 60.0);
    EXPECT_EQ(s.avg_damage, 50000.0);
    EXPECT_EQ(s.frags, 1.2);
    EXPECT_EQ(s.avg_xp, 1500.0);
    // These totals carry no rating, and the mapper does not compute one.
    EXPECT_FALSE(s.pr);
    EXPECT_FALSE(s.hidden);
    EXPECT_EQ(s.clan_tag, "SALT");
    EXPECT_EQ(s.brinedex_nickname, "Ada");

    // A ship that is not in the list leaves the ship values absent, not zero, and does not disturb
    // the account's.
    PlayerStats other_ship = player_stats_from_account_json(account, 3);
    EXPECT_FALSE(other_ship.ship_battles);
    EXPECT_EQ(other_ship.battles, 150);

    // The other accepted shape has ships keyed by id and ready-made averages. The same names mean
    // different things by place: "battles" inside the ship entry is the ship's count, at the top
    // the account's.
    json keyed = json::parse(R"({"ships": {"7": {"battles": 20, "winRate": "55%", "pr": 1300}},
                                 "winRate": 52.1, "battles": 900, "accountPr": 1250})");
    PlayerStats flat = player_stats_from_account_json(keyed, 7);
    EXPECT_EQ(flat.ship_battles, 20);
    EXPECT_EQ(flat.ship_wr, 55.0);
    EXPECT_EQ(flat.pr, 1300.0);
    EXPECT_EQ(flat.account_wr, 52.1);
    EXPECT_EQ(flat.battles, 900);
    EXPECT_EQ(flat.account_pr, 1250.0);

    // A hidden profile comes with null statistics, so the flag must be read even when there are no
    // numbers.
    PlayerStats hidden = player_stats_from_account_json(
        json::parse(R"({"hidden_profile": true, "statistics": null})"), 1);
    EXPECT_TRUE(hidden.hidden);
    EXPECT_FALSE(hidden.battles);
    EXPECT_FALSE(player_stats_from_account_json(json(nullptr), 1).hidden);
}

PlayerStats account_only() {
    PlayerStats s;
    s.account_wr = 50.0;
    s.battles = 1000;
    s.account_pr = 1100;
    s.account_pr_estimated = true;
    s.clan_tag = "OLD";
    return s;
}

// Overlaps account_only with clearly different values, such as 99.0 against 50.0 and "NEW" against
// "OLD", so a value taken from the wrong side shows. The average damage, form days and region are
// missing there and can be filled.
PlayerStats ship_and_more() {
    PlayerStats s;
    s.ship_wr = 60.0;
    s.ship_battles = 40;
    s.wins = 24;
    s.avg_damage = 70000;
    s.frags = 1.1;
    s.pr = 1800;
    s.pr_estimated = true;
    s.avg_xp = 1500;
    s.account_wr = 99.0;
    s.account_avg_damage = 52000;
    s.account_pr = 1;
    s.form_days = 7;
    s.brinedex_region = "eu";
    s.clan_tag = "NEW";
    s.hidden = true;
    return s;
}

TEST(MergePlayerStats, FillsOnlyMissingAccountValuesAndTexts) {
    PlayerStats merged = merge_player_stats(account_only(), ship_and_more());
    EXPECT_EQ(merged.account_wr, 50.0);             // kept
    EXPECT_EQ(merged.account_avg_damage, 52000.0);  // filled
    EXPECT_EQ(merged.account_pr, 1100.0);           // kept with its flag
    // The second record's flag is false, so true here shows that the flag stayed with the value it
    // describes.
    EXPECT_TRUE(merged.account_pr_estimated);
    EXPECT_EQ(merged.form_days, 7);
    EXPECT_EQ(merged.brinedex_region, "eu");
    EXPECT_EQ(merged.clan_tag, "OLD");
    EXPECT_FALSE(merged.ship_battles);  // ship values stay the first's
    EXPECT_FALSE(merged.pr);
    EXPECT_FALSE(merged.hidden);  // flags stay the first's

    // When the first record has no account rating, value and flag are taken together; otherwise an
    // estimate would pass for an exact rating.
    PlayerStats no_pr;
    PlayerStats with_pr;
    with_pr.account_pr = 1500;
    with_pr.account_pr_estimated = true;
    PlayerStats taken = merge_player_stats(no_pr, with_pr);
    EXPECT_EQ(taken.account_pr, 1500.0);
    EXPECT_TRUE(taken.account_pr_estimated);
}

TEST(OverlayPlayerStats, TakesShipValuesOnlyWhenTheSecondHasShipBattles) {
    PlayerStats first = account_only();
    // The first record gets a ship rating and a flag of its own, so that the overlay has something
    // to replace.
    first.no_ship_stats = true;
    first.pr = 5;
    PlayerStats overlaid = overlay_player_stats(first, ship_and_more());
    EXPECT_EQ(overlaid.ship_battles, 40);
    EXPECT_EQ(overlaid.pr, 1800.0);
    EXPECT_TRUE(overlaid.pr_estimated);
    EXPECT_EQ(overlaid.avg_xp, 1500.0);
    EXPECT_FALSE(overlaid.no_ship_stats);             // from the second
    EXPECT_EQ(overlaid.account_wr, 50.0);             // the first's where present
    EXPECT_EQ(overlaid.account_avg_damage, 52000.0);  // else the second's
    EXPECT_EQ(overlaid.clan_tag, "OLD");
    // Only the no-ship-stats flag follows the ship values; hidden stays the first's, although the
    // second sets it.
    EXPECT_FALSE(overlaid.hidden);

    PlayerStats no_battles = ship_and_more();
    // The other ship values are still present, but a count of zero means they are not used. The
    // whole overlay is then skipped, including the account average damage that merging would have
    // filled in.
    no_battles.ship_battles = 0;
    PlayerStats unchanged = overlay_player_stats(first, no_battles);
    EXPECT_EQ(unchanged.pr, 5.0);
    EXPECT_TRUE(unchanged.no_ship_stats);
    EXPECT_FALSE(unchanged.account_avg_damage);
}

}  // namespace
}  // namespace tidebell
