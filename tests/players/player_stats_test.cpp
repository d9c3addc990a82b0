/*
 * Pins down how a PlayerStats record is read from JSON, written back, looked up by key and judged
 * resolved. The reader takes an object or a positional array and is strict about types; the writer
 * emits only part of the record, so a round trip loses the read-only fields. Most tests go through
 * two helpers that parse a text, run the reader and hand back either the record or its error.
 */
#include "players/player_stats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tidebell::player_stats_test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// A failed read is reported without stopping the test, and a blank record stands in so that the
// caller's field checks can still run.
PlayerStats read_ok(const std::string& text) {
    auto read = player_stats_from_json(json::parse(text));
    EXPECT_TRUE(read.ok()) << text << ": " << read.error;
    return read.value.value_or(PlayerStats{});
}

// The text must be valid JSON, because json::parse throws on bad syntax before the reader is
// reached.
std::string read_error(const std::string& text) {
    auto read = player_stats_from_json(json::parse(text));
    EXPECT_FALSE(read.ok()) << text;
    return read.error;
}

// An array of `n` elements whose optional numbers are null and whose flags are false, so that
// only its length matters.
std::string array_of(std::size_t n) {
    json a = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        // Positions 12, 13 and 23 onwards are flags, 20 to 22 are texts, and the rest are optional
        // numbers. Null would be refused for a flag or a text, so each kind needs its own filler.
        bool is_flag = i == 12 || i == 13 || i >= 23;
        bool is_text = i >= 20 && i <= 22;
        a.push_back(is_flag ? json(false) : is_text ? json("") : json(nullptr));
    }
    return a.dump();
}

// Sets exactly the twenty fields the writer can emit and leaves the read-only ones at their
// defaults, so tests can add those separately. The average damage of 51000 is deliberately whole,
// to show that it is still written as a float.
PlayerStats full_stats() {
    PlayerStats s;
    s.account_wr = 54.3;
    s.ship_wr = 61.0;
    s.battles = 12000;
    s.ship_battles = 250;
    s.wins = 150;
    s.account_wins = 6516;
    s.avg_damage = 84000.5;
    s.account_avg_damage = 51000;
    s.account_avg_frags = 0.91;
    s.frags = 1.2;
    s.pr = 1875;
    s.account_pr = 1620;
    s.pr_estimated = true;
    s.account_pr_estimated = false;
    s.avg_xp = 1650;
    s.account_avg_xp = 1300;
    s.stats_updated_at = 1714564800;
    s.form_winrate = 58.1;
    s.form_battles = 84;
    s.form_days = 14;
    return s;
}

TEST(PlayerStatsRead, EmptyObjectAndUnknownKeysGiveTheBlankRecord) {
    // The second text uses a key close to a real one and an unknown key with nested content; both
    // are skipped without an error and without touching account_wr.
    for (const char* text : {R"({})", R"({"accountWinRate": 55, "foo": [1, {"x": null}]})"}) {
        PlayerStats s = read_ok(text);
        EXPECT_FALSE(s.account_wr);
        EXPECT_FALSE(s.battles);
        EXPECT_FALSE(s.pr_estimated);
        EXPECT_FALSE(s.hidden);
        EXPECT_TRUE(s.clan_tag.empty());
        EXPECT_TRUE(s.brinedex_region.empty());
    }
}

TEST(PlayerStatsRead, ValuesByKind) {
    // A float field accepts a JSON integer; the reverse does not hold, as the error cases below
    // show.
    EXPECT_EQ(read_ok(R"({"account_wr": 55})").account_wr, 55.0);
    EXPECT_FALSE(read_ok(R"({"account_wr": null})").account_wr);
    EXPECT_EQ(read_ok(R"({"battles": -3})").battles, -3);
    // This is the largest value a battle count can hold; one more is refused as out of range in
    // the next test.
    EXPECT_EQ(read_ok(R"({"battles": 9223372036854775807})").battles,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(read_ok(R"({"form_winrate": 1e2})").form_winrate, 100.0);
    PlayerStats s = read_ok(
        R"({"clan_tag": " TAG ", "brinedex_region": "na", "hidden": true, "baseline_only": true,
            "preload_timeout": true})");
    EXPECT_EQ(s.clan_tag, " TAG ");  // taken unchanged
    EXPECT_EQ(s.brinedex_region, "na");
    EXPECT_TRUE(s.hidden);
    EXPECT_TRUE(s.baseline_only);
    EXPECT_TRUE(s.preload_timeout);
}

