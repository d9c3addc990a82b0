// The ship database's refresh against a fake encyclopedia service on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "fake_services/fake_http_service.hpp"
#include "refdata/ship_db.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using testing::CannedResponse;
using testing::FakeHttpService;
using testing::read_file;
using testing::RecordedRequest;
using testing::TempSettings;

// Begins with a slash because the region addresses end without one: "/eu" and this path join to
// "/eu/api/encyclopedia/en/vehicles/".
constexpr const char* kPath = "/api/encyclopedia/en/vehicles/";

// Ship 3 takes the harder paths. It has no localized mark, so "PJSC003_quiet_test" loses its
// prefix and becomes "Quiet Test"; its level is the text "2" and still gives tier 2; it has no
// icons, so its contour is empty. With the demoWithoutStats tag and no group it comes out as a
// test ship. The key "x" is not a number and is dropped, which leaves two ships.
const std::string kGoodAnswer = R"({"status":"ok","data":{)"
                                R"("4181604336":{"localization":{"mark":{"en":"Harbor Guard"}},)"
                                R"("name":"PASC012_Harbor_Guard","level":8,"tags":["Destroyer"],)"
                                R"("nation":"usa","group":"upgradeable",)"
                                R"("icons":{"contour":"vehicle/contour/PASC012.png"}},)"
                                R"("3":{"name":"PJSC003_quiet_test","level":"2",)"
                                R"("tags":["Cruiser","demoWithoutStats"],"nation":"japan"},)"
                                R"("x":{"level":4}}})";

// The cache the good answer gives: compact, ids and keys in byte order, empty contour kept.
const std::string kGoodCache =
    R"({"3":{"contour":"","is_test":true,"name":"Quiet Test","nation":"japan",)"
    R"("ship_class":"CA","tier":2},"4181604336":{"contour":"vehicle/contour/PASC012.png",)"
    R"("is_test":false,"name":"Harbor Guard","nation":"usa","ship_class":"DD","tier":8}})";

std::string route(const std::string& region) {
    return "/" + region + kPath;
}

// What the refresh did besides fetching: its pauses and the refresh threads it was asked for.
struct Observed {
    // Guards both lists while the hooks write them. The tests read them without it once
    // refresh_ship_db has returned, because that call does its work on the test's own thread.
    std::mutex mutex;
    std::vector<int> pauses;
    std::vector<std::string> spawned;
};

// A database fetching from the fake service's regions "/eu", "/na", "/asia" (or the given
// addresses). Pauses are recorded, never slept; `after_pause` runs after each one.
ShipDb fake_db(std::vector<std::string> bases, std::shared_ptr<Observed> observed,
               std::function<void()> after_pause = {}) {
    ShipDbOptions options;
    options.encyclopedia_bases = std::move(bases);
    options.request_timeout_secs = 10;
    // Room enough for kGoodAnswer, but less than the answer with a 5000-character name that the
    // size limit case sends.
    options.max_answer_bytes = 4096;
    options.now = [] { return system_clock::now(); };
    // The hook holds its own reference to the record, so the record lives as long as the database
    // that may call it.
    options.sleep = [observed, after_pause](std::chrono::seconds pause) {
        {
            // The lock ends with this inner block, before after_pause runs, so a callback may look
            // at the record or take the lock without a deadlock.
            std::lock_guard lock(observed->mutex);
            observed->pauses.push_back(static_cast<int>(pause.count()));
        }
        if (after_pause) after_pause();
    };
    // Notes the thread name and drops the body. Returning true tells the database that the thread
    // started, so a test decides itself when to fetch by calling refresh_ship_db.
    options.spawn = [observed](const std::string& name, std::function<void()>) {
        std::lock_guard lock(observed->mutex);
        observed->spawned.push_back(name);
        return true;
    };
    return new_ship_db(std::move(options));
}

// The order matters: a refresh asks the addresses from first to last, and the request counts in
// the tests rely on it.
std::vector<std::string> regions(const FakeHttpService& service) {
    return {service.base_url() + "/eu", service.base_url() + "/na", service.base_url() + "/asia"};
}

