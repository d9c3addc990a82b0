/*
 * Checks how the ship database loads its cache file, looks ships up and turns their values into
 * display text. The load tests write ships.v4.json into a temporary settings folder, build a
 * QuietDb and call load_ship_db, then judge the result by the ships found and by the number of
 * refreshes asked for. The file has to be written before the first load, because later loads of
 * the same database do nothing. File ages and the database's clock are both measured from kNow.
 * The remaining tests feed tables of inputs to the text and number helpers.
 */
#include "refdata/ship_db.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/lenient_json.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;
using testing::read_file;
using testing::TempSettings;

}  // namespace

// Readable failure messages for ship entries.
void PrintTo(const ShipInfo& ship, std::ostream* out) {
    *out << "{" << ship.ship_id << ", \"" << ship.name << "\", " << ship.tier << ", \""
         << ship.ship_class << "\", \"" << ship.nation << "\", " << ship.is_test << ", \""
         << ship.contour << "\"}";
}

namespace {

// Taken once for the whole run, so an age one second short of the limit stays there however long
// the tests take.
const system_clock::time_point kNow = std::chrono::floor<std::chrono::seconds>(system_clock::now());

// A database that asks no service: the refresh threads it would start are only counted.
struct QuietDb {
    // Held by pointer so that the copy inside the spawn hook and the one the test reads are the
    // same counter.
    std::shared_ptr<std::atomic<int>> refreshes = std::make_shared<std::atomic<int>>(0);
    ShipDb db;

    QuietDb() {
        ShipDbOptions options;
        options.now = [] { return kNow; };
        options.sleep = [](std::chrono::seconds) { FAIL() << "no refresh runs here"; };
        // Captures the counter and not the QuietDb itself, so the hook does not depend on where
        // that object lives or for how long.
        options.spawn = [count = refreshes](const std::string& name, std::function<void()>) {
            EXPECT_EQ(name, "ship-db-refresh");
            ++*count;
            return true;
        };
        db = new_ship_db(std::move(options));
    }
};

void write_cache(const TempSettings& settings, const std::string& text,
                 std::chrono::duration<double> age = std::chrono::seconds(0)) {
    fs::create_directories(settings.dir());
    const fs::path path = settings.file("ships.v4.json");
    // The stream is a temporary and closes at the end of this statement. It must be closed before
    // the time is set, or a late write would renew the time. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    // File times use a clock of their own, hence the conversion. The cast turns the fractional
    // seconds into whole clock ticks, so 86'400.5 keeps its half second, and a negative age gives
    // a time in the future.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  kNow - std::chrono::duration_cast<system_clock::duration>(age)));
}

TEST(ShipDbLoad, ReadsCacheMembersLeniently) {
    TempSettings settings;
    write_cache(settings,
                R"({"abc":{"name":"Skipped"},"+12":{"name":"Plus"},"-5":{"name":"Minus"},)"
                R"("100":{"name":17,"tier":"8"},"101":{"tier":8.9},"102":{"tier":true},)"
                R"("103":5,"+7":{"name":"Plus Seven"},"7":{"name":"Seven"},)"
                R"("104":{"name":"Bad )"
                "\xff"
                R"( byte","ship_class":"DD","nation":"uk",)"
                R"("contour":"c.png","is_test":true,"extra":[1]},)"
                R"("105":{"name":"","ship_class":3,"is_test":"true","tier":" -2 "}})");
    QuietDb quiet;
    load_ship_db(quiet.db);
    EXPECT_EQ(*quiet.refreshes, 0);
    // Ten of the eleven keys are ids, "abc" being the exception, but "+7" and "7" name the same
    // ship, which leaves nine.
    EXPECT_EQ(ship_count(quiet.db), 9u);

    EXPECT_EQ(lookup_ship(quiet.db, 12).name, "Plus");
    EXPECT_EQ(lookup_ship(quiet.db, -5).name, "Minus");
    // A name that is not text counts as missing and gives the placeholder, while the tier beside
    // it, the text "8", is still read.
    EXPECT_EQ(lookup_ship(quiet.db, 100).name, "Ship #100");
    EXPECT_EQ(lookup_ship(quiet.db, 100).tier, 8);
    // The fraction is cut off, not rounded: 8.9 gives 8.
    EXPECT_EQ(lookup_ship(quiet.db, 101).tier, 8);
    EXPECT_EQ(lookup_ship(quiet.db, 102).tier, 0);
    // The value is the number 5 and not an object, yet the id keeps its entry, filled with
    // defaults.
    EXPECT_EQ(lookup_ship(quiet.db, 103), (ShipInfo{103, "Ship #103", 0, "", "", false, ""}));
    EXPECT_EQ(lookup_ship(quiet.db, 7).name, "Seven");
    // The stray byte 0xFF is not valid UTF-8. It becomes the replacement character, and the rest
    // of the file is still read.
    EXPECT_EQ(lookup_ship(quiet.db, 104),
              (ShipInfo{104, "Bad \xEF\xBF\xBD byte", 0, "DD", "uk", true, "c.png"}));
    // An empty name is text and stays empty, with no placeholder. The tier " -2 " is trimmed and
    // read, but the text "true" does not count as a boolean.
    EXPECT_EQ(lookup_ship(quiet.db, 105), (ShipInfo{105, "", -2, "", "", false, ""}));
}

