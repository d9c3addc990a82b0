/*
 * Covers the battle log from both ends: battle statuses go in and become one JSON line each,
 * outcomes are filled into those lines later, and the readers turn the file back into values,
 * rating samples and a summary. The logging calls take no path, so the fixture's temporary
 * settings decide which file they touch. Tests put lines there through the logger or by hand, then
 * check either the raw lines or the parsed values. The two views differ on purpose, because
 * parsing skips malformed lines that a raw count still sees. Several tests run appends, fills and
 * reads on parallel threads and check the file after joining them.
 */
#include "battlelog/match_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "battlelog/json_lines.hpp"
#include "support/battle_log_fixtures.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::battle_status;
using testing::log_line;
using testing::player;
using testing::read_file;
using testing::simple_battle;
using testing::TempSettings;
using testing::write_lines;

// Splits on line feeds without judging the content, so malformed and blank lines count too. A
// closing line feed adds no extra entry: "a\n" gives one line and "a\n\nb" gives three, the middle
// one empty.
std::vector<std::string> file_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::string text = read_file(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text. The next start then lies
        // one past the end, which stops the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every test gets a fresh instance and expects to start without a log. Several tests reuse the
// same battle key, so whatever the logger remembers about logged keys must not carry over from one
// log file to another within the same process.
class MatchLogTest : public ::testing::Test {
  protected:
    TempSettings settings;
    // Must stay below settings: members are initialised in declaration order, and this initialiser
    // calls into it.
    std::filesystem::path log = settings.file("match_log.jsonl");
};

// The two lists of a side are filled independently, so equal positions need not mean the same
// player. Here a3 has no statistics and adds only the class CA, a5 has no class and adds only
// 1400, and the bot a4 adds neither. The third class and the third rating thus come from different
// players. For a1 the account rating 1650 wins over the ship rating 1200.
TEST_F(MatchLogTest, LogsABattleAsOneCompactLineWithKeysInOrder) {
    json status = battle_status(
        "14.12.2026 15:49:26",
        {player("a1").account_pr(1650).pr(1200).cls("BB"), player("a2").pr(1500).cls("DD"),
         player("a3").no_stats().cls("CA"), player("a4").bot().cls("CV").account_pr(3000),
         player("a5").account_pr(1400).cls("")},
        {player("e1").account_pr(1300).cls("SS"), player("e2").bot().cls("BB")});
    status["region"] = "eu";
    match_log_entry_from_battle(status);

    // Comparing the raw text pins the alphabetical key order, the ".0" of ratings stored as
    // doubles and the closing line feed, which a comparison of parsed values would miss.
    EXPECT_EQ(read_file(log),
              R"({"ally_cls":["BB","DD","CA"],"ally_pr":[1650.0,1500.0,1400.0],)"
              R"("enemy_cls":["SS"],"enemy_pr":[1300.0],"key":"14.12.2026 15:49:26",)"
              R"("mode":"Random Battle","outcome":null,"region":"eu"})"
              "\n");
}

// A null account rating falls back to the ship's 1500, while 1700.5 wins over 900. The text "1800"
// is not converted, so that player adds a class but no rating. A class that is no text and an
// entry that is no object add nothing.
TEST_F(MatchLogTest, ReadsThePlayersPrFromAccountThenShipStatistics) {
    json status = simple_battle("k");
    status["allies"] = json::array({
        {{"ship_class", "DD"}, {"stats", {{"account_pr", nullptr}, {"pr", 1500}}}},
        {{"ship_class", "BB"}, {"stats", {{"account_pr", 1700.5}, {"pr", 900}}}},
        {{"ship_class", "CA"}, {"stats", {{"account_pr", "1800"}}}},
        {{"ship_class", 5}, {"is_bot", "yes"}},
        "not a player",
    });
    TeamLists lists = collect_team_lists(status, "allies");
    EXPECT_EQ(lists.classes, (std::vector<std::string>{"DD", "BB", "CA"}));
    EXPECT_EQ(lists.prs, (std::vector<double>{1500.0, 1700.5}));
    EXPECT_TRUE(collect_team_lists(json::array(), "allies").classes.empty());
}

TEST_F(MatchLogTest, StatusesThatAreNoLoggableBattleWriteNothing) {
    // Takes the status by value, so each case alters its own copy.
    auto with = [](json status, const char* key, json value) {
        status[key] = std::move(value);
        return status;
    };
    // A rated human on one side is not enough: with only bots as enemies the battle is not logged.
    json bots_only = battle_status("bots", {player("a").account_pr(1000)},
                                   {player("e1").bot(), player("e2").bot()});
    // Only the mode is erased; the empty region expected below relies on simple_battle supplying
    // none. Both fields are optional for logging, unlike the key.
    json no_region = simple_battle("no-region");
    no_region.erase("mode");
    const json cases[] = {
        json::array(),
        with(simple_battle("inactive"), "active", false),
        with(simple_battle("inactive-text"), "active", "true"),
        with(simple_battle("enriching"), "roster_enriching", true),
        with(simple_battle(""), "date_time", ""),
        with(simple_battle("x"), "date_time", 5),
        bots_only,
    };
    for (const auto& status : cases) {
        match_log_entry_from_battle(status);
    }
    // One check after the loop covers all cases, since a single written line would have created
    // the file. It has to come before the next call, which does write.
    EXPECT_FALSE(std::filesystem::exists(log));

    match_log_entry_from_battle(no_region);
    auto entry = json::parse(read_file(log));
    EXPECT_EQ(entry["region"], "");
    EXPECT_EQ(entry["mode"], "");
}

// A poll during enrichment must not mark the battle as done, or the complete roster that follows
// would be ignored as a repeat.
TEST_F(MatchLogTest, TheFirstPollAfterEnrichmentLogsAndLaterPollsDoNot) {
    json status = simple_battle("14.12.2026 15:49:26");
    status["roster_enriching"] = true;
    match_log_entry_from_battle(status);
    EXPECT_FALSE(std::filesystem::exists(log));
    status["roster_enriching"] = false;
    for (int poll = 0; poll < 5; ++poll)
        match_log_entry_from_battle(status);
    EXPECT_EQ(file_lines(log).size(), 1u);
}

// Being skipped must leave no trace in the logger's memory: the same key has to be accepted once
// classes are there, and only then count as logged.
TEST_F(MatchLogTest, ABattleSkippedWhileShipClassesAreUnknownIsLoggedOnceTheyAreKnown) {
    // With the ship database still empty no player has a class, and the battle is skipped.
    json unknown = battle_status("14.12.2026 15:49:26", {player("a").account_pr(1000).cls("")},
                                 {player("e").account_pr(900).cls("")});
    match_log_entry_from_battle(unknown);
    EXPECT_FALSE(std::filesystem::exists(log));

    json known = battle_status("14.12.2026 15:49:26", {player("a").account_pr(1000).cls("DD")},
                               {player("e").account_pr(900).cls("BB")});
    match_log_entry_from_battle(known);
    match_log_entry_from_battle(known);
    auto lines = file_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(json::parse(lines[0])["enemy_cls"], json::array({"BB"}));
}

TEST_F(MatchLogTest, ABattleLoggedInAnEarlierRunIsNotLoggedAgain) {
    // These lines bypass the logger, so the repeat can be recognised only from the file's content.
    // The malformed line beside them must not hinder that.
    write_lines(log, {log_line("14.12.2026 15:49:26", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt),
                      json("not json at all")});
    match_log_entry_from_battle(simple_battle("14.12.2026 15:49:26"));
    match_log_entry_from_battle(simple_battle("15.12.2026 10:00:00"));
    auto lines = file_lines(log);
    // The old line, the malformed one and the new battle: appending leaves existing lines alone,
    // whereas a fill that changes something drops malformed ones.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[2])["key"], "15.12.2026 10:00:00");
}

TEST_F(MatchLogTest, ConcurrentPollsOfManyBattlesLogEachBattleOnce) {
    constexpr int kBattles = 60;
    constexpr int kThreads = 8;
    std::vector<json> statuses;
    for (int i = 0; i < kBattles; ++i)
        statuses.push_back(simple_battle("battle-" + std::to_string(i)));
    std::atomic<bool> go = false;
    std::vector<std::thread> pollers;
    for (int t = 0; t < kThreads; ++t) {
        pollers.emplace_back([&, t] {
            // Holds the threads until all have been created, so that their first calls overlap.
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < 3; ++round) {
                // Each thread walks the battles with its own stride, so the same battle is met at
                // different moments. Thread 0 visits all 60 in order; thread 1 steps by two and
                // reaches the odd ones in round 1, for example i = 30 gives (60 + 1) % 60 = 1.
                for (int i = 0; i < kBattles; ++i)
                    match_log_entry_from_battle(statuses[(i * (t + 1) + round) % kBattles]);
            }
        });
    }
    go = true;
    for (auto& poller : pollers)
        poller.join();

    // The multiset keeps duplicates, so its size counts parsed lines, while the set built from it
    // counts distinct keys. Both at 60, together with 60 raw lines, rule out lost, doubled and
    // torn lines.
    std::multiset<std::string> keys;
    for (const auto& value : read_match_log())
        keys.insert(value["key"].get<std::string>());
    EXPECT_EQ(file_lines(log).size(), static_cast<std::size_t>(kBattles));
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kBattles));
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(),
              static_cast<std::size_t>(kBattles));
}

