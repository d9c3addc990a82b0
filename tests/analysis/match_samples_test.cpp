/*
 * Checks the path from a battle log to a batch of samples, from the bottom up: fixed hash values,
 * then salt parsing, then whole batches built from files on disk. The fixture puts the log and the
 * salt in temporary settings, and build_match_samples() takes no arguments, so a test writes its
 * files before calling it. The salt file is the state that lasts between calls, and several tests
 * rebuild the expected sourceKey from it with hash_salted_key().
 */
#include "analysis/match_samples.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/battle_log_fixtures.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::log_line;
using testing::read_file;
using testing::TempSettings;
using testing::write_lines;

// Reference values from CPython 3.11's own SipHash-1-3 (hash() of a bytes object under
// PYTHONHASHSEED=0, which zeroes both key words), cross-checked with a separate Python
// implementation of the algorithm.
TEST(SipHash13, MatchesReferenceValues) {
    // Bytes 0 to 63 fill eight whole 8-byte words. Pushing them one by one keeps the leading zero
    // byte, which construction from a C string would take as the end.
    std::string counting;
    for (int i = 0; i < 64; ++i)
        counting.push_back(static_cast<char>(i));
    struct Case {
        std::string bytes;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"a", 0x407448d2b89b1813ull},
        {"abc", 0xc03bc3a0042630f2ull},
        {"abcdefg", 0x6db12aae9070f506ull},   // one short of a whole word
        {"abcdefgh", 0x3f7b849c0b8e35eaull},  // exactly one word
        {"hello world, sixteen+", 0x7abbbda3a4e1b15aull},
        {counting, 0x75e05fd5bbc870c6ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siphash13_zero_key(c.bytes), c.expected) << c.bytes.size();
}

TEST(SipHash13, SaltedKeyHashesNumberTextAndEndMarker) {
    EXPECT_EQ(hash_salted_key(0, ""), 0x8316b05a82fd61e3ull);
    EXPECT_EQ(hash_salted_key(0, "14.12.2026 15:49:26"), 0x3dfb13149afb4e7full);
    EXPECT_EQ(hash_salted_key(1234567890123456789ull, "14.12.2026 15:49:26"),
              0x89a0e60293e149dcull);
    // The literal is split because a hex escape takes in every hex digit after it: \x9f followed
    // directly by e would read as \x9fe, too large for a char.
    EXPECT_EQ(hash_salted_key(UINT64_MAX,
                              "Gr\xc3\xbc\xc3\x9f"
                              "e"),
              0xb58c65ba52790eb2ull);
}

TEST(MmSalt, ParsesTrimmedDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // UINT64_MAX is the largest number accepted; one more gives no value instead of wrapping to 0.
    // A single leading plus is allowed, a minus is not.
    const Case cases[] = {
        {"42", 42},
        {"  42\n", 42},
        {"+42", 42},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"4 2", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_mm_salt(c.text), c.expected) << c.text;
}

class MatchSamplesTest : public ::testing::Test {
  protected:
    // Declared first because members are initialised in this order and both paths below are built
    // from it.
    TempSettings settings;
    std::filesystem::path log = settings.file("match_log.jsonl");
    std::filesystem::path salt = settings.file("mm_salt");

    void write_salt(const std::string& text) {
        // An ofstream does not create missing directories, so without this the write would fail
        // silently and leave no salt.
        std::filesystem::create_directories(settings.dir());
        // Binary mode keeps line ends byte for byte. The temporary stream closes at the end of the
        // statement, so the text is written before the tested code reads it.
        std::ofstream(salt, std::ios::binary) << text;
    }
};

TEST_F(MatchSamplesTest, ASampleCarriesClassMixSpreadKeyAndOutcomeOnly) {
    json entry = log_line("14.12.2026 15:49:26", {1250, 1750, 1250, 1750}, {1, 2, 3, 4}, true);
    // Both teams count together: cl and Cruiser here plus CA below make ca 3. XX and the number 5
    // land in no class.
    entry["ally_cls"] = {"cl", " dd ", "Cruiser"};
    entry["enemy_cls"] = {"CA", "XX", 5};
    write_lines(log, {entry});
    write_salt("42");

    EXPECT_EQ(build_match_samples(), json::parse(R"({"region": "eu", "samples": [
        {"bb": 0, "ca": 3, "cv": 0, "dd": 1, "skillBucket": "mixed",
         "sourceKey": "mmae60ce2d0aa610af", "ss": 0, "won": true}]})"));
    EXPECT_EQ(read_file(salt), "42");
}

TEST_F(MatchSamplesTest, OnlyDecidedBattlesWithFourAllyRatingsAreSampled) {
    // Only the first line qualifies at this point, and its empty third list does not matter. The
    // last three are JSON strings holding text, because json's constructor does not parse.
    std::vector<json> lines = {
        log_line("decided", {1000, 1000, 1000, 1000}, {}, false, ""),
        log_line("three-prs", {1000, 1000, 1000}, {1, 2, 3, 4}, true),
        log_line("open", {1000, 1000, 1000, 1000}, {1, 2, 3, 4}, std::nullopt),
        log_line("", {1000, 1000, 1000, 1000}, {1, 2, 3, 4}, true),
        json(R"({"outcome":true,"ally_pr":[1,2,3,4]})"),
        json("[1,2,3]"),
        json("{broken"),
    };
    write_lines(log, lines);
    auto batch = build_match_samples();
    ASSERT_TRUE(batch);
    ASSERT_EQ((*batch)["samples"].size(), 1u);
    EXPECT_EQ((*batch)["samples"][0]["won"], false);
    EXPECT_EQ((*batch)["samples"][0]["skillBucket"], "even");
    EXPECT_EQ((*batch)["region"], "");

    // Once the open battle's outcome is known, it is sampled too.
    lines[2]["outcome"] = true;
    write_lines(log, lines);
    EXPECT_EQ((*build_match_samples())["samples"].size(), 2u);
}

