/*
 * Checks the way from a finished battle result to a stored line and back. A result is turned into
 * a matchup or refused, the matchup is appended to a file of JSON lines, and a reader returns the
 * newest readable ones. Recording the same battle again must add nothing, whether the first copy
 * came from an earlier run, the same run or another thread. The helpers for clan tags, rosters,
 * survivors and times are also called directly with odd input. Stored times carry an offset, so
 * the tests set the time zone themselves.
 */
#include "battlelog/cb_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/battle_log_fixtures.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TempSettings;
using testing::write_lines;

json member(const std::string& name, const std::string& tag, bool survived) {
    return {{"name", name},    {"clan_tag", tag},      {"ship_name", "Ship " + name},
            {"ship_id", 4000}, {"survived", survived}, {"frags", 1},
            {"damage", 50000}};
}

// A finished clan battle: allies of ZZZ (two survivors), enemies of AAA (one survivor) and a bot.
json clan_battle(const std::string& outcome = "Victory") {
    // ZZZ sorts after AAA, so the enemies become clan A and a victory is stored as clanAWon false.
    // The bot is marked as survived and has a tag of its own, so counting it by mistake would
    // raise the enemy survivors from one to two.
    return {{"mode", "Clan Battle"},
            {"has_results", true},
            {"date_time", "14.12.2026 15:49:26"},
            {"outcome", outcome},
            {"map_name", "Trap"},
            {"allies",
             {member("z1", "ZZZ", true), member("z2", "ZZZ", true), member("z3", "ZZZ", false)}},
            {"enemies",
             {member("a1", "AAA", true),
              member("a2", "AAA", false),
              {{"name", ":bot:"}, {"is_bot", true}, {"clan_tag", "BOT"}, {"survived", true}}}}};
}

