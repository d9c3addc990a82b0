/*
 * Tests the ladder, matchups and detail requests, which answer from a cache or queue a job that
 * fetches from the statistics service. The service is a fake with canned answers, jobs wait in a
 * list until run_jobs, and the clock moves by hand; a test therefore asks once and gets loading,
 * runs the jobs, then asks again for the result. Good ladders are also kept in a second cache of
 * the shared state with a longer lifetime, so one can still answer after a later fetch has failed.
 */
#include "commands/cb_commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "monitor/battle_reader.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CannedResponse;
using testing::ManualClock;

constexpr const char* kLadderPath = "/api/monitor/cb-standings";
constexpr const char* kMatchupsPath = "/api/monitor/cb-matchups";

struct CbCommands : testing::FakeStatsTest {
    ManualClock clock;
    std::vector<BackgroundJob> queued;
    // Needs the clock while it is being built, so it must stay declared after it; the job sender
    // appends to this fixture's own list.
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, nullptr),
        [this](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());

    CbCommands() {
        settings.env().set("BRINEDEX_API_URL", fake.base_url());
        fake.http().on("GET", kLadderPath,
                       CannedResponse{200, R"({"standings":[{"rank":1,"tag":"ORCA"}]})"});
        fake.http().on("GET", kMatchupsPath, CannedResponse{200, R"({"matchups":[{"id":7}]})"});
        fake.http().on("GET", "/api/monitor/cb-matchups/42",
                       CannedResponse{200, R"({"roster":"{}"})"});
    }

    // Jobs queued while these run land in the emptied list and wait for the next call.
    void run_jobs() {
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }
    // Valid only once a request has been made, since back() on an empty list is undefined.
    testing::RecordedRequest last() const { return fake.http().requests().back(); }
};

TEST_F(CbCommands, DemoAnswersEmptyListsWithoutJobs) {
    state->monitor->demo.store(true);
    // The second pass shows that the first left no loading state or pending key behind.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(request_cb_ladder(state, "eu"),
                  (json{{"ready", true}, {"standings", json::array()}}));
        EXPECT_EQ(request_cb_matchups(state, "eu", "ABC"),
                  (json{{"ready", true}, {"matchups", json::array()}}));
        EXPECT_EQ(request_cb_detail(state, 42), (json{{"ready", true}}));
    }
    EXPECT_TRUE(queued.empty());
}

TEST_F(CbCommands, MatchupKeysAndEncodedQueries) {
    // The region is trimmed and lower-cased, the clan trimmed and upper-cased, so " EU " with
    // "abc" and "eu" with " ABC " share one key and one job.
    EXPECT_EQ(request_cb_matchups(state, " EU ", "abc"),
              (json{{"loading", true}, {"kind", "cb_matchups"}, {"region", "eu"}}));
    request_cb_matchups(state, "eu", " ABC ");  // the same key: no second job
    ASSERT_EQ(queued.size(), 1u);
    run_jobs();
    EXPECT_EQ(last().path, kMatchupsPath);
    EXPECT_EQ(last().query, "region=eu&clan=ABC");
    EXPECT_EQ(request_cb_matchups(state, "eu", "abc"),
              (json{{"ready", true}, {"matchups", {{{"id", 7}}}}}));
    EXPECT_TRUE(queued.empty());

    // An empty clan asks for the region; a typed text stays one query value.
    request_cb_matchups(state, "eu", "");
    run_jobs();
    EXPECT_EQ(last().query, "region=eu");
    // Without escaping, the "&" would end the clan value and add a second region, "na", to the
    // query.
    request_cb_matchups(state, "eu", "A&region=na");
    run_jobs();
    EXPECT_EQ(last().param("clan"), "A&REGION=NA");
    EXPECT_EQ(last().param("region"), "eu");
    // One fetch each for ABC, for the empty clan and for the odd text; the repeated ABC requests
    // added none.
    EXPECT_EQ(count("GET", kMatchupsPath), 3u);
}

TEST_F(CbCommands, DetailIdsAndPath) {
    // Ids of zero or below name no matchup, so they are answered ready at once without a job.
    for (std::int64_t id : {0, -5}) {
        EXPECT_EQ(request_cb_detail(state, id), (json{{"ready", true}})) << id;
    }
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(request_cb_detail(state, 42),
              (json{{"loading", true}, {"kind", "cb_detail"}, {"id", 42}}));
    run_jobs();
    EXPECT_EQ(last().path, "/api/monitor/cb-matchups/42");
    EXPECT_EQ(request_cb_detail(state, 42), (json{{"ready", true}, {"roster", "{}"}}));
}