std::vector<std::string> log_lines(const TempSettings& settings) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(settings.file("crash.log")));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ShipDbRefresh, ReplacesTheShipsFromTheFirstRegionThatAnswersOk) {
    TempSettings settings;
    FakeHttpService service;
    // A status other than "ok" moves on to the next region, even with data.
    service.on("GET", route("eu"),
               CannedResponse{200, R"({"status":"maintenance","data":{"1":{}}})"});
    service.on("GET", route("na"), CannedResponse{200, kGoodAnswer});
    service.on("GET", route("asia"), CannedResponse{200, kGoodAnswer});
    auto observed = std::make_shared<Observed>();
    const ShipDb db = fake_db(regions(service), observed);

    refresh_ship_db(db);

    EXPECT_EQ(ship_count(db), 2u);
    EXPECT_EQ(lookup_ship(db, 4181604336), (ShipInfo{4181604336, "Harbor Guard", 8, "DD", "usa",
                                                     false, "vehicle/contour/PASC012.png"}));
    EXPECT_EQ(lookup_ship(db, 3).name, "Quiet Test");
    EXPECT_EQ(read_file(settings.file("ships.v4.json")), kGoodCache);
    EXPECT_TRUE(observed->pauses.empty());
    // One request to "eu", whose status is refused, one to "na", which answers, and none to
    // "asia", because the pass ends at the first good answer.
    EXPECT_EQ(service.count("GET", route("eu")), 1u);
    EXPECT_EQ(service.count("GET", route("na")), 1u);
    EXPECT_EQ(service.count("GET", route("asia")), 0u);
    for (const RecordedRequest& request : service.requests()) {
        EXPECT_EQ(request.header("User-Agent"), "TidebellMonitor");
        EXPECT_NE(request.header("Accept"), "application/json");
    }

    // The refresh counts as the load of this database: no cache is read after it.
    std::ofstream(settings.file("ships.v3.json")) << "{}";
    // A first load would delete ships.v3.json as an outdated cache, so the planted file surviving
    // shows that this call did nothing.
    load_ship_db(db);
    EXPECT_TRUE(fs::exists(settings.file("ships.v3.json")));

    // The next run reads the same ships back from the cache, and needs no refresh.
    auto next_run = std::make_shared<Observed>();
    // With no addresses to ask, this database can get its ships from the cache file alone.
    const ShipDb reread = fake_db({}, next_run);
    load_ship_db(reread);
    EXPECT_TRUE(next_run->spawned.empty());
    EXPECT_EQ(lookup_ship(reread, 4181604336), lookup_ship(db, 4181604336));
    EXPECT_EQ(lookup_ship(reread, 3), lookup_ship(db, 3));
    // Takes one ship from each database, so the text matches only if the reread entry and the
    // fetched one both write the same bytes as before.
    EXPECT_EQ(
        ship_cache_text({{3, lookup_ship(reread, 3)}, {4181604336, lookup_ship(db, 4181604336)}}),
        kGoodCache);
}

TEST(ShipDbRefresh, AnOkAnswerWithoutDataEndsThePassAndAnEmptyDatabaseRetries) {
    TempSettings settings;
    FakeHttpService service;
    std::atomic<int> asked{0};
    // The first request gets "ok" without data and later ones the full answer. The counter is
    // atomic because the handler runs while the test thread is busy inside refresh_ship_db.
    service.on("GET", route("eu"), [&](const RecordedRequest&) {
        return CannedResponse{200, ++asked == 1 ? R"({"status":"ok"})" : kGoodAnswer};
    });
    service.on("GET", route("na"), CannedResponse{200, kGoodAnswer});
    auto observed = std::make_shared<Observed>();
    const ShipDb db = fake_db(regions(service), observed);

    refresh_ship_db(db);

    EXPECT_EQ(observed->pauses, (std::vector<int>{10}));
    // Both passes stop at "eu". The status "ok" settles a pass even when data is missing, so "na"
    // is not asked although it could have helped; the second pass comes after the 10 second pause.
    EXPECT_EQ(service.count("GET", route("eu")), 2u);
    EXPECT_EQ(service.count("GET", route("na")), 0u);
    EXPECT_EQ(ship_count(db), 2u);
    const auto lines = log_lines(settings);
    // An assertion rather than an expectation, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].ends_with(" | ship_db | ship encyclopedia fetch failed with an empty "
                           "database (attempt 1) — retrying in 10s"))
        << lines[0];
}

