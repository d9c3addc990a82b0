/*
 * Tests how a request is answered from the result cache, or else queues one background job per key
 * and answers a loading object until that job's result is cached. The fixture joins a hand-moved
 * clock, a queue that holds its jobs and an ApiState built on both, so a test decides when a job
 * finishes and when a result expires. The usual order is to request, run the queue and request
 * again. The last two tests check the loading answer and a new state's starting values without the
 * fixture.
 */
#include "commands/api_state.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "support/manual_clock.hpp"
#include "support/panic_recorder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Holds queued jobs until the test runs them; can be told to refuse them.
struct HeldQueue {
    std::vector<BackgroundJob> jobs;
    // Empty means jobs are taken; other text is returned to the caller as the refusal, and the job
    // is dropped.
    std::string refuse_with;

    // The returned function keeps a pointer to this queue, so the queue must stay in place while
    // the state can still send.
    JobSender sender() {
        return [this](BackgroundJob job) {
            if (!refuse_with.empty()) return refuse_with;
            jobs.push_back(std::move(job));
            return std::string();
        };
    }
    void run_all() {
        // Moving the list out first lets a running job queue another without changing the vector
        // being looped over; the new job waits for the next call.
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending)
            job();
    }
};

struct JobProtocolTest : testing::SettingsFolderTest {
    testing::ManualClock clock;
    HeldQueue queue;
    // Built from queue and clock, so it must stay declared after them.
    std::shared_ptr<ApiState> state = api_state_new(nullptr, queue.sender(), clock.as_function());

    // A replay-report request as the commands make it: cache, else one job, else loading.
    json request(const std::string& file, JobWork work) {
        const std::string key = "replay_pr:" + file;
        if (auto hit = cached_result(*state, key)) return *hit;
        start_job_once(state, key, std::move(work));
        return loading_answer("replay_pr", {{"file", file}});
    }
};

TEST_F(JobProtocolTest, TwoCallsQueueOneJobAndAnswerLoading) {
    int runs = 0;
    const auto work = [&] {
        ++runs;
        return json{{"ready", true}};
    };
    EXPECT_EQ(request("x", work).dump(), R"({"file":"x","kind":"replay_pr","loading":true})");
    EXPECT_EQ(request("x", work).dump(), R"({"file":"x","kind":"replay_pr","loading":true})");
    ASSERT_EQ(queue.jobs.size(), 1u);
    queue.run_all();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(request("x", work), (json{{"ready", true}}));
    EXPECT_TRUE(queue.jobs.empty());

    clock.advance(60s);  // the result has expired: the next call queues again
    request("x", work);
    EXPECT_EQ(queue.jobs.size(), 1u);
}

TEST_F(JobProtocolTest, LoadingResultsAndNonObjectsAreNotKept) {
    // This result still says loading, so it is not stored, and the next request has to queue a
    // second job.
    request("x", [] { return json{{"loading", true}}; });
    queue.run_all();
    request("x", [] { return json{{"ready", true}}; });
    EXPECT_EQ(queue.jobs.size(), 1u) << "a loading result stores nothing; the key was released";
    queue.run_all();

    ttl_cache_insert(state->result_cache, "replay_pr:y", false);
    EXPECT_TRUE(request("y", [] { return json::object(); }).contains("loading"));
    EXPECT_EQ(queue.jobs.size(), 1u) << "a cached non-object is a miss";
}

TEST_F(JobProtocolTest, AThrowingJobCachesItsFailureAnswerAndLogs) {
    testing::PanicRecorder panics;
    // The explicit return type is needed: a lambda that only throws would otherwise return void.
    request("x", []() -> json { throw std::runtime_error("boom"); });
    queue.run_all();
    const json expected = {{"loading", false}, {"error", "Could not load replay_pr:x: boom"}};
    EXPECT_EQ(request("x", [] { return json::object(); }), expected);
    EXPECT_TRUE(queue.jobs.empty());
    EXPECT_EQ(panics.facts().size(), 1u);
    EXPECT_NE(crash_log().find("api | feature fetch replay_pr:x: boom"), std::string::npos);

    // The failure lives as long as a good result: at 59 s it still answers, at exactly 60 s it has
    // expired.
    clock.advance(59s);
    EXPECT_EQ(request("x", [] { return json::object(); }), expected);
    clock.advance(1s);
    request("x", [] { return json::object(); });
    EXPECT_EQ(queue.jobs.size(), 1u);
}

TEST_F(JobProtocolTest, AFailedHandOverReleasesTheKeyAndAnswersAnErrorUntilItExpires) {
    queue.refuse_with = "queue closed";
    // The refusal is also cached as an error under the key, so the next request shows it instead
    // of loading without end.
    EXPECT_FALSE(start_job_once(state, "replay_pr:x", [] { return json::object(); }));
    EXPECT_EQ(cached_result(*state, "replay_pr:x"),
              (json{{"loading", false},
                    {"error", "Could not load replay_pr:x: submit failed: queue closed"}}));
    EXPECT_NE(crash_log().find("background_worker | submit failed: queue closed"),
              std::string::npos);
    EXPECT_TRUE(state->jobs_in_flight.keys.empty());

    queue.refuse_with.clear();
    clock.advance(60s);
    EXPECT_TRUE(start_job_once(state, "replay_pr:x", [] { return json::object(); }));
}

TEST_F(JobProtocolTest, RacingRequestsQueueOneJob) {
    std::atomic<int> queued{0};
    std::vector<std::thread> threads;
    std::mutex queue_lock;
    auto racing = api_state_new(
        nullptr,
        [&](BackgroundJob) {
            // The job is counted but not run, so the key stays in flight for the whole race.
            // Running it could release the key and let a late thread queue a second job.
            ++queued;
            return std::string();
        },
        clock.as_function());
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { start_job_once(racing, "k", [] { return json::object(); }); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(queued.load(), 1);
}

TEST(LoadingAnswer, PairsReplaceEarlierEntries) {
    // Pairs are applied in order over the defaults: "kind" loses "cb_ladder" to "other", and the
    // later "na" replaces "eu".
    EXPECT_EQ(loading_answer("cb_ladder", {{"region", "eu"}, {"kind", "other"}, {"region", "na"}}),
              (json{{"loading", true}, {"kind", "other"}, {"region", "na"}}));
}

TEST(ApiStateNew, StartsEmptyWithIdleDiagnostics) {
    auto state = api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    EXPECT_EQ(state->patch_selftest, (json{{"running", false}, {"done", false}}));
    EXPECT_FALSE(state->builds_selftest.running);
    EXPECT_EQ(state->result_cache.ttl(), std::chrono::seconds(60));
    EXPECT_EQ(state->standings_cache.ttl(), std::chrono::seconds(300));
    EXPECT_EQ(state->clan_stats_cache.ttl(), std::chrono::seconds(21'600));
}

}  // namespace
}  // namespace tidebell