class CbCaptureTest : public ::testing::Test {
  protected:
    // In this notation the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs from
    // the last Sunday of March to the last Sunday of October, so the December battle gets +01:00.
    void SetUp() override { settings.env().set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); }
    TempSettings settings;
    // Built from settings, which therefore has to be declared first.
    std::filesystem::path file = settings.file("cb_matchups.jsonl");

    std::size_t line_count() {
        std::string text = read_file(file);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(CbCaptureTest, AClanBattleIsWrittenAsOneMatchupLine) {
    cb_matchup_record(clan_battle());
    std::string expected_team_a =
        R"([{"clan":"AAA","dmg":50000.0,"frags":1.0,"name":"a1","ship":"Ship a1","shipId":4000,)"
        R"("survived":true},{"clan":"AAA","dmg":50000.0,"frags":1.0,"name":"a2",)"
        R"("ship":"Ship a2","shipId":4000,"survived":false}])";
    std::string text = read_file(file);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // line's beginning. The keys are in alphabetical order because the JSON library keeps object
    // keys sorted. The enemy roster holds two entries, without the bot.
    EXPECT_EQ(
        text.rfind(R"({"clanA":"AAA","clanASurvivors":1,"clanAWon":false,"clanB":"ZZZ",)"
                   R"("clanBSurvivors":2,"map":"Trap","playedAt":"2026-12-14T15:49:26+01:00",)"
                   R"("roster":{"teamA":)" +
                       expected_team_a,
                   0),
        0u)
        << text;
    json line = json::parse(text);
    EXPECT_EQ(line["roster"]["teamB"].size(), 3u);
    EXPECT_EQ(line["sourceKey"], "cb50041eab57be4181");  // FNV-1a of "…|AAA|ZZZ"
}

TEST_F(CbCaptureTest, TheWinnerFollowsTheOutcomeAndTheClanOrder) {
    struct Case {
        std::string ally, enemy, outcome;
        std::string clan_a;
        bool clan_a_won;
    };
    // Clan A is the tag that sorts first, whichever side it played on, and a prefix sorts first:
    // AB before ABC. The outcome is told from the allies' side, so with ABC as ally a victory
    // means AB lost. A draw is stored as if the allies had not won, which makes the enemy clan AAA
    // the winner.
    const Case cases[] = {
        {"ZZZ", "AAA", "Victory", "AAA", false}, {"ZZZ", "AAA", "Draw", "AAA", true},
        {"ZZZ", "AAA", "Defeat", "AAA", true},   {"AAA", "ZZZ", "Victory", "AAA", true},
        {"ABC", "AB", "Victory", "AB", false},   {"AB", "ABC", "Defeat", "AB", false},
    };
    for (const auto& c : cases) {
        json result = clan_battle(c.outcome);
        for (auto& p : result["allies"])
            p["clan_tag"] = c.ally;
        // Only the two humans are retagged; the bot at position 2 keeps its own tag.
        result["enemies"][0]["clan_tag"] = c.enemy;
        result["enemies"][1]["clan_tag"] = c.enemy;
        auto matchup = cb_matchup_from_result(result);
        ASSERT_TRUE(matchup) << c.ally << " " << c.enemy;
        EXPECT_EQ(matchup->clan_a, c.clan_a);
        EXPECT_EQ(matchup->clan_a_won, c.clan_a_won) << c.ally << " " << c.outcome;
    }
}

TEST_F(CbCaptureTest, ResultsThatAreNoTaggedClanBattleAreNotCaptured) {
    // Each case starts from a new valid battle, so the one change made to it is the reason for the
    // refusal.
    auto changed = [](auto change) {
        json result = clan_battle();
        change(result);
        return result;
    };
    // has_results must be the boolean true, not the text "true". Both sides need a tag that is not
    // blank, the two tags must differ, and the date must be text that is not empty.
    const json rejected[] = {
        changed([](json& r) { r["mode"] = "Co-op Battle"; }),
        changed([](json& r) { r.erase("mode"); }),
        changed([](json& r) { r["has_results"] = false; }),
        changed([](json& r) { r.erase("has_results"); }),
        changed([](json& r) { r["has_results"] = "true"; }),
        changed([](json& r) { r["allies"] = json::object(); }),
        changed([](json& r) {
            for (auto& p : r["allies"])
                p["clan_tag"] = " ";
        }),
        changed([](json& r) {
            for (auto& p : r["allies"])
                p["clan_tag"] = "AAA";
        }),
        changed([](json& r) { r["date_time"] = ""; }),
        changed([](json& r) { r["date_time"] = 5; }),
        json::array(),
    };
    for (const auto& result : rejected) {
        EXPECT_FALSE(cb_matchup_from_result(result)) << result.dump();
        // Recording is tried as well, so the check after the loop shows that a refused result does
        // not even create the file.
        cb_matchup_record(result);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // The mode is not tied to one spelling or to letter case.
    EXPECT_TRUE(cb_matchup_from_result(changed([](json& r) { r["mode"] = "CLAN WARS"; })));
}

TEST_F(CbCaptureTest, AReplayReadTwiceOrInALaterRunIsWrittenOnce) {
    json other = clan_battle();
    other["date_time"] = "15.12.2026 20:00:00";
    auto earlier = cb_matchup_from_result(other);
    // The torn line stands for a write that was cut short; it must not hide the matchup before it
    // or block new ones.
    write_lines(file, {cb_matchup_json(*earlier), json("{torn")});

    cb_matchup_record(other);  // already in the file from an earlier run
    cb_matchup_record(clan_battle());
    cb_matchup_record(clan_battle());
    // The three are the earlier matchup, the torn line, which is kept, and one line for the battle
    // recorded twice.
    EXPECT_EQ(line_count(), 3u);
}

TEST_F(CbCaptureTest, ConcurrentReadsOfOneReplayWriteOneLine) {
    // Holds the threads back until all are started, so that their writes are likely to overlap.
    std::atomic<bool> go = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while the threads run; go is shared by
        // reference.
        readers.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i) {
                json result = clan_battle();
                // Seconds run from 10 to 29, and each thread starts at a different one: thread 0
                // at 10, thread 7 at 17. Every thread goes through all 20 battles, so 160 calls
                // must leave 20 lines.
                result["date_time"] = "14.12.2026 15:49:" + std::to_string(10 + (i + t) % 20);
                cb_matchup_record(result);
            }
        });
    }
    go = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(line_count(), 20u);
    // Counting newlines would miss two writes mixed into one another; reading the lines back shows
    // that each one still parses.
    EXPECT_EQ((*read_recent_cb_matchups(100))["matchups"].size(), 20u);
}

