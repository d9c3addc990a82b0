/*
 * Checks how a player row is written to JSON, read back and searched. A row can be read from an
 * object, by exact key, or from an array, by position, and both forms must yield the same row.
 * Many tests start from one full row with its optional fields set and compare rows through their
 * written form. Two helpers read JSON: one expects success and returns the row, the other expects
 * failure and returns the message.
 */
#include "players/player_row.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tidebell {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// A failed read is reported and then yields a default row, so the calling test goes on without
// touching an empty value.
PlayerRow read_ok(const json& value) {
    auto read = player_row_from_json(value);
    EXPECT_TRUE(read.ok()) << value.dump() << ": " << read.error;
    return read.value.value_or(PlayerRow{});
}

std::string read_error(const json& value) {
    auto read = player_row_from_json(value);
    EXPECT_FALSE(read.ok()) << value.dump();
    return read.error;
}

// The optional fields must be set here, because the tests that expect 35 keys or build the array
// form rely on them. A new optional field belongs here as well. The ship identifier 4181604048 is
// above 2147483647, so it would not survive a signed 32-bit field.
PlayerRow full_row() {
    PlayerRow r;
    r.name = "Tidewalker";
    r.account_id = 567123456;
    r.arena_id = 567123456;
    r.ship_id = 4181604048;
    r.ship_name = "Hindenburg";
    r.tier = 10;
    r.tier_roman = "X";
    r.ship_class = "CA";
    r.nation = "germany";
    r.relation = 1;
    r.clan_tag = "SALT";
    PlayerStats s;
    s.account_wr = 55.2;
    s.battles = 8000;
    s.pr = 1650;
    r.stats = s;
    r.stats_preloading = true;
    r.brinedex_nickname = "Tidewalker";
    r.brinedex_region = "eu";
    r.ship_leaderboard_rank = 12;
    r.ranked_league = 1;
    r.ranked_rank = 3;
    r.ranked_stars = 2;
    r.clan_avg_pr = 1500;
    r.clan_avg_wr = 53.4;
    r.clan_avg_damage = 72000;
    r.clan_avg_members = 11;
    r.clan_cb_league = "gale";
    r.clan_cb_division = 2;
    r.clan_cb_rating = 74.5;
    r.clan_cb_points = 2184;
    return r;
}

// Two kinds of absence are kept apart: five keys stay in the object as null, while ten are left
// out. The 25 keys here and those ten make the 35 of a full row.
TEST(PlayerRowWrite, MinimalRowHas25KeysWithNullsForStatsAndBadges) {
    json out = serialize_player_row(PlayerRow{});
    EXPECT_EQ(out.size(), 25u);
    for (const char* key :
         {"stats", "ship_leaderboard_rank", "ranked_league", "ranked_rank", "ranked_stars"}) {
        ASSERT_TRUE(out.contains(key)) << key;
        EXPECT_TRUE(out[key].is_null()) << key;
    }
    for (const char* key : {"brinedex_nickname", "brinedex_region", "clan_avg_pr", "clan_avg_wr",
                            "clan_avg_damage", "clan_avg_members", "clan_cb_league",
                            "clan_cb_division", "clan_cb_rating", "clan_cb_points"}) {
        EXPECT_FALSE(out.contains(key)) << key;
    }
}