TEST(ShipDbLoad, StartsARefreshWhenTheCacheIsUnusableOrStale) {
    using std::chrono::seconds;
    const std::string good = R"({"1":{"name":"One","tier":1}})";
    struct Case {
        std::string name;
        std::optional<std::string> cache;  // none: no file
        std::chrono::duration<double> age;
        bool refresh;
        std::size_t ships;
    };
    // A file that yields no ships asks for a refresh whatever its age. Otherwise the limit is
    // 86'400 seconds: 86'399 is fresh and 86'400.5 is stale, though the stale file's ship is
    // loaded all the same. A time in the future counts as fresh.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, seconds(0), true, 0},
        {"empty object", "{}", seconds(0), true, 0},
        {"no ids", R"({"x":{"name":"X"}})", seconds(0), true, 0},
        {"array", "[1]", seconds(0), true, 0},
        {"not JSON", "{\"1\":", seconds(0), true, 0},
        {"too deep", std::string(600, '[') + std::string(600, ']'), seconds(0), true, 0},
        {"fresh", good, seconds(86'399), false, 1},
        {"stale", good, std::chrono::duration<double>(86'400.5), true, 1},
        {"from the future", good, seconds(-3600), false, 1},
    };
    for (const Case& c : cases) {
        TempSettings settings;
        if (c.cache) write_cache(settings, *c.cache, c.age);
        QuietDb quiet;
        load_ship_db(quiet.db);
        EXPECT_EQ(*quiet.refreshes, c.refresh ? 1 : 0) << c.name;
        EXPECT_EQ(ship_count(quiet.db), c.ships) << c.name;
        // The load runs once per database, and so does the refresh it starts.
        load_ship_db(quiet.db);
        EXPECT_EQ(*quiet.refreshes, c.refresh ? 1 : 0) << c.name;
    }
}

TEST(ShipDbLoad, CacheThatIsAFolderCountsAsMissing) {
    TempSettings settings;
    // Creates a folder with the cache's name, so the path exists but cannot be read as a file. The
    // load must carry on with an empty database and ask for a refresh.
    fs::create_directories(settings.file("ships.v4.json"));
    QuietDb quiet;
    load_ship_db(quiet.db);
    EXPECT_EQ(*quiet.refreshes, 1);
    EXPECT_EQ(lookup_ship(quiet.db, 5).name, "Ship #5");
}

TEST(ShipCacheIsStale, CountsFractionsOfASecond) {
    using std::chrono::milliseconds;
    // No write time means there is no cache file, which counts as stale.
    EXPECT_TRUE(ship_cache_is_stale(std::nullopt, kNow));
    // Exactly 24 hours is still fresh; one millisecond more, as on the next line, is stale, so the
    // age must not be cut to whole seconds.
    EXPECT_FALSE(ship_cache_is_stale(kNow - std::chrono::hours(24), kNow));
    EXPECT_TRUE(ship_cache_is_stale(kNow - std::chrono::hours(24) - milliseconds(1), kNow));
    EXPECT_FALSE(ship_cache_is_stale(kNow + std::chrono::hours(48), kNow));
}

TEST(ShipDbLoad, DeletesOldCacheFilesOnTheFirstLoadOnly) {
    TempSettings settings;
    fs::create_directories(settings.dir());
    for (const char* old : {"ships.json", "ships.v2.json", "ships.v3.json"}) {
        std::ofstream(settings.file(old)) << "{}";
    }
    QuietDb quiet;
    load_ship_db(quiet.db);
    for (const char* old : {"ships.json", "ships.v2.json", "ships.v3.json"}) {
        EXPECT_FALSE(fs::exists(settings.file(old))) << old;
    }
    // Planted again after the first load: if the second load cleaned up as well, this file would
    // be gone.
    std::ofstream(settings.file("ships.v3.json")) << "{}";
    load_ship_db(quiet.db);
    EXPECT_TRUE(fs::exists(settings.file("ships.v3.json")));
}

TEST(ShipDbLoad, ConcurrentCallersLoadOnce) {
    TempSettings settings;
    QuietDb quiet;
    std::vector<std::thread> callers;
    // No cache file exists, so each load that really ran would ask for a refresh. A count of one
    // after eight racing callers shows that a single load took place.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] { load_ship_db(quiet.db); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(*quiet.refreshes, 1);
}

TEST(LookupShip, UnknownIdsGiveAPlaceholder) {
    const ShipDb db = new_ship_db();
    // Too large for a signed 32-bit integer, so an id narrowed on its way would show up in the
    // placeholder name.
    const ShipInfo unknown = lookup_ship(db, 4'290'689'008);
    EXPECT_EQ(unknown, (ShipInfo{4'290'689'008, "Ship #4290689008", 0, "", "", false, ""}));
    EXPECT_EQ(tier_roman(unknown), "");
    EXPECT_EQ(lookup_ship(db, -1).name, "Ship #-1");

    // Puts a whole new set in place of the old one; it does not merge. The empty set further down
    // therefore removes ship 1.
    replace_ships(db, {{1, ShipInfo{1, "One", 1, "DD", "usa", false, ""}}});
    EXPECT_EQ(lookup_ship(db, 1).name, "One");
    EXPECT_EQ(lookup_ship(db, 2).name, "Ship #2");
    EXPECT_EQ(ship_count(db), 1u);
    // Copies of a handle share the ships.
    const ShipDb copy = db;
    replace_ships(copy, {});
    EXPECT_EQ(ship_count(db), 0u);
}

TEST(ShipIconUrl, JoinsTheIconServerAndTheContour) {
    TempSettings settings;
    write_cache(settings, R"({"1":{"contour":"vehicle/contour/PASC012.png"},"2":{"contour":""},)"
                          R"("3":{"contour":"odd name?x#y.png"}})");
    QuietDb quiet;
    const auto url = ship_icon_url(quiet.db, 1);  // loads the database itself
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("https://")) << *url;
    EXPECT_TRUE(url->ends_with("/icons/vehicle/contour/PASC012.png")) << *url;
    EXPECT_FALSE(ship_icon_url(quiet.db, 2));
    EXPECT_FALSE(ship_icon_url(quiet.db, 99));
    // A contour cannot add a query or fragment to the address.
    const auto odd = ship_icon_url(quiet.db, 3);
    ASSERT_TRUE(odd);
    // The space, question mark and hash are percent-encoded, while the slashes of an ordinary
    // contour stay as they are, as the first address shows.
    EXPECT_TRUE(odd->ends_with("/icons/odd%20name%3Fx%23y.png")) << *odd;
    EXPECT_EQ(*quiet.refreshes, 0);
}

TEST(ShipTexts, TierNumerals) {
    // Numerals cover 1 to 12. Zero, the tier of an unknown ship, gives no text, and other values
    // are written in digits. The smallest 64-bit number has no positive counterpart, so it would
    // catch code that negates the tier first.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, ""},
        {1, "I"},
        {4, "IV"},
        {8, "VIII"},
        {9, "IX"},
        {10, "X"},
        {11, "XI"},
        {12, "XII"},
        {13, "13"},
        {-1, "-1"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [tier, text] : cases) {
        ShipInfo ship;
        ship.tier = tier;
        EXPECT_EQ(tier_roman(ship), text) << tier;
    }
}

TEST(ShipTexts, NationDisplayNames) {
    // Known keys have a fixed name. For others, a letter at the start or after a non-letter
    // becomes upper case and the rest lower case, so "3rd" gives "3Rd" because a digit is no
    // letter. The capital form of ß is the two letters SS.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"usa", "U.S.A."},
        {"ussr", "U.S.S.R."},
        {"uk", "U.K."},
        {"pan_asia", "Pan-Asia"},
        {"pan_america", "Pan-America"},
        {"commonwealth", "Commonwealth"},
        {"netherlands", "Netherlands"},
        {"PAN_ASIA", "Pan_Asia"},  // the table is case-sensitive
        {"poland", "Poland"},
        {"ROME_empire", "Rome_Empire"},
        {"ßland", "SSland"},
        {"österreich-ungarn", "Österreich-Ungarn"},
        {"3rd fleet", "3Rd Fleet"},
        {"", ""},
    };
    for (const auto& [key, name] : cases) {
        ShipInfo ship;
        ship.nation = key;
        EXPECT_EQ(nation_display_name(ship), name) << key;
    }
}

TEST(JsonI64Field, ReadsIntegersLeniently) {
    const json value = {
        {"int", -42},
        {"big", 18'446'744'073'709'551'615ull},
        {"float", 8.9},
        {"negative_float", -8.9},
        {"huge_float", 1e30},
        {"tiny_float", -1e30},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"text", " 7 "},
        {"plus", "+7"},
        {"minus", "-7"},
        {"decimal_text", "7.0"},
        {"percent", "7%"},
        {"overflow", "9223372036854775808"},
        {"sign_only", "-"},
        {"bool", true},
        {"null", nullptr},
        {"array", {7}},
    };
    // A number outside the 64-bit range is held at the nearest limit, but a text outside it gives
    // 0. Fractions are cut toward zero, so -8.9 gives -8. Text may have spaces around it and a
    // sign, but "7.0" and "7%" are refused as a whole.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"int", -42},
        {"big", std::numeric_limits<std::int64_t>::max()},
        {"float", 8},
        {"negative_float", -8},
        {"huge_float", std::numeric_limits<std::int64_t>::max()},
        {"tiny_float", std::numeric_limits<std::int64_t>::min()},
        {"nan", 0},
        {"text", 7},
        {"plus", 7},
        {"minus", -7},
        {"decimal_text", 0},
        {"percent", 0},
        {"overflow", 0},
        {"sign_only", 0},
        {"bool", 0},
        {"null", 0},
        {"array", 0},
        {"missing", 0},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(json_i64_field(value, key), expected) << key;
    // An array has no named members, and "0" must not be taken as an index into it.
    EXPECT_EQ(json_i64_field(json::array({1}), "0"), 0);
}

TEST(ParseShipId, SignedDecimalOnly) {
    EXPECT_EQ(parse_ship_id("+12"), 12);
    EXPECT_EQ(parse_ship_id("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_ship_id("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    // Stricter than json_i64_field: spaces around the number are refused, and so are digits from
    // other scripts. One past the largest value gives no id instead of being held at the limit.
    for (const char* bad :
         {"", "+", "-", " 1", "1 ", "+-1", "1e3", "9223372036854775808", "abc", "١٢"}) {
        EXPECT_FALSE(parse_ship_id(bad)) << bad;
    }
}

TEST(PanicPayloadText, GivesTheFailureMessage) {
    // Throws and catches its argument to get a real exception pointer. Taking it by value turns
    // the string literal into a plain character pointer, the type that is then thrown.
    auto caught = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return std::current_exception();
        }
    };
    EXPECT_EQ(panic_payload_text(caught(std::runtime_error("index out of range"))),
              "index out of range");
    EXPECT_EQ(panic_payload_text(caught(std::string("text payload"))), "text payload");
    EXPECT_EQ(panic_payload_text(caught("literal payload")), "literal payload");
    // Only exceptions with a message and text payloads can be shown. Another type, such as an int,
    // or a null pointer gives the fixed text.
    EXPECT_EQ(panic_payload_text(caught(42)), "unknown error");
    EXPECT_EQ(panic_payload_text(nullptr), "unknown error");
}

}  // namespace
}  // namespace tidebell
