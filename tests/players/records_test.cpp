/*
 * Follows personal records from a battle report to the file on disk. The user's results are taken
 * from the report, compared with the best values so far, and may produce a notice;
 * record_battle_results does all of this against records.json in the settings folder and queues
 * the notice for pop_record_notice. The file tests each use temporary settings, and those that
 * record battles first drain the notice queue, which outlives a single test. Replay names already
 * seen are stored with the records, so a battle counts once.
 */
#include "players/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::read_file;
using testing::TempSettings;

// A finished battle's report object with the user's row among the allies.
json report(const std::string& file, double damage, double base_xp, double frags,
            const std::string& ship = "Yamato") {
    // Bob's damage is far above any used for Ada, so taking the wrong row would show at once. "xp"
    // is twice "base_xp", so a test can tell which of the two was read.
    return json{
        {"file", file},
        {"date_time", "01.05.2024 12:00:00"},
        {"self_name", "Ada"},
        {"allies", json::array({json{{"name", "Bob"}, {"is_self", false}, {"damage", 999999.0}},
                                json{{"name", "Ada"},
                                     {"is_self", true},
                                     {"ship_name", ship},
                                     {"has_battle_result", true},
                                     {"damage", damage},
                                     {"xp", base_xp * 2},
                                     {"base_xp", base_xp},
                                     {"frags", frags}}})},
        {"enemies", json::array()},
    };
}

// Empties the queue until a pop returns nothing, so that notices left by an earlier test are not
// taken for this one's.
void drain_notices() {
    while (pop_record_notice()) {
    }
}

TEST(RecordResults, TakesTheUsersRow) {
    auto results = record_results_from_report(report("a.wowsreplay", 120000, 1800, 3));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->damage, 120000.0);
    EXPECT_EQ(results->base_xp, 1800.0);
    EXPECT_EQ(results->frags, 3.0);
    EXPECT_EQ(results->ship, "Yamato");
    EXPECT_EQ(results->date, "01.05.2024 12:00:00");

    // Without the self mark, the row named like "self_name"; without "base_xp", "xp".
    json by_name = report("b.wowsreplay", 1, 10, 0);
    by_name["allies"][1].erase("is_self");
    by_name["allies"][1].erase("base_xp");
    auto named = record_results_from_report(by_name);
    ASSERT_TRUE(named);
    // The report was built with a base of 10, so 20 can only have come from "xp".
    EXPECT_EQ(named->base_xp, 20.0);

    json no_results = report("c.wowsreplay", 1, 1, 1);
    // The user's row is still present, but with neither damage nor the result mark it yields no
    // results.
    no_results["allies"][1].erase("damage");
    no_results["allies"][1].erase("has_battle_result");
    EXPECT_FALSE(record_results_from_report(no_results));
    // An empty object or a value that is not an object yields nothing and must not throw.
    EXPECT_FALSE(record_results_from_report(json::object()));
    EXPECT_FALSE(record_results_from_report(json("x")));
}

TEST(ApplyBattle, FirstRecordsQuietlyThenNoticesForBeatenOnes) {
    PersonalRecords records;
    auto first =
        apply_battle_to_records(records, {"one.wowsreplay", "d1", "Yamato", 100000, 1500, 2});
    EXPECT_TRUE(first.counted);
    // The first battle fills the empty records; nothing was beaten, so there is nothing to
    // announce.
    EXPECT_FALSE(first.notice);
    ASSERT_TRUE(records.damage);
    EXPECT_EQ(records.damage->file, "one.wowsreplay");

    auto second = apply_battle_to_records(
        records, {"/replays/two.wowsreplay", "d2", "Shimakaze", 184230, 1500, 3});
    EXPECT_TRUE(second.counted);
    ASSERT_TRUE(second.notice);
    // Only the beaten records are named: damage rose from 100,000 and frags from 2 to 3, while
    // base experience stayed level at 1500 and is left out.
    EXPECT_EQ(second.notice->text, "New personal best in Shimakaze: 184,230 damage, 3 frags");
    // The folder is stripped and only the file name kept; the same name decides whether a replay
    // has been seen.
    EXPECT_EQ(second.notice->replay_file, "two.wowsreplay");
    EXPECT_EQ(records.damage->ship, "Shimakaze");
    EXPECT_EQ(records.base_xp->file, "one.wowsreplay");  // a tie is no new best

    // The same replay again, from any folder, counts once.
    auto again =
        apply_battle_to_records(records, {"two.wowsreplay", "d2", "Shimakaze", 999999, 9999, 9});
    // Even far higher values are ignored once the name is known, so a replay read twice cannot
    // change the records.
    EXPECT_FALSE(again.counted);
    EXPECT_EQ(records.damage->value, 184230.0);
    EXPECT_EQ(records.seen_files.size(), 2u);

    // A battle with nothing positive is noted as seen but sets no record; no name, not counted.
    PersonalRecords empty;
    EXPECT_TRUE(
        apply_battle_to_records(empty, {"z.wowsreplay", "", "", 0, std::nullopt, 0}).counted);
    EXPECT_FALSE(empty.damage);
    EXPECT_FALSE(apply_battle_to_records(empty, {"", "", "", 5, 5, 5}).counted);

    // A value far beyond any integer (a damaged replay) is still printed in full.
    auto huge = apply_battle_to_records(records, {"big.wowsreplay", "d", "Bad", 1e300, 0, 0});
    ASSERT_TRUE(huge.notice);
    // The double nearest to 1e300 is not exactly that power of ten, so its later digits are not
    // zeros. Only the start and the end are compared; the zeros for the other two values beat
    // nothing, so the text ends with the damage.
    EXPECT_THAT(huge.notice->text, ::testing::StartsWith("New personal best in Bad: 1,000,000,"));
    EXPECT_THAT(huge.notice->text, ::testing::EndsWith(" damage"));
}