TEST_F(MatchLogTest, OutcomesAreFilledOnceAndNeverChanged) {
    // json("{broken") is a string value, not parsed JSON; write_lines puts such text into the file
    // as it stands, which is how the tests plant malformed lines.
    write_lines(log, {log_line("won", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt),
                      log_line("kept", {1, 2, 3, 4}, {1, 2, 3, 4}, false), json("{broken"),
                      log_line("unknown", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt), json(7)});
    // "kept" already has an outcome and must stay false although the map says true. "other" has no
    // line and must not gain one.
    fill_match_log_outcomes({{"won", true}, {"kept", true}, {"other", false}});

    auto lines = file_lines(log);
    ASSERT_EQ(lines.size(), 4u);  // the broken line is gone, the number 7 stays
    EXPECT_EQ(json::parse(lines[0])["outcome"], true);
    EXPECT_EQ(json::parse(lines[1])["outcome"], false);
    EXPECT_TRUE(json::parse(lines[2])["outcome"].is_null());
    EXPECT_EQ(lines[3], "7");
    // Apart from the outcome, the rewritten line must match the original in key order and number
    // format.
    EXPECT_EQ(lines[0], log_line("won", {1, 2, 3, 4}, {1, 2, 3, 4}, true).dump());
    EXPECT_FALSE(std::filesystem::exists(log.string() + ".tmp"));
}