TEST(PlayerRowWrite, FullRowHas35KeysInByteOrder) {
    json out = serialize_player_row(full_row());
    EXPECT_EQ(out.size(), 35u);
    std::string text = out.dump();
    // Searching backwards from position 0 can match nowhere but at the start, so this tests the
    // beginning of the text.
    EXPECT_EQ(text.rfind("{\"account_id\":567123456,", 0), 0u) << text;
    std::vector<std::string> keys;
    for (const auto& item : out.items())
        keys.push_back(item.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The value 1500 is whole but must stay a floating point number in the JSON, while the tier
    // stays an integer.
    EXPECT_TRUE(out["clan_avg_pr"].is_number_float());
    EXPECT_TRUE(out["tier"].is_number_integer());
    EXPECT_EQ(out["stats"]["battles"], 8000);
}

TEST(PlayerRowWrite, NonFiniteFloatIsWrittenAsNullAndReadBackAbsent) {
    PlayerRow r;
    // The field is set, though not to a number, so its key is written: 25 keys and this one make
    // 26. Reading null gives an absent field, so the value does not survive the round trip.
    r.clan_avg_pr = std::nan("");
    json out = serialize_player_row(r);
    ASSERT_TRUE(out.contains("clan_avg_pr"));
    EXPECT_TRUE(out["clan_avg_pr"].is_null());
    EXPECT_EQ(out.size(), 26u);
    EXPECT_FALSE(read_ok(json::parse(out.dump())).clan_avg_pr);
}

TEST(PlayerRowRoundTrip, WrittenRowReadsBackEqual) {
    PlayerRow r = full_row();
    PlayerRow back = read_ok(json::parse(serialize_player_row(r).dump()));
    // The rows are compared through their written form. The checks on single fields that follow
    // look at the row itself, where a mistake made alike in both writings would not hide.
    EXPECT_EQ(serialize_player_row(back), serialize_player_row(r));
    EXPECT_EQ(back.ship_id, 4181604048);
    EXPECT_EQ(back.clan_cb_league, "gale");
    ASSERT_TRUE(back.stats);
    EXPECT_EQ(back.stats->pr, 1650.0);
}

TEST(PlayerRowRead, DefaultsAndUnknownKeys) {
    // An empty array is the positional form with no values, so it gives the same default row as an
    // empty object.
    for (const json& v : {json::object(), json::array()}) {
        PlayerRow r = read_ok(v);
        EXPECT_EQ(r.name, "");
        EXPECT_EQ(r.account_id, 0);
        EXPECT_FALSE(r.is_bot);
        EXPECT_FALSE(r.stats);
        EXPECT_FALSE(r.brinedex_region);
    }
    PlayerRow named = read_ok(json::parse(R"({"name": "Ada", "foo": {"deep": [1, 2]}})"));
    EXPECT_EQ(named.name, "Ada");
    EXPECT_EQ(named.account_id, 0);
    // Key matching is exact: these name no field.
    PlayerRow camel = read_ok(json::parse(R"({"Name": "x", "accountId": 5, "shipName": "y"})"));
    EXPECT_EQ(camel.name, "");
    EXPECT_EQ(camel.account_id, 0);
}

// A floating point field takes a JSON integer, and an optional field takes null as absent. The
// reverse does not hold: the error cases refuse 8.0 for an integer and null for a required field.
TEST(PlayerRowRead, AcceptedValues) {
    EXPECT_EQ(read_ok(json::parse(R"({"clan_avg_pr": 1500})")).clan_avg_pr, 1500.0);
    EXPECT_EQ(read_ok(json::parse(R"({"account_id": -5})")).account_id, -5);
    EXPECT_FALSE(read_ok(json::parse(R"({"brinedex_nickname": null})")).brinedex_nickname);
    EXPECT_FALSE(read_ok(json::parse(R"({"stats": null})")).stats);
    PlayerRow with_stats = read_ok(json::parse(R"({"stats": {"pr": 1200}})"));
    ASSERT_TRUE(with_stats.stats);
    EXPECT_EQ(with_stats.stats->pr, 1200.0);
}

TEST(PlayerRowRead, Errors) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    // The integer 9223372036854775808 is 2 to the power of 63, one more than a signed 64-bit field
    // can hold, and is refused instead of wrapping. An error inside stats names the inner field.
    // The last four texts are neither object nor array, so they fail before a field is read.
    const std::vector<Case> cases = {
        {R"({"tier": 8.0})", "tier: invalid type: floating point"},
        {R"({"tier": "8"})", "expected an integer"},
        {R"({"tier": null})", "expected an integer"},
        {R"({"account_id": 9223372036854775808})", "invalid value: integer `9223372036854775808`"},
        {R"({"name": null})", "expected a string"},
        {R"({"is_bot": 1})", "expected a boolean"},
        {R"({"is_bot": "true"})", "expected a boolean"},
        {R"({"stats": "none"})", "expected struct PlayerStats"},
        {R"({"stats": {"battles": 1.5}})", "battles: invalid type"},
        {R"({"ranked_rank": 2.5})", "expected an integer"},
        {R"({"clan_cb_league": 3})", "expected a string"},
        {R"(null)", "expected struct PlayerRow"},
        {R"(true)", "expected struct PlayerRow"},
        {R"(7)", "expected struct PlayerRow"},
        {R"("row")", "expected struct PlayerRow"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(read_error(json::parse(c.text)), HasSubstr(c.fragment)) << c.text;
    }
}

TEST(PlayerRowRead, ArrayForm) {
    // Missing positions at the end keep their defaults, as the ship identifier shows.
    PlayerRow three = read_ok(json::parse(R"(["Ada", 7, 8])"));
    EXPECT_EQ(three.name, "Ada");
    EXPECT_EQ(three.account_id, 7);
    EXPECT_EQ(three.arena_id, 8);
    EXPECT_EQ(three.ship_id, 0);

    // The array form of a full row: its values in declaration order.
    json obj = serialize_player_row(full_row());
    json positional = json::array();
    // The object lists its keys in byte order, with account_id first, but position 0 belongs to
    // name. For each field number the inner loop finds the matching key and appends its value,
    // which turns key order into field order.
    for (int i = 0; i < kPlayerRowFieldCount; ++i) {
        for (const auto& item : obj.items()) {
            if (player_row_field_from_key(item.key()) == i) positional.push_back(item.value());
        }
    }
    // Fewer than 35 would mean that a field number has no key in the full row, and the later
    // values would then move to wrong positions.
    ASSERT_EQ(positional.size(), 35u);
    EXPECT_EQ(serialize_player_row(read_ok(positional)), obj);

    json too_long = positional;
    // One value more than there are fields is an error, not an extra to ignore, unlike an unknown
    // key in an object.
    too_long.push_back(0);
    EXPECT_THAT(read_error(too_long), HasSubstr("invalid length 36"));

    json bad = json::parse(R"(["Ada", "7"])");
    // The message names the field although the array holds no keys, so the name comes from the
    // position.
    EXPECT_THAT(read_error(bad), HasSubstr("account_id: invalid type"));
}

TEST(PlayerRowList, ReadsArraysOnly) {
    auto empty = player_rows_from_json(json::array());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value->empty());

    auto object = player_rows_from_json(json::object());
    EXPECT_FALSE(object.ok());
    EXPECT_THAT(object.error, HasSubstr("expected a sequence"));

    auto two = player_rows_from_json(json::parse(R"([{"name": "a"}, {"name": "b"}])"));
    ASSERT_TRUE(two.ok());
    ASSERT_EQ(two.value->size(), 2u);
    EXPECT_EQ((*two.value)[1].name, "b");

    // The index counts from zero, so the third element is [2]. One bad element fails the whole
    // list, and the good rows around it do not rescue the result.
    auto third_bad = player_rows_from_json(json::parse(R"([{}, {}, "x", {}])"));
    EXPECT_FALSE(third_bad.ok());
    EXPECT_THAT(third_bad.error, HasSubstr("[2]: invalid type: string \"x\""));
}

