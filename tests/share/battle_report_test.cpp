/*
 * Feeds loosely typed battle reports to the report builder and compares the published JSON with
 * literal text or values. report_with supplies a valid report that a test can bend one key at a
 * time, and player_text narrows the result to the first allied player. Wrongly typed input is
 * expected to degrade field by field, to null, false, an empty string or "unknown", and not to
 * fail the document. The whole document is withheld when the report is not an object or does not
 * say that it has results. Most comparisons go through compact_json, so key order and number
 * format are tested along with the values.
 */
#include "share/battle_report.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// The update is shallow and runs last, so a key in extra replaces the default of the same name.
// For example, {"duration": 0} swaps out 1187 and leaves the other defaults alone, which keeps
// each case about one value.
json report_with(json players, json extra = json::object()) {
    json report = {{"has_results", true},
                   {"outcome", "Victory"},
                   {"duration", 1187},
                   {"date_time", "07.03.2025 21:04:09"},
                   {"map_name", "Mountain Range"},
                   {"mode", "Random Battle"},
                   {"allies", std::move(players)},
                   {"enemies", json::array()}};
    report.update(extra);
    return report;
}

// The first allied player object of the document built from one entry.
std::string player_text(const json& entry, const json& ratings = json::object()) {
    // The entry becomes the sole member of the allied list, which is why index 0 of teams and then
    // of players finds it again below. The status is an empty object, as the uploader plays no
    // part here.
    const auto document =
        build_battle_report_payload(report_with(json::array({entry})), ratings, json::object());
    EXPECT_TRUE(document.has_value());
    // Serialising to one string lets a single comparison catch a missing key, an extra key, a
    // changed order or a number that turned from 990.0 into 990.
    return compact_json((*document)["teams"][0]["players"][0]);
}

// Several rules meet in this one document. Damage 35000.5 is rounded to 35001, battle_pr 1412 wins
// over the 1500 in stats and is written as the floating value 1412.0, and ship_wr supplies wr. An
// empty enemy list still gives a team object, so both sides are present.
TEST(BattleReport, WholeDocumentIsCompactWithSortedKeys) {
    const json entry = {{"name", "Kraken_07"},
                        {"clan_tag", "KRKN"},
                        {"ship_name", "Shimakaze"},
                        {"ship_id", 4181571280},
                        {"tier", 10},
                        {"ship_class", "DD"},
                        {"is_self", true},
                        {"ship_is_test", false},
                        {"survived", true},
                        {"damage", 35000.5},
                        {"frags", 2},
                        {"xp", 1843},
                        {"battle_pr", 1412},
                        {"stats", {{"pr", 1500}, {"ship_wr", 55.5}}}};
    // The spaces around the nickname are there to be trimmed: the expected uploader carries
    // "Kraken_07" without them.
    const json status = {{"signed_in", true}, {"nickname", "  Kraken_07 "}, {"account_id", 5012}};
    const auto document =
        build_battle_report_payload(report_with(json::array({entry})), json::object(), status);
    ASSERT_TRUE(document);
    EXPECT_EQ(
        compact_json(*document),
        R"({"agentVersion":"1.8.26","durationSec":1187,"map":"Mountain Range","mode":"Random Battle",)"
        R"("outcome":"victory","playedAt":"2025-03-07T21:04:09","schemaVersion":1,"teams":[{"players":[)"
        R"({"baseXp":1843,"clan":"KRKN","damage":35001,"frags":2,"isSelf":true,"name":"Kraken_07",)"
        R"("pr":1412.0,"shipClass":"DD","shipId":4181571280,"shipName":"Shimakaze","survived":true,)"
        R"("tier":10,"wr":55.5}],"side":"ally"},{"players":[],"side":"enemy"}],)"
        R"("uploader":{"accountId":5012,"nickname":"Kraken_07"}})");
}

// The flag must be the JSON boolean true. The string "true" and the number 1 are refused, so no
// truthiness conversion may creep in.
TEST(BattleReport, OnlyReportsWithResultsArePublished) {
    // The null entry stands for a missing key: the loop erases has_results for it and does not
    // store a null.
    for (const json& has_results : {json(false), json("true"), json(1), json()}) {
        json report = report_with(json::array());
        if (has_results.is_null())
            report.erase("has_results");
        else
            report["has_results"] = has_results;
        EXPECT_FALSE(build_battle_report_payload(report, json(), json())) << has_results;
    }
    // A report that is not an object gives no document, whereas one with results but no players
    // still does. Null ratings and a null status are accepted in both calls.
    EXPECT_FALSE(build_battle_report_payload(json::array(), json(), json()));
    EXPECT_TRUE(build_battle_report_payload(report_with(json::array()), json(), json()));
}