// Nothing is open for "b", which is already decided, and "zzz" is absent, so no rewrite may
// happen. A rewrite would show: it would drop the broken line and compact the spaces in the last
// one.
TEST_F(MatchLogTest, AFillThatMatchesNothingLeavesTheFileByteForByte) {
    write_lines(log, {log_line("a", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt), json("{broken"),
                      json("{ \"key\" : \"b\", \"outcome\": true }")});
    std::string before = read_file(log);
    fill_match_log_outcomes({{"b", false}, {"zzz", true}});
    fill_match_log_outcomes({});
    EXPECT_EQ(read_file(log), before);
}

TEST_F(MatchLogTest, FillingOutcomesWhileBattlesAreAppendedLosesNoLine) {
    constexpr int kBattles = 150;
    std::atomic<int> logged = 0;
    std::thread appender([&] {
        for (int i = 0; i < kBattles; ++i) {
            match_log_entry_from_battle(simple_battle("battle-" + std::to_string(i)));
            // Stored only after the append has returned, so a filler that reads n can count on
            // battles 0 to n - 1 being in the file.
            logged = i + 1;
        }
    });
    std::thread filler([&] {
        int done = 0;
        while (done < kBattles) {
            // Read before the map is built, and tested again only after the fill. The pass that
            // sees 150 therefore still fills every battle before the loop ends, leaving no outcome
            // null.
            done = logged;
            std::map<std::string, bool> outcomes;
            for (int i = 0; i < done; ++i)
                outcomes["battle-" + std::to_string(i)] = i % 3 != 0;
            fill_match_log_outcomes(outcomes);
        }
    });
    appender.join();
    filler.join();

    auto values = read_match_log();
    ASSERT_EQ(file_lines(log).size(), static_cast<std::size_t>(kBattles));
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kBattles));
    for (int i = 0; i < kBattles; ++i) {
        // A single thread appends, so line i must hold battle i; a rewrite that reordered lines
        // would fail here.
        EXPECT_EQ(values[i]["key"], "battle-" + std::to_string(i));
        EXPECT_EQ(values[i]["outcome"], i % 3 != 0) << i;
    }
}