TEST(ShipDbRefresh, AFailingServiceIsRetriedWithGrowingPausesUntilItRecovers) {
    TempSettings settings;
    FakeHttpService service;
    std::atomic<bool> healthy{false};
    // Fails with 503 until the flag turns, so each pass before that has to go through all three
    // regions: a server error, a page that is not JSON and a refused connection.
    service.on("GET", route("eu"), [&](const RecordedRequest&) {
        return healthy ? CannedResponse{200, kGoodAnswer} : CannedResponse{503, "busy"};
    });
    service.on("GET", route("na"), CannedResponse{200, "<html>maintenance</html>", "text/html"});
    auto observed = std::make_shared<Observed>();
    // The third region refuses connections: a transport failure.
    const ShipDb db =
        fake_db({service.base_url() + "/eu", service.base_url() + "/na", "http://127.0.0.1:1"},
                observed, [&] {
                    // Runs right after a pause is recorded and on the same thread, so the size is
                    // already up to date. At the sixth pause the service recovers, and the seventh
                    // pass succeeds.
                    if (observed->pauses.size() == 6) healthy = true;
                });

    refresh_ship_db(db);

    // The pauses climb through 10, 30, 60 and 120 to 300 seconds. The second 300 shows that the
    // last step repeats instead of growing further.
    EXPECT_EQ(observed->pauses, (std::vector<int>{10, 30, 60, 120, 300, 300}));
    EXPECT_EQ(service.count("GET", route("eu")), 7u);
    EXPECT_EQ(ship_count(db), 2u);
    EXPECT_EQ(read_file(settings.file("ships.v4.json")), kGoodCache);
    const auto lines = log_lines(settings);
    ASSERT_EQ(lines.size(), 6u);
    // Attempts are numbered from 1 while the index starts at 0: for i = 2 the line must end in
    // "(attempt 3) — retrying in 60s".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string tail = "(attempt " + std::to_string(i + 1) + ") — retrying in " +
                                 std::to_string(observed->pauses[i]) + "s";
        EXPECT_TRUE(lines[i].ends_with(tail)) << lines[i];
    }
}