TEST(RecordsJson, RoundTripAndLenientRead) {
    PersonalRecords records;
    records.damage = RecordEntry{184230, "Shimakaze", "01.05.2024 12:00:00", "two.wowsreplay"};
    records.frags = RecordEntry{6, "Yamato", "d", "one.wowsreplay"};
    records.seen_files = {"one.wowsreplay", "two.wowsreplay"};
    json written = personal_records_to_json(records);
    // A record not yet set is written as null and reads back as unset.
    EXPECT_TRUE(written["base_xp"].is_null());
    PersonalRecords back = personal_records_from_json(json::parse(written.dump()));
    EXPECT_EQ(personal_records_to_json(back), written);

    // A damaged entry costs only itself: the text value and the array leave their records unset,
    // and entries of seen_files that are not texts are skipped while the others keep their order.
    PersonalRecords odd = personal_records_from_json(json::parse(
        R"({"damage": {"value": "big"}, "frags": [], "seen_files": ["a", 5, null, "b"]})"));
    EXPECT_FALSE(odd.damage);
    EXPECT_FALSE(odd.frags);
    EXPECT_EQ(odd.seen_files, (std::vector<std::string>{"a", "b"}));
}

TEST(RecordsFile, BattlesAreStoredReReadAndCountedOnce) {
    TempSettings settings;
    drain_notices();
    record_battle_results(report("one.wowsreplay", 100000, 1500, 2));
    EXPECT_FALSE(pop_record_notice());

    // Only the damage beats the first battle here: 1400 is below 1500 and the frags are equal. The
    // notice therefore has one part, and the stored base experience stays that of the first
    // battle.
    record_battle_results(report("two.wowsreplay", 150000, 1400, 2, "Musashi"));
    auto notice = pop_record_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "New personal best in Musashi: 150,000 damage");
    EXPECT_EQ(notice->replay_file, "two.wowsreplay");
    // A battle queues at most one notice, whatever it beats.
    EXPECT_FALSE(pop_record_notice());

    // Repeating the battle must neither announce it again nor add its name to seen_files a second
    // time, which the list checked below confirms.
    record_battle_results(report("two.wowsreplay", 150000, 1400, 2, "Musashi"));
    EXPECT_FALSE(pop_record_notice());

    RecordsLoad load = load_personal_records(settings.file("records.json"));
    ASSERT_TRUE(load.error.empty()) << load.error;
    ASSERT_TRUE(load.records.damage);
    EXPECT_EQ(load.records.damage->value, 150000.0);
    EXPECT_EQ(load.records.base_xp->value, 1500.0);
    EXPECT_EQ(load.records.seen_files,
              (std::vector<std::string>{"one.wowsreplay", "two.wowsreplay"}));
    EXPECT_FALSE(fs::exists(settings.file("records.json.tmp")));
}

TEST(RecordsFile, NamesThatAreNotValidTextAreStoredReplaced) {
    TempSettings settings;
    drain_notices();
    // The byte 0xFF is never valid UTF-8, and nlohmann's dump throws on such text by default,
    // which would lose the save. It is replaced by U+FFFD, whose UTF-8 bytes are EF BF BD.
    record_battle_results(report("one.wowsreplay", 1000, 10, 1, "Bad\xff"));
    RecordsLoad load = load_personal_records(settings.file("records.json"));
    ASSERT_TRUE(load.error.empty()) << load.error;
    ASSERT_TRUE(load.records.damage);
    EXPECT_EQ(load.records.damage->ship, "Bad\xEF\xBF\xBD");
}