TEST_F(CbCommands, BaseWithTrailingSlashesAndWithoutBase) {
    // The slashes at the end are dropped before the path is added; otherwise the path would not
    // equal kLadderPath.
    settings.env().set("BRINEDEX_API_URL", fake.base_url() + "//");
    request_cb_ladder(state, "na");
    run_jobs();
    EXPECT_EQ(last().path, kLadderPath);
    EXPECT_EQ(last().query, "region=na");

    // A lone slash trims to nothing and counts as no base. The jobs are called directly here, so
    // neither the cache nor the queue can hide a request.
    settings.env().set("BRINEDEX_API_URL", "/");
    fake.http().clear_requests();
    EXPECT_EQ(cb_detail_job(42), (json{{"ready", true}}));
    EXPECT_EQ(cb_matchups_job("eu", ""), (json{{"ready", true}, {"matchups", json::array()}}));
    EXPECT_TRUE(fake.http().requests().empty());
}

TEST_F(CbCommands, GoodLadderOutlivesAFailureForFiveMinutes) {
    request_cb_ladder(state, "eu");
    run_jobs();
    const json good = request_cb_ladder(state, "eu");
    EXPECT_EQ(good["standings"][0]["tag"], "ORCA");

    // Past the result cache's minute a new fetch fails; the good ladder still answers.
    fake.http().on("GET", kLadderPath, CannedResponse{503, "{}"});
    clock.advance(250s);
    // Called directly to see the failure itself; finish_job below then puts it in the result cache
    // at 250 s.
    json failing = cb_standings_job(*state, "eu", "cb_ladder:eu");
    EXPECT_EQ(failing, (json{{"ready", true},
                             {"error", "Server error (HTTP 503)"},
                             {"standings", json::array()}}));
    finish_job(*state, "cb_ladder:eu", failing);
    // At 250 s the ladder fetched at 0 s is still within its 300 s, and it wins over the failure
    // just cached.
    EXPECT_EQ(request_cb_ladder(state, "eu"), good);
    EXPECT_TRUE(queued.empty());

    // Past 300 s the cached failure answers, and after its minute a new job is queued.
    clock.advance(51s);
    // At 301 s the good ladder has expired, but the failure is only 51 s old, so it answers. Ten
    // seconds later it is 61 s old, past its 60 s, and a new job is queued.
    EXPECT_EQ(request_cb_ladder(state, "eu")["error"], "Server error (HTTP 503)");
    clock.advance(10s);
    EXPECT_EQ(request_cb_ladder(state, "eu")["loading"], true);
    EXPECT_EQ(queued.size(), 1u);
}

TEST_F(CbCommands, BodiesThatAreNotObjectsAreCachedAsBadResponses) {
    struct Case {
        const char* label;
        std::function<json()> request;
        const char* path;
        json stored;
    };
    const json bad_ladder = {
        {"ready", true}, {"error", "Bad response"}, {"standings", json::array()}};
    const json bad_matchups = {
        {"ready", true}, {"error", "Bad response"}, {"matchups", json::array()}};
    const std::vector<Case> cases = {
        {"ladder", [&] { return request_cb_ladder(state, "eu"); }, kLadderPath, bad_ladder},
        {"matchups", [&] { return request_cb_matchups(state, "eu", ""); }, kMatchupsPath,
         bad_matchups},
        {"detail", [&] { return request_cb_detail(state, 42); }, "/api/monitor/cb-matchups/42",
         json{{"ready", true}, {"error", "Bad response"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Valid JSON with status 200, but an array: the status alone must not make it a good
        // answer.
        fake.http().on("GET", c.path, CannedResponse{200, "[1,2]"});
        c.request();
        run_jobs();
        EXPECT_EQ(c.request(), c.stored);
        EXPECT_TRUE(queued.empty());  // no new request on the next refresh
    }
    // The longer-lived cache must hold good ladders only; a bad answer stored there could be shown
    // for 300 s instead of 60.
    EXPECT_FALSE(ttl_cache_get(state->standings_cache, "cb_ladder:eu").has_value());
}

}  // namespace
}  // namespace tidebell