TEST(ShipDbRefresh, ABrokenAnswerLeavesAStaleCacheAsItWas) {
    // Leaves out members that the program's own writer puts in, such as contour and is_test, so
    // even a rewrite of the same ship would change the bytes.
    const std::string stale_cache = R"({"1":{"name":"Cached","tier":5}})";
    // Several answers carry usable ships and are refused for one reason only: the error flag
    // despite status "ok", the length of the text, or the HTTP status 500 around kGoodAnswer.
    const std::vector<std::pair<std::string, CannedResponse>> answers = {
        {"cut short", {200, R"({"status":"ok","data":{"1":{"name":)"}},
        {"no ship ids", {200, R"({"status":"ok","data":{"x":{"level":1}}})"}},
        {"data not an object", {200, R"({"status":"ok","data":[{"level":1}]})"}},
        {"error flag", {200, R"({"status":"ok","error":"quota","data":{"1":{"level":1}}})"}},
        {"over the size limit",
         {200, R"({"status":"ok","data":{"1":{"name":")" + std::string(5000, 'x') + "\"}}}"}},
        {"server error", {500, kGoodAnswer}},
        {"not JSON", {200, "<html></html>", "text/html"}},
        {"a JSON text", {200, "\"ok\""}},
    };
    FakeHttpService service;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& [name, answer] = answers[i];
        // All cases share one service, so each gets a region of its own, "case0", "case1" and so
        // on, which keeps the request counts apart.
        const std::string region = "case" + std::to_string(i);
        service.on("GET", route(region), answer);
        // Made anew for each case, so neither the cache nor crash.log carries over from the one
        // before.
        TempSettings settings;
        fs::create_directories(settings.dir());
        const fs::path cache = settings.file("ships.v4.json");
        std::ofstream(cache) << stale_cache;
        // Two days old is past the 24-hour limit: the load still takes the ship from the file but
        // also asks for a refresh.
        fs::last_write_time(cache, fs::last_write_time(cache) - std::chrono::hours(48));
        // Read back from the file instead of computed, because the file system may round the time
        // it was given.
        const auto written = fs::last_write_time(cache);

        auto observed = std::make_shared<Observed>();
        const ShipDb db = fake_db({service.base_url() + "/" + region}, observed);
        load_ship_db(db);
        EXPECT_EQ(observed->spawned, (std::vector<std::string>{"ship-db-refresh"})) << name;

        refresh_ship_db(db);  // one pass, then given up

        EXPECT_EQ(service.count("GET", route(region)), 1u) << name;
        // The cached ship makes the difference from the retry tests: with something to show, a
        // failed pass ends without a pause, while an empty database keeps trying.
        EXPECT_TRUE(observed->pauses.empty()) << name;
        EXPECT_EQ(lookup_ship(db, 1).name, "Cached") << name;
        EXPECT_EQ(ship_count(db), 1u) << name;
        EXPECT_EQ(read_file(cache), stale_cache) << name;
        EXPECT_EQ(fs::last_write_time(cache), written) << name;
        // Only the answer refused for its size is logged, with that cause.
        const std::string log = read_file(settings.file("crash.log"));
        if (name == "over the size limit") {
            EXPECT_NE(log.find(" | ship_db | ship encyclopedia answer from " + service.base_url() +
                               "/" + region + " refused: larger than the 4096-byte size cap\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log, "") << name;
        }
    }
}

TEST(ShipDbRefresh, AFirstLoadWithoutCacheFillsTheDatabaseInTheBackground) {
    TempSettings settings;
    FakeHttpService service;
    service.on("GET", route("eu"), CannedResponse{200, kGoodAnswer});
    // Shared with the refresh thread, which may still be running if the wait below times out and
    // the test function returns.
    auto thread_name = std::make_shared<std::string>();
    auto names = std::make_shared<std::vector<std::string>>();
    auto done = std::make_shared<std::atomic<bool>>(false);

    // Starts from the program's defaults and replaces the address, the pause and the thread start,
    // so the clock and the limits stay the real ones.
    ShipDbOptions options = default_ship_db_options();
    options.encyclopedia_bases = {service.base_url() + "/eu"};
    // The single address answers well the first time, so a pause could only mean that the pass
    // failed.
    options.sleep = [](std::chrono::seconds) { ADD_FAILURE() << "the service answers"; };
    options.spawn = [thread_name, names, done](std::string name, std::function<void()> body) {
        names->push_back(name);
        // Wraps the refresh so that the thread records its own name first and sets done last.
        // Because done is atomic and written at the end, the test may read the name and the ships
        // once it sees true.
        return spawn_named_thread(std::move(name), [thread_name, done, body] {
            *thread_name = current_thread_name();
            body();
            *done = true;
        });
    };
    const ShipDb db = new_ship_db(std::move(options));

    load_ship_db(db);  // returns at once; the refresh runs on its own thread
    // Limits the wait, so a refresh that hangs fails the test at the assertion below instead of
    // blocking the whole run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!*done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(*done);
    EXPECT_EQ(*names, (std::vector<std::string>{"ship-db-refresh"}));
    EXPECT_EQ(*thread_name, "ship-db-refresh");
    EXPECT_EQ(lookup_ship(db, 4181604336).name, "Harbor Guard");
    EXPECT_EQ(read_file(settings.file("ships.v4.json")), kGoodCache);
    // Ship 3 is in the database but has an empty contour, and that gives no address at all.
    EXPECT_EQ(ship_icon_url(db, 3), std::nullopt);
    EXPECT_TRUE(ship_icon_url(db, 4181604336)->ends_with("/icons/vehicle/contour/PASC012.png"));
}

}  // namespace
}  // namespace tidebell