TEST_F(CbCaptureTest, TheClanTagIsTheMostCommonTrimmedTagOfTheHumans) {
    // XYZ counts twice after trimming, under two field names. ABC also counts twice, since an
    // empty clan_tag falls through to clan. BOT appears three times and would win if bots were
    // counted. A number as tag and an entry that is no object must do no harm.
    json team = {{{"clan_tag", " XYZ "}},
                 {{"clanTag", "XYZ"}},
                 {{"clan_tag", ""}, {"clan", "ABC"}},
                 {{"clan", "ABC"}},
                 {{"clan_tag", "BOT"}, {"is_bot", true}},
                 {{"clan_tag", "BOT"}, {"is_bot", true}},
                 {{"clan_tag", "BOT"}, {"is_bot", true}},
                 {{"clan_tag", "  "}, {"clan", "IGNORED"}},
                 {{"clan_tag", 5}},
                 "no player"};
    EXPECT_EQ(cb_team_clan_tag(team), "XYZ");  // two each: the first met
    // A third ABC breaks the tie, so the order of appearance matters only between equal counts.
    team.push_back({{"clan", "ABC"}});
    EXPECT_EQ(cb_team_clan_tag(team), "ABC");
    EXPECT_EQ(cb_team_clan_tag(json::array()), "");
    EXPECT_EQ(cb_team_clan_tag(json::object()), "");
}

TEST_F(CbCaptureTest, RosterEntriesReadEachFieldUnderItsAliases) {
    // A value of the wrong type or an empty text passes the turn to the next alias: ship_id "1"
    // gives way to shipId 3.9, cut to 3, and damage "1500" to dmg 1200. Of the four entries only
    // the bot is dropped; the bare 7 becomes an entry of defaults.
    json team = {
        {{"name", "a"},
         {"clanTag", "ABC"},
         {"shipName", "Yamato"},
         {"ship_id", "1"},
         {"shipId", 3.9},
         {"damage", "1500"},
         {"dmg", 1200},
         {"frags", 2},
         {"survived", "yes"}},
        {{"name", 5},
         {"clan_tag", " abc "},
         {"ship_name", ""},
         {"ship", "Iowa"},
         {"ship_id", 18446744073709551615ull}},
        {{"is_bot", true}, {"name", "bot"}},
        7,
    };
    auto entries = cb_roster_entries(team);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], json::parse(R"({"clan":"ABC","dmg":1200.0,"frags":2.0,"name":"a",
        "ship":"Yamato","shipId":3,"survived":false})"));
    // The comparison above treats 1200 and 1200.0 as equal, so the written text is needed to show
    // that the number is stored with a fraction.
    EXPECT_NE(entries[0].dump().find("\"dmg\":1200.0,"), std::string::npos);
    // Roster entries keep the tag as it was given, unlike the team tag, which is trimmed.
    EXPECT_EQ(entries[1]["clan"], " abc ");
    EXPECT_EQ(entries[1]["ship"], "Iowa");
    // An id above the signed 64-bit range is held at the maximum and does not turn negative.
    EXPECT_EQ(entries[1]["shipId"], INT64_MAX);
    EXPECT_EQ(entries[2], json::parse(R"({"clan":"","dmg":0.0,"frags":0.0,"name":"",
        "ship":"","shipId":0,"survived":false})"));
    EXPECT_EQ(cb_survivor_count(json::array({{{"survived", true}},
                                             {{"survived", true}, {"is_bot", true}},
                                             {{"survived", "true"}}})),
              1u);
}