// Each case overrides one input key and looks at one output key, which may be named differently,
// as with duration and durationSec.
TEST(BattleReport, TopLevelValueRules) {
    struct Case {
        json extra;
        const char* key;
        json expected;
    };
    // Outcome is matched without regard to case against victory, defeat and draw, and other input
    // becomes "unknown". Duration must be a positive number stored as an integer: 300.0 is refused
    // although its value is whole, because the JSON type is floating. Text fields of the wrong
    // type become an empty string, not null.
    const Case cases[] = {
        {{{"outcome", "VICTORY"}}, "outcome", "victory"},
        {{{"outcome", "Defeat"}}, "outcome", "defeat"},
        {{{"outcome", "draw"}}, "outcome", "draw"},
        {{{"outcome", "win"}}, "outcome", "unknown"},
        {{{"outcome", ""}}, "outcome", "unknown"},
        {{{"outcome", 1}}, "outcome", "unknown"},
        {{{"duration", 0}}, "durationSec", nullptr},
        {{{"duration", -5}}, "durationSec", nullptr},
        {{{"duration", 300.5}}, "durationSec", nullptr},
        {{{"duration", 300.0}}, "durationSec", nullptr},
        {{{"duration", "300"}}, "durationSec", nullptr},
        {{{"map_name", 7}}, "map", ""},
        {{{"mode", nullptr}}, "mode", ""},
    };
    for (const Case& c : cases) {
        const auto document =
            build_battle_report_payload(report_with(json::array(), c.extra), json(), json());
        ASSERT_TRUE(document);
        EXPECT_EQ((*document)[c.key], c.expected) << c.extra;
    }
    // Absent keys must behave like unusable ones, and the keys must still appear in the output.
    // That is tested apart from the table, because overriding can replace a key but not remove it.
    json report = report_with(json::array());
    report.erase("outcome");
    report.erase("duration");
    const auto document = build_battle_report_payload(report, json(), json());
    EXPECT_EQ((*document)["outcome"], "unknown");
    EXPECT_EQ((*document)["durationSec"], nullptr);
}

// Text that fits day.month.year hour:minute[:second] is rewritten with zero padding, and missing
// seconds become 00, so "7.3.2025 9:05" gives "2025-03-07T09:05:00". Other text is passed through
// as it came, except that blank text becomes empty.
TEST(BattleReport, PlayedAtConversion) {
    // The ranges are checked per field, not against a calendar: 31 February passes while day 32
    // and month 13 do not. Second 60 is accepted but minute 60 and hour 24 are not. Years 1969 and
    // 10000 both fall outside the accepted range. Spaces may surround the time's colons but not
    // the date's dots, and a plus sign is tolerated where a minus is not.
    const std::pair<const char*, const char*> cases[] = {
        {"07.03.2025 21:04:09", "2025-03-07T21:04:09"},
        {"7.3.2025 9:05", "2025-03-07T09:05:00"},
        {"31.02.2025 10:00:00", "2025-02-31T10:00:00"},
        {" 07.03.2025   21 : 04 : 60 ", "2025-03-07T21:04:60"},
        {"07 . 03 . 2025 21:04", "07 . 03 . 2025 21:04"},
        {"+7.+3.2025 21:04:09", "2025-03-07T21:04:09"},
        {"07.03.1969 21:04:09", "07.03.1969 21:04:09"},
        {"2025-03-07 21:04:09", "2025-03-07 21:04:09"},
        {"07.03.2025", "07.03.2025"},
        {"07.03.2025 21:04:09:00", "07.03.2025 21:04:09:00"},
        {"32.03.2025 21:04:09", "32.03.2025 21:04:09"},
        {"07.13.2025 21:04:09", "07.13.2025 21:04:09"},
        {"07.03.2025 24:00:00", "07.03.2025 24:00:00"},
        {"07.03.2025 21:60", "07.03.2025 21:60"},
        {"-7.03.2025 21:04", "-7.03.2025 21:04"},
        {"07.03.10000 21:04", "07.03.10000 21:04"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(played_at_from(in), out) << in;
    // A date that is a number is not turned into text: playedAt is then empty, unlike unreadable
    // text, which is kept.
    json report = report_with(json::array());
    report["date_time"] = 20250307;
    EXPECT_EQ((*build_battle_report_payload(report, json(), json()))["playedAt"], "");
}

// Expected values are complete player objects, so every case also proves that the fields it does
// not mention keep their empty form.
TEST(BattleReport, PlayerValueRules) {
    struct Case {
        json entry;
        json ratings;
        const char* expected;
    };
    // Ratings are looked up by the player's name, here "Orca". The integers 990 and 48 come out as
    // 990.0 and 48.0, since ratings are published as floating numbers.
    const json by_name = {{"by_name", {{"Orca", {{"pr", 990}, {"account_wr", 48}}}}}};
    // Counts are rounded with halves away from zero, so -2.5 gives -3, and are then held to the
    // signed 64-bit range: 1e300 and the largest unsigned value both end at 9223372036854775807.
    // Ids and tiers are stricter and become null for 0, -1, 4.0 or "8". A per-battle rating of
    // 1350 again beats the 1500 in stats.
    const Case cases[] = {
        // Entries that are not objects still give a player, every key empty.
        {json(5), json(),
         R"({"baseXp":null,"clan":"","damage":null,"frags":null,"isSelf":false,"name":"","pr":null,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":null})"},
        // A test ship keeps its identity but publishes no results or ratings.
        {{{"name", "Tester"},
          {"ship_is_test", true},
          {"damage", 50000},
          {"frags", 3},
          {"xp", 900},
          {"battle_pr", 2000},
          {"stats", {{"ship_wr", 60}}},
          {"tier", 8},
          {"clan_tag", "NDA"},
          {"is_self", true},
          {"survived", false}},
         json(),
         R"({"baseXp":null,"clan":"NDA","damage":null,"frags":null,"isSelf":true,"name":"Tester","pr":null,"shipClass":null,"shipId":null,"shipName":"","survived":false,"tier":8,"wr":null})"},
        // The entry's own statistics: no fallback to "by_name" even without ratings in them.
        {{{"name", "Orca"}, {"stats", {{"battles", 5}}}},
         by_name,
         R"({"baseXp":null,"clan":"","damage":null,"frags":null,"isSelf":false,"name":"Orca","pr":null,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":null})"},
        // Without "stats" the ratings come from "by_name".
        {{{"name", "Orca"}},
         by_name,
         R"({"baseXp":null,"clan":"","damage":null,"frags":null,"isSelf":false,"name":"Orca","pr":990.0,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":48.0})"},
        {{{"name", "Unknown"}},
         by_name,
         R"({"baseXp":null,"clan":"","damage":null,"frags":null,"isSelf":false,"name":"Unknown","pr":null,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":null})"},
        // Account values when the ship's are not numbers; whole ids only; empty class is null.
        {{{"stats",
           {{"pr", "1500"}, {"account_pr", 1200}, {"ship_wr", nullptr}, {"account_wr", 51.25}}},
          {"ship_id", 4.0},
          {"tier", "8"},
          {"ship_class", ""},
          {"is_self", 1},
          {"survived", "yes"},
          {"damage", -2.5},
          {"frags", 1e300},
          {"xp", -1e300}},
         json(),
         R"({"baseXp":-9223372036854775808,"clan":"","damage":-3,"frags":9223372036854775807,"isSelf":false,"name":"","pr":1200.0,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":51.25})"},
        {{{"battle_pr", 1350.0},
          {"stats", {{"pr", 1500}}},
          {"damage", 18446744073709551615u},
          {"ship_id", 0},
          {"tier", -1}},
         json(),
         R"({"baseXp":null,"clan":"","damage":9223372036854775807,"frags":null,"isSelf":false,"name":"","pr":1350.0,"shipClass":null,"shipId":null,"shipName":"","survived":null,"tier":null,"wr":null})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player_text(c.entry, c.ratings), c.expected) << c.entry;
}