TEST_F(MatchLogTest, ReadersSkipMalformedAndOversizedLines) {
    // Well-formed JSON, but 10 bytes over the limit because of the text around the key, so only
    // its length can be the reason for skipping it.
    std::string big = R"({"key":")" + std::string(kMaxJsonLineBytes, 'x') + R"("})";
    std::filesystem::create_directories(settings.dir());
    {
        // Binary mode keeps the line endings exactly as written on every platform, and the
        // enclosing block closes the stream before the log is read.
        std::ofstream out(log, std::ios::binary);
        out << R"({"key":"a"})"
            << "\r\n"
            << "\n"
            << "   \n"
            << "{not json\n"
            << big << "\n"
            << "\xff\xfe\n"
            << R"("text")"
            << "\n"
            << R"( {"key":"b"} )";
    }
    auto values = read_match_log();
    // What remains is the line ending in a carriage return, the bare JSON string, and the last
    // line with spaces around it and no line feed.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]["key"], "a");
    EXPECT_EQ(values[1], "text");
    EXPECT_EQ(values[2]["key"], "b");
}

TEST_F(MatchLogTest, ADeeplyNestedLineIsSkippedAndDroppedByTheNextFill) {
    // Printing or copying a value recurses once per level: a hand-made line of 200,000 nested
    // arrays must not reach the rewrite.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // The nested text is wrapped as one string value, so building it here involves no nesting.
    write_lines(log, {log_line("a", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt), json(deep),
                      log_line("b", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt)});
    ASSERT_EQ(read_match_log().size(), 2u);
    fill_match_log_outcomes({{"a", true}});
    auto lines = file_lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(json::parse(lines[0])["outcome"], true);
    EXPECT_EQ(json::parse(lines[1])["key"], "b");
}

TEST_F(MatchLogTest, AnAppendAfterACutOffLineStaysWhole) {
    std::filesystem::create_directories(settings.dir());
    {
        std::ofstream out(log, std::ios::binary);
        out << log_line("old", {1, 2, 3, 4}, {1, 2, 3, 4}, true).dump() << "\n{\"key\":\"cut";
    }
    // The file ends in the middle of a line. The append has to start a new one, otherwise the
    // fragment and the new entry would merge into a single unreadable line and the battle would be
    // lost.
    match_log_entry_from_battle(simple_battle("new"));
    auto values = read_match_log();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1]["key"], "new");
}

TEST_F(MatchLogTest, NSimulatedBattlesGiveNLinesWithTheirOutcomes) {
    // Monitor polls, replay reads and the calibration's reads all at once, as in a session.
    constexpr int kBattles = 40;
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        while (!stop) {
            (void)match_log_pr_samples();
            (void)match_log_summary();
        }
    });
    std::vector<json> statuses;
    for (int i = 0; i < kBattles; ++i)
        statuses.push_back(simple_battle("battle-" + std::to_string(i)));
    // Both monitors handle all 40 battles and derive the same outcome for each, so the result does
    // not depend on which one appends or fills first.
    std::vector<std::thread> monitors;
    for (int t = 0; t < 2; ++t) {
        monitors.emplace_back([&] {
            for (int i = 0; i < kBattles; ++i) {
                const json& status = statuses[i];
                for (int poll = 0; poll < 3; ++poll)
                    match_log_entry_from_battle(status);
                fill_match_log_outcomes({{"battle-" + std::to_string(i), i % 2 == 0}});
            }
        });
    }
    for (auto& monitor : monitors)
        monitor.join();
    // Set only after the monitors have finished, so the reader keeps running alongside all the
    // writing.
    stop = true;
    reader.join();

    auto values = read_match_log();
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kBattles));
    std::set<std::string> keys;
    for (const auto& value : values) {
        keys.insert(value["key"].get<std::string>());
        // Skips the 7 characters of "battle-", so "battle-12" gives 12.
        int i = std::stoi(value["key"].get<std::string>().substr(7));
        EXPECT_EQ(value["outcome"], i % 2 == 0);
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kBattles));
    // Holds only if every outcome was filled and simple_battle gives both sides enough ratings for
    // a sample.
    EXPECT_EQ(match_log_pr_samples().size(), static_cast<std::size_t>(kBattles));
}