TEST(RecordsFile, MissingFileIsEmptyAndCorruptFileIsKeptAside) {
    TempSettings settings;
    drain_notices();
    RecordsLoad missing = load_personal_records(settings.file("records.json"));
    // A file that does not exist yet is the normal first start, so it gives empty records and no
    // error.
    EXPECT_TRUE(missing.error.empty());
    EXPECT_FALSE(missing.records.damage);

    // The folder must exist before a stream can create a file in it. The stream is a temporary in
    // its own statement, so the text is flushed and the file closed before the load reads it.
    fs::create_directories(settings.dir());
    { std::ofstream(settings.file("records.json")) << "{\"damage\": {\"value\": 5"; }
    RecordsLoad corrupt = load_personal_records(settings.file("records.json"));
    EXPECT_TRUE(corrupt.corrupt);

    // Recording a battle moves the unreadable file aside byte for byte, starts from empty records
    // and logs the load problem, so the battle still counts.
    record_battle_results(report("one.wowsreplay", 1000, 10, 1));
    EXPECT_EQ(read_file(settings.file("records.json.bad")), "{\"damage\": {\"value\": 5");
    EXPECT_EQ(load_personal_records(settings.file("records.json")).records.damage->value, 1000.0);
    EXPECT_THAT(read_file(settings.file("crash.log")), HasSubstr("records.load"));

    // Later damaged files are kept beside the first, each under a name of its own.
    for (const char* kept : {"records.json.bad.1", "records.json.bad.2"}) {
        { std::ofstream(settings.file("records.json")) << kept; }
        // Each file's content is its expected name, which is not valid JSON, so it is treated as
        // damaged and also shows which file ended up where. The replay names differ because a
        // repeated one might not be counted.
        record_battle_results(report(std::string(kept) + ".wowsreplay", 1000, 10, 1));
        EXPECT_EQ(read_file(settings.file(kept)), kept);
    }
    // The first kept file must not be overwritten by the later ones.
    EXPECT_EQ(read_file(settings.file("records.json.bad")), "{\"damage\": {\"value\": 5");
}

TEST(RecordsFile, DeeplyNestedFileIsCorruptNotACrash) {
    // Destroying a value nested this deep would recurse once per level.
    TempSettings settings;
    fs::create_directories(settings.dir());
    // The brackets balance, so the text is valid JSON and is refused for its depth, not for a
    // syntax error.
    const std::string nested =
        "{\"seen_files\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    { std::ofstream(settings.file("records.json")) << nested; }
    RecordsLoad load = load_personal_records(settings.file("records.json"));
    EXPECT_TRUE(load.corrupt);
    EXPECT_FALSE(load.records.damage);
}

TEST(RecordsFile, LeftoverTempFileAndFailedWritesLeaveThePreviousFileIntact) {
    TempSettings settings;
    drain_notices();
    record_battle_results(report("one.wowsreplay", 1000, 10, 1));
    std::string before = read_file(settings.file("records.json"));
    // Makes sure the first save really produced a file before a leftover is placed beside it.
    ASSERT_FALSE(before.empty());

    // A crash mid-write leaves a half-written temporary file: it is neither read nor in the way.
    { std::ofstream(settings.file("records.json.tmp")) << "{\"damage\": "; }
    EXPECT_EQ(load_personal_records(settings.file("records.json")).records.damage->value, 1000.0);
    record_battle_results(report("two.wowsreplay", 2000, 10, 1));
    EXPECT_EQ(load_personal_records(settings.file("records.json")).records.damage->value, 2000.0);
    // The leftover is unchanged after a successful save, so saving does not write through this
    // name.
    EXPECT_EQ(read_file(settings.file("records.json.tmp")), "{\"damage\": ");
    before = read_file(settings.file("records.json"));

    // A file that cannot be written fails the save, which is logged, and the previous file
    // stays as it was: a folder that takes no temporary file, or a lock that cannot be taken.
    PersonalRecords bigger = load_personal_records(settings.file("records.json")).records;
    bigger.damage->value = 5000;
    // The target lies beneath a regular file, where nothing can be created. The failure comes back
    // as a non-empty text.
    EXPECT_FALSE(save_personal_records(bigger, settings.file("records.json") / "x").empty());
    EXPECT_THAT(read_file(settings.file("crash.log")), HasSubstr("| records.save |"));
    // A directory under the lock's name cannot be opened as a lock file. The existing lock has to
    // go first, because create_directory does not replace a file.
    fs::remove(settings.file("records.json.lock"));
    fs::create_directory(settings.file("records.json.lock"));
    // 5000 would beat the stored 2000, so an unchanged file proves that without the lock the
    // battle is skipped entirely, its name included.
    record_battle_results(report("three.wowsreplay", 5000, 10, 1));
    EXPECT_EQ(read_file(settings.file("records.json")), before);
    EXPECT_THAT(read_file(settings.file("crash.log")), HasSubstr("battle not counted"));
}

}  // namespace
}  // namespace tidebell