// Two entries more than the limit are supplied, so p30 and p31 must be dropped from the end while
// p0 to p29 keep their positions.
TEST(BattleReport, TeamsKeepOrderAndAtMostThirtyPlayers) {
    json roster = json::array();
    for (int i = 0; i < 32; ++i)
        roster.push_back({{"name", "p" + std::to_string(i)}});
    // The last two arguments differ in role: "enemy" is the side label written out, and "enemies"
    // is the report key the roster is read from.
    const json team = battle_report_team_players({{"enemies", roster}}, json(), "enemy", "enemies");
    EXPECT_EQ(team["side"], "enemy");
    ASSERT_EQ(team["players"].size(), 30u);
    EXPECT_EQ(team["players"][0]["name"], "p0");
    EXPECT_EQ(team["players"][29]["name"], "p29");
    // A roster that is not an array counts as empty, so the team object keeps its shape.
    EXPECT_EQ(compact_json(battle_report_team_players({{"allies", "x"}}, json(), "ally", "allies")),
              R"({"players":[],"side":"ally"})");
}

// Nickname and account id are judged separately, so one can be null while the other is published.
// A blank or non-text nickname becomes null, as does an id of 0 or 7.0. The uploader object itself
// is present even when the status is a plain string.
TEST(BattleReport, Uploader) {
    struct Case {
        json status;
        const char* expected;
    };
    const Case cases[] = {
        {{{"signed_in", false}}, R"({"accountId":null,"nickname":null})"},
        {json("signed in"), R"({"accountId":null,"nickname":null})"},
        {{{"nickname", " \t "}, {"account_id", 0}}, R"({"accountId":null,"nickname":null})"},
        {{{"nickname", "Orca"}, {"account_id", 7.0}}, R"({"accountId":null,"nickname":"Orca"})"},
        {{{"nickname", 5}, {"account_id", 9}}, R"({"accountId":9,"nickname":null})"},
    };
    for (const Case& c : cases) {
        const auto document =
            build_battle_report_payload(report_with(json::array()), json(), c.status);
        EXPECT_EQ(compact_json((*document)["uploader"]), c.expected) << c.status;
    }
}

}  // namespace
}  // namespace tidebell