TEST_F(MatchSamplesTest, TheNewest200BattlesComeNewestFirst) {
    std::vector<json> lines;
    for (int i = 0; i < 250; ++i) {
        // Entries run from oldest to newest, so the 200 kept are battles 249 down to 50. The other
        // kept battles have an empty region, so na must come from battle 100.
        lines.push_back(log_line("battle-" + std::to_string(i), {1000, 1000, 1000, 3000}, {},
                                 i % 2 == 0,
                                 i == 100  ? "na"
                                 : i == 10 ? "asia"
                                           : ""));
    }
    write_lines(log, lines);
    write_salt("7");
    auto batch = build_match_samples();
    ASSERT_TRUE(batch);
    const json& samples = (*batch)["samples"];
    ASSERT_EQ(samples.size(), 200u);
    EXPECT_EQ((*batch)["region"], "na");  // battle 10 is older than the 200 newest
    EXPECT_EQ(samples[0]["sourceKey"], fmt::format("mm{:016x}", hash_salted_key(7, "battle-249")));
    EXPECT_EQ(samples[199]["sourceKey"], fmt::format("mm{:016x}", hash_salted_key(7, "battle-50")));
    EXPECT_EQ(samples[0]["skillBucket"], "polarised");
}

TEST_F(MatchSamplesTest, ASmallHashKeepsSixteenDigits) {
    // This hash has 0 as its top hex digit; without zero padding to 16 places the key would come
    // out one digit short.
    write_lines(log, {log_line("01.01.2026 00:00:49", {1, 2, 3, 4}, {}, true)});
    write_salt("42");
    EXPECT_EQ((*build_match_samples())["samples"][0]["sourceKey"], "mm05a6a640faae0fbf");
}

TEST_F(MatchSamplesTest, ANewSaltIsMadeOnceAndReusedAfterwards) {
    write_lines(log, {log_line("k", {1, 2, 3, 4}, {}, true)});
    auto first = build_match_samples();
    std::string stored = read_file(salt);
    ASSERT_FALSE(stored.empty());
    auto parsed = parse_mm_salt(stored);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(stored, std::to_string(*parsed));  // plain digits, no line end

    auto second = build_match_samples();
    EXPECT_EQ(read_file(salt), stored);
    EXPECT_EQ(first, second);
    EXPECT_EQ((*second)["samples"][0]["sourceKey"],
              fmt::format("mm{:016x}", hash_salted_key(*parsed, "k")));
}

TEST_F(MatchSamplesTest, TheNewSaltHashesTheClockAndTheSaltFilesPath) {
    // Passing the clock in makes the new salt predictable. A clock of 5 would give a different
    // hash, so getting the same number back shows that the file was read.
    std::uint64_t made = settle_mm_salt(1'700'000'000'000'000'000ull);
    EXPECT_EQ(made, hash_salted_key(1'700'000'000'000'000'000ull, mm_salt_path().string()));
    EXPECT_EQ(settle_mm_salt(5), made);  // read back, not made again
}

TEST_F(MatchSamplesTest, ABlankPaddedSaltIsReadAndAnUnusableOneReplaced) {
    write_salt("  123456789 \n");
    EXPECT_EQ(settle_mm_salt(1), 123456789u);
    EXPECT_EQ(read_file(salt), "  123456789 \n");

    write_salt("letters");
    std::uint64_t fresh = settle_mm_salt(1);
    EXPECT_EQ(read_file(salt), std::to_string(fresh));

    // Ten thousand digits overflow 64 bits, so this file is replaced just as the letters were.
    write_salt(std::string(10000, '1'));
    settle_mm_salt(2);
    EXPECT_EQ(read_file(salt), std::to_string(hash_salted_key(2, mm_salt_path().string())));
}

TEST_F(MatchSamplesTest, NoQualifyingBattleGivesNoBatchButASalt) {
    // The salt is settled even when there is nothing to sample.
    EXPECT_EQ(build_match_samples(), std::nullopt);
    EXPECT_TRUE(parse_mm_salt(read_file(salt)));
    write_lines(log, {log_line("open", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt)});
    EXPECT_EQ(build_match_samples(), std::nullopt);
}

TEST(CountClassCodes, ReadsTrimmedUpperCasedCodes) {
    // BB matches bb and the padded form; CA matches Cruiser, cl and CA. A plain string in place of
    // a list counts 0, as do a missing key and an entry that is not an object.
    json entry = {{"ally_cls", {"bb", "BB ", "Cruiser", "cl", "CA", "dd", "cv", "ss", "xx", 3}},
                  {"enemy_cls", "BB"}};
    EXPECT_EQ(count_class_codes(entry, "BB", "ally_cls"), 2);
    EXPECT_EQ(count_class_codes(entry, "CA", "ally_cls"), 3);
    EXPECT_EQ(count_class_codes(entry, "SS", "ally_cls"), 1);
    EXPECT_EQ(count_class_codes(entry, "BB", "enemy_cls"), 0);
    EXPECT_EQ(count_class_codes(entry, "BB", "missing"), 0);
    EXPECT_EQ(count_class_codes(json::array(), "BB", "ally_cls"), 0);
}

}  // namespace
}  // namespace tidebell