// Numeric text, booleans and nested arrays are left out, not converted; integers come back as
// doubles.
TEST(JsonNumbers, KeepsOnlyNumbers) {
    EXPECT_EQ(json_numbers(json::parse(R"([1, 2.5, null, "3", true, -4, [5]])")),
              (std::vector<double>{1.0, 2.5, -4.0}));
    EXPECT_TRUE(json_numbers(json::object()).empty());
}

// Lines b and c fail on one condition each: three enemy ratings, and no outcome. The unnamed line
// qualifies because the count is taken after non-numbers are removed, which leaves four on each
// side.
TEST_F(MatchLogTest, PrSamplesNeedADecidedBattleWithFourRatingsASide) {
    write_lines(log,
                {
                    log_line("a", {1000, 1200, 1400, 1600}, {1000, 1000, 1000, 1000}, true),
                    log_line("b", {1000, 1000, 1000, 1000}, {1000, 1000, 1000}, true),
                    log_line("c", {1000, 1000, 1000, 1000}, {1100, 1100, 1100, 1100}, std::nullopt),
                    json(R"({"ally_pr":[1,2,3,4,"5"],"enemy_pr":[5,6,null,7,8],)"
                         R"("outcome":false})"),
                    json(R"({"ally_pr":"1,2,3,4","enemy_pr":[1,2,3,4],"outcome":true})"),
                    json(R"([1,2,3])"),
                });
    auto samples = match_log_pr_samples();
    ASSERT_EQ(samples.size(), 2u);
    // The difference is the ally mean minus the enemy mean: 1300 - 1000 = 300. A negative value
    // means the enemies were rated higher.
    EXPECT_DOUBLE_EQ(samples[0].difference, 300.0);
    EXPECT_TRUE(samples[0].won);
    EXPECT_DOUBLE_EQ(samples[1].difference, 2.5 - 6.5);
    EXPECT_FALSE(samples[1].won);
}

// Both limits belong to the higher bucket. The m lines average 1500 with every rating 250 away, p1
// has the same mean with 450, and e1 deviates by 50. "short" has only three ratings and counts
// nowhere, like the line without any.
TEST_F(MatchLogTest, SummaryBucketsBattlesByTheSpreadOfAllyRatings) {
    write_lines(log, {
                         // deviation 250 exactly: Mixed; 450 exactly: Polarised
                         log_line("m1", {1250, 1750, 1250, 1750}, {}, true),
                         log_line("m2", {1250, 1750, 1250, 1750}, {}, true),
                         log_line("m3", {1250, 1750, 1250, 1750}, {}, false),
                         log_line("p1", {1050, 1950, 1050, 1950}, {}, std::nullopt),
                         log_line("e1", {1000, 1000, 1100, 1100}, {}, false),
                         log_line("short", {100, 3000, 100}, {}, true),
                         json(R"({"outcome":true})"),
                     });
    // Two wins in three decided battles give 66.7. The undecided battle counts under Polarised but
    // leaves its rate null, which is distinct from the 0.0 of a lost one.
    EXPECT_EQ(match_log_summary(), json::parse(R"([
        {"battles": 1, "label": "Even", "winRate": 0.0},
        {"battles": 3, "label": "Mixed", "winRate": 66.7},
        {"battles": 1, "label": "Polarised", "winRate": null}])"));
    EXPECT_EQ(skill_spread({1, 2, 3}), std::nullopt);
}

TEST_F(MatchLogTest, AnEmptyOrMissingLogReadsAsNothing) {
    EXPECT_TRUE(read_match_log().empty());
    EXPECT_TRUE(match_log_pr_samples().empty());
    // All three buckets appear even without battles, so callers can rely on their number and
    // order.
    EXPECT_EQ(match_log_summary(), json::parse(R"([
        {"battles": 0, "label": "Even", "winRate": null},
        {"battles": 0, "label": "Mixed", "winRate": null},
        {"battles": 0, "label": "Polarised", "winRate": null}])"));
    fill_match_log_outcomes({{"a", true}});
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace tidebell