TEST(PlayerRowFields, KeyLookupIsExact) {
    // These numbers are also the positions in the array form, so moving a field changes what a
    // stored array means. The highest, 34, is the last of 35.
    EXPECT_EQ(player_row_field_from_key("name"), 0);
    EXPECT_EQ(player_row_field_from_key("stats"), 14);
    EXPECT_EQ(player_row_field_from_key("brinedex_region"), 22);
    EXPECT_EQ(player_row_field_from_key("clan_cb_points"), 34);
    EXPECT_FALSE(player_row_field_from_key("Name"));
    EXPECT_FALSE(player_row_field_from_key("foo"));
}

TEST(PlayerRowMatches, SearchesTheLowerCasedIdentity) {
    PlayerRow r = full_row();
    r.name = "Ärger_Tide";
    struct Case {
        const char* query;
        bool matches;
    };
    // Just the row's text is lowered, so a caller must lower the query first: "Tide" finds nothing
    // although the name contains it. The lowering reaches past ASCII, as "ärger" shows. The fields
    // are joined by single spaces, which lets "ca germany" and "salt 5671" match across two of
    // them, while a double space finds nothing.
    const std::vector<Case> cases = {
        {"", true},           {"ärger", true},     {"hindenburg", true},
        {"ca germany", true}, {"salt 5671", true}, {"567123456", true},
        {"Tide", false},      {"bb", false},       {"germany  salt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player_row_matches(r, c.query), c.matches) << c.query;
}

}  // namespace
}  // namespace tidebell