TEST_F(CbCaptureTest, PlayedAtIsTheLocalTimeWithItsOffset) {
    struct Case {
        const char* tz;
        const char* text;
        const char* expected;
    };
    // An offset is added only when the local time exists. Otherwise the date is just put in
    // year-month-day order, as for 02:30 on the night the clocks skip that hour, or 29 February in
    // 2026, which is no leap year, while 2028 is. Single digits are padded: 1.7.2026 8:05:09
    // becomes 2026-07-01T08:05:09.
    const Case cases[] = {
        {"CET-1", "14.12.2026 15:49:26", "2026-12-14T15:49:26+01:00"},
        {"UTC0", "14.12.2026 15:49:26", "2026-12-14T15:49:26+00:00"},
        {"EST5", "01.07.2026 08:00:00", "2026-07-01T08:00:00-05:00"},
        {"IST-5:30", "1.7.2026 8:05:09", "2026-07-01T08:05:09+05:30"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "01.07.2026 12:00:00", "2026-07-01T12:00:00+02:00"},
        // clocks set back: the earlier of the two instants
        {"CET-1CEST,M3.5.0,M10.5.0/3", "25.10.2026 02:30:00", "2026-10-25T02:30:00+02:00"},
        // clocks set forward over this time, and days that do not exist: rearranged
        {"CET-1CEST,M3.5.0,M10.5.0/3", "29.03.2026 02:30:00", "2026-03-29T02:30:00"},
        {"CET-1", "31.02.2026 10:00:00", "2026-02-31T10:00:00"},
        {"CET-1", "29.02.2026 10:00:00", "2026-02-29T10:00:00"},
        {"CET-1", "29.02.2028 10:00:00", "2028-02-29T10:00:00+01:00"},
        {"CET-1", "14.12.2026 25:00:00", "2026-12-14T25:00:00"},
        {"CET-1", "14.12.2026 15:49:26 extra", "2026-12-14T15:49:26 extra"},
        // left as they are
        {"CET-1", "1.12.2026 xx", "1.12.2026 xx"},
        {"CET-1", "14.12.26 15:49:26", "14.12.26 15:49:26"},
        {"CET-1", "14.12.2026.1 15:49:26", "14.12.2026.1 15:49:26"},
        {"CET-1", "2026-12-14T15:49:26", "2026-12-14T15:49:26"},
        {"CET-1", "", ""},
    };
    for (const auto& c : cases) {
        // The zone changes from case to case within one process, so the conversion must follow the
        // current TZ and not one read earlier.
        settings.env().set("TZ", c.tz);
        EXPECT_EQ(cb_played_at(c.text), c.expected) << c.tz << " " << c.text;
    }
}

TEST_F(CbCaptureTest, RecentMatchupsAreTheNewestReadableLinesInFileOrder) {
    EXPECT_EQ(read_recent_cb_matchups(100), std::nullopt);
    // A file without one readable line gives the same answer as no file: no value, not an empty
    // list.
    write_lines(file, {json("{bad"), json(""), json("nope")});
    EXPECT_EQ(read_recent_cb_matchups(100), std::nullopt);

    std::vector<json> lines;
    for (int i = 1; i <= 150; ++i) {
        lines.push_back(json{{"n", i}});
        // Adds torn lines after 40, 80 and 120. They must not use up places in the limit.
        if (i % 40 == 0) lines.push_back(json("{torn"));
    }
    // A bare number is valid JSON, so this line counts as readable although it is no object.
    lines.push_back(json("5"));
    write_lines(file, lines);
    auto recent = read_recent_cb_matchups(100);
    ASSERT_TRUE(recent);
    const json& matchups = (*recent)["matchups"];
    ASSERT_EQ(matchups.size(), 100u);
    // There are 151 readable lines, 150 numbered ones and the 5. The last 100 leave out the first
    // 51, so the result starts at 52, with 150 and 5 in the final two places.
    EXPECT_EQ(matchups[0]["n"], 52);
    EXPECT_EQ(matchups[98]["n"], 150);
    EXPECT_EQ(matchups[99], 5);
    // A limit above the number of lines returns all that can be read.
    EXPECT_EQ((*read_recent_cb_matchups(1000))["matchups"].size(), 151u);
}

}  // namespace
}  // namespace tidebell