TEST(PlayerStatsRead, StrictTypeAndRangeErrors) {
    struct Case {
        const char* text;
        const char* expected_fragment;
    };
    // Nothing is converted: 12.0 and 1e3 are whole numbers, but JSON parses them as floats, so an
    // integer field refuses them. 9223372036854775808 is an integer, yet one above the 64-bit
    // signed maximum, so it fails on range and not on type. Null is accepted by the optional
    // numbers but not by flags or texts.
    const std::vector<Case> cases = {
        {R"({"account_wr": "55"})", "expected a float"},
        {R"({"account_wr": "55%"})", "expected a float"},
        {R"({"account_wr": true})", "expected a float"},
        {R"({"battles": 12.0})", "expected an integer"},
        {R"({"battles": 1e3})", "expected an integer"},
        {R"({"battles": "12"})", "expected an integer"},
        {R"({"battles": 9223372036854775808})", "invalid value"},
        {R"({"hidden": null})", "expected a boolean"},
        {R"({"pr_estimated": 1})", "expected a boolean"},
        {R"({"clan_tag": null})", "expected a string"},
        {R"({"brinedex_nickname": 5})", "expected a string"},
        {R"(null)", "expected struct PlayerStats"},
        {R"("stats")", "expected struct PlayerStats"},
        {R"(42)", "expected struct PlayerStats"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(read_error(c.text), HasSubstr(c.expected_fragment)) << c.text;
    }
    // The message also names the offending key, not just the type it wanted.
    EXPECT_THAT(read_error(R"({"battles": 12.0})"), HasSubstr("battles"));
}

TEST(PlayerStatsRead, ArrayFormLengths) {
    // 16 to 30 elements read; shorter arrays fail at the first missing required position.
    for (std::size_t n : {16u, 20u, 30u}) {
        auto read = player_stats_from_json(json::parse(array_of(n)));
        EXPECT_TRUE(read.ok()) << n << ": " << read.error;
    }
    struct Case {
        std::size_t length;
        const char* fragment;
    };
    // The length in the message is the first required position that is missing, not always the
    // array's own length. With 12 elements the flags at 12 and 13 may be absent, so reading
    // carries on to position 14 and reports 14. With 11 elements, position 11 is a required number
    // and is reported itself. Too many elements is a separate error.
    const std::vector<Case> cases = {
        {0, "invalid length 0, expected struct PlayerStats with 30 elements"},
        {11, "invalid length 11,"},
        {12, "invalid length 14,"},
        {14, "invalid length 14,"},
        {15, "invalid length 15,"},
        {31, "invalid length 31, expected fewer elements"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(read_error(array_of(c.length)), HasSubstr(c.fragment)) << c.length;
    }
}

TEST(PlayerStatsRead, ArrayFormReadsPositionsAndChecksTypes) {
    // Positions follow the same numbering that the key lookup returns: 0 is account_wr, 12 is
    // pr_estimated and so on. Inserting a field in the middle would shift the meaning of existing
    // arrays.
    json a = json::parse(array_of(30));
    a[0] = 52.5;
    a[2] = 900;
    a[12] = true;
    a[20] = "CLAN";
    a[23] = true;
    PlayerStats s = read_ok(a.dump());
    EXPECT_EQ(s.account_wr, 52.5);
    EXPECT_EQ(s.battles, 900);
    EXPECT_TRUE(s.pr_estimated);
    EXPECT_EQ(s.clan_tag, "CLAN");
    EXPECT_TRUE(s.hidden);

    json bad = json::parse(array_of(16));
    // A flag given as null is an error in the array form too, although a flag that is absent in
    // the object form simply reads as false.
    bad[12] = nullptr;
    EXPECT_THAT(read_error(bad.dump()), HasSubstr("expected a boolean"));
}

TEST(PlayerStatsWrite, KeySetsAndNulls) {
    json blank = serialize_player_stats(PlayerStats{});
    EXPECT_EQ(blank.size(), 16u);  // the four optional trailing keys are left out
    EXPECT_TRUE(blank["account_wr"].is_null());
    EXPECT_TRUE(blank["wins"].is_null());
    EXPECT_EQ(blank["pr_estimated"], false);
    EXPECT_FALSE(blank.contains("stats_updated_at"));
    EXPECT_FALSE(blank.contains("form_days"));

    json full = serialize_player_stats(full_stats());
    EXPECT_EQ(full.size(), 20u);
    // These fields have their default values here; the round trip test sets some of them and shows
    // that they are dropped even then.
    for (const char* never :
         {"clan_tag", "brinedex_nickname", "brinedex_region", "hidden", "no_ship_stats",
          "no_pvp_stats", "not_indexed", "preload_pending", "preload_timeout", "baseline_only"}) {
        EXPECT_FALSE(full.contains(never)) << never;
    }
    EXPECT_TRUE(full["battles"].is_number_integer());
    EXPECT_TRUE(full["account_avg_damage"].is_number_float());  // 51000 is written as 51000.0
    EXPECT_EQ(full.dump().find("\"account_avg_damage\":51000.0") != std::string::npos, true);

    // Presence decides whether an optional trailing key is written, not its value, so a time of 0
    // must not be mistaken for an absent one.
    PlayerStats zero;
    zero.stats_updated_at = 0;
    EXPECT_EQ(serialize_player_stats(zero)["stats_updated_at"], 0);

    // JSON has no NaN or infinity, so such values are written as null. For form_winrate this
    // differs from an absent value: the key is kept with null, whereas an absent value leaves the
    // key out.
    PlayerStats odd;
    odd.ship_wr = std::nan("");
    odd.pr = std::numeric_limits<double>::infinity();
    odd.form_winrate = -std::numeric_limits<double>::infinity();
    json written = serialize_player_stats(odd);
    EXPECT_TRUE(written["ship_wr"].is_null());
    EXPECT_TRUE(written["pr"].is_null());
    ASSERT_TRUE(written.contains("form_winrate"));
    EXPECT_TRUE(written["form_winrate"].is_null());
    // Null reads back as absent, so a non-finite number does not survive the round trip but does
    // no harm to the read.
    PlayerStats back = read_ok(written.dump());
    EXPECT_FALSE(back.ship_wr);
    EXPECT_FALSE(back.form_winrate);
}

TEST(PlayerStatsWrite, RoundTripKeepsValuesAndDropsReadOnlyFields) {
    PlayerStats s = full_stats();
    s.clan_tag = "TAG";
    s.brinedex_nickname = "Nick";
    s.hidden = true;
    s.not_indexed = true;
    PlayerStats back = read_ok(serialize_player_stats(s).dump());
    PlayerStats expected = full_stats();  // read-only fields reset
    // Comparing the written forms covers the twenty written fields at once; the read-only ones
    // never appear there and are checked one by one below.
    EXPECT_EQ(serialize_player_stats(back), serialize_player_stats(expected));
    EXPECT_EQ(back.account_avg_damage, 51000.0);
    EXPECT_EQ(back.form_days, 14);
    EXPECT_TRUE(back.clan_tag.empty());
    EXPECT_FALSE(back.hidden);
    EXPECT_FALSE(back.not_indexed);
}

// The result is the field's position in the array form, so 0 is a real match and 29 is the last of
// the 30. Case and underscores must agree exactly.
TEST(PlayerStatsFields, KeyLookupIsExact) {
    EXPECT_EQ(player_stats_field_from_key("account_wr"), 0);
    EXPECT_EQ(player_stats_field_from_key("pr_estimated"), 12);
    EXPECT_EQ(player_stats_field_from_key("stats_updated_at"), 16);
    EXPECT_EQ(player_stats_field_from_key("baseline_only"), 29);
    EXPECT_FALSE(player_stats_field_from_key("Account_wr"));
    EXPECT_FALSE(player_stats_field_from_key("accountWr"));
    EXPECT_FALSE(player_stats_field_from_key(""));
}

TEST(PlayerStatsResolved, FlagsAndNonZeroValues) {
    EXPECT_FALSE(player_stats_resolved(PlayerStats{}));
    PlayerStats s;
    s.battles = 0;
    s.account_wr = 0.0;
    s.stats_updated_at = 1700000000;
    s.form_winrate = 55.0;
    s.pr_estimated = true;
    EXPECT_FALSE(player_stats_resolved(s));  // zeros, dates, form and estimate flags do not count
    // One non-zero average is enough to turn the record from unresolved to resolved.
    s.account_avg_xp = 1.0;
    EXPECT_TRUE(player_stats_resolved(s));

    PlayerStats nan;
    // NaN compares unequal to zero, so it counts as a non-zero value here.
    nan.frags = std::nan("");
    EXPECT_TRUE(player_stats_resolved(nan));

    // Each of these flags resolves a record alone, with no numbers present, since it explains why
    // they are absent.
    for (bool PlayerStats::*flag :
         {&PlayerStats::hidden, &PlayerStats::no_ship_stats, &PlayerStats::no_pvp_stats}) {
        PlayerStats f;
        f.*flag = true;
        EXPECT_TRUE(player_stats_resolved(f));
    }
    // These two flags mark data that is still awaited, so the record stays unresolved.
    PlayerStats pending;
    pending.not_indexed = true;
    pending.preload_pending = true;
    EXPECT_FALSE(player_stats_resolved(pending));
}

}  // namespace
}  // namespace tidebell::player_stats_test
