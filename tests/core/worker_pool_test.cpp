/*
 * Checks the background worker pool and the jitter values. The pool tests pass in their own thread
 * starter, which lets them join the workers or refuse to start any, and they learn what ran
 * through promises, a shared vector and the crash log. The order at the end matters: a pool is
 * released before its threads are joined, because workers end only once the pool is gone.
 */
#include "core/worker_pool.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

#include "core/failure.hpp"
#include "support/env_guard.hpp"
#include "support/joining_starter.hpp"
#include "support/panic_recorder.hpp"

namespace tidebell {
namespace {

using testing::JoiningStarter;
using testing::read_file;
using testing::TempSettings;

TEST(WorkerPool, GeneralPoolThreadCountFollowsProcessorCount) {
    // The table fits one thread fewer than there are processors, held between 3 and 6: 6
    // processors give 5, and 8 give 6 rather than 7. Zero, which the standard library reports for
    // an unknown count, gives the minimum.
    const std::vector<std::pair<unsigned, unsigned>> cases = {
        {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {64, 6}};
    for (auto [processors, threads] : cases) {
        EXPECT_EQ(bg_worker_thread_count(processors), threads) << processors << " processors";
    }
}

TEST(WorkerPool, ZeroThreadsStartsOneNamedWithIndexZero) {
    JoiningStarter starter;
    auto pool = spawn_worker_pool(0, "test-pool", starter.starter());
    ASSERT_EQ(starter.threads.size(), 1u);
    // The promise is a local captured by reference, so the test has to wait on its future before
    // leaving the scope.
    std::promise<std::string> name;
    submit_background_job(*pool, [&name] { name.set_value(current_thread_name()); });
    EXPECT_EQ(name.get_future().get(), "test-pool-0");
    pool.reset();
    starter.join_all();
}

TEST(WorkerPool, QueuedJobsRunInSubmissionOrderAndWorkersEndWhenThePoolGoes) {
    JoiningStarter starter;
    auto pool = spawn_worker_pool(1, "fifo", starter.starter());
    // The latch keeps the only worker busy in the first job until all five others are queued, so
    // the test really exercises the queue.
    std::latch gate(1);
    std::vector<int> order;  // written by the one worker only
    submit_background_job(*pool, [&gate] { gate.wait(); });
    for (int i = 1; i <= 5; ++i)
        submit_background_job(*pool, [&order, i] { order.push_back(i); });
    gate.count_down();
    // Dropping the sending end lets the worker drain the queue and end.
    pool.reset();
    // After the join the worker's writes to order are visible here; reading it earlier would be a
    // data race.
    starter.join_all();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(WorkerPool, FailedJobIsRecordedAndLoggedAndTheWorkerGoesOn) {
    TempSettings settings;
    testing::PanicRecorder recorder;
    JoiningStarter starter;
    auto pool = spawn_worker_pool(1, "failing", starter.starter());
    submit_background_job(*pool, [] { throw std::runtime_error("broken invariant"); });
    // An int is not a std::exception and carries no message, so it is logged as "unknown panic".
    submit_background_job(*pool, [] { throw 42; });
    // An empty job is accepted on submission and fails on the worker, like a job that throws.
    submit_background_job(*pool, BackgroundJob());
    // With one worker taking jobs in order, an answer from this fourth job shows that the thread
    // survived the three failures before it.
    std::promise<std::string> next;
    submit_background_job(*pool, [&next] { next.set_value(current_thread_name()); });
    EXPECT_EQ(next.get_future().get(), "failing-0");
    pool.reset();
    starter.join_all();

    std::string log = read_file(settings.file("crash.log"));
    EXPECT_NE(log.find(" | background_worker | task failed: broken invariant\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" | background_worker | task failed: unknown panic\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" | background_worker | task failed: empty background job\n"),
              std::string::npos)
        << log;
    auto facts = recorder.facts();
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts[0].text, "broken invariant");
    EXPECT_EQ(facts[0].thread, "failing-0");
}

TEST(WorkerPool, PoolWithoutThreadsLogsEverySubmission) {
    TempSettings settings;
    // Reports a failed start without calling the function it was given, so the pool ends up with
    // no workers.
    auto refuse = [](std::string, std::function<void()>) -> ThreadStart {
        return {false, std::make_error_code(std::errc::resource_unavailable_try_again).message()};
    };
    auto pool = spawn_worker_pool(2, "doomed", refuse);
    bool ran = false;
    submit_background_job(*pool, [&ran] { ran = true; });
    // A job that cannot be queued is not run on the submitting thread; it is dropped and the
    // failure logged.
    EXPECT_FALSE(ran);

    std::string log = read_file(settings.file("crash.log"));
    EXPECT_NE(log.find("background_worker | spawn doomed-0 failed: "), std::string::npos) << log;
    // The second thread is still attempted after the first could not start.
    EXPECT_NE(log.find("background_worker | spawn doomed-1 failed: "), std::string::npos) << log;
    EXPECT_NE(log.find("background_worker | submit failed: sending on a closed channel\n"),
              std::string::npos)
        << log;
}

TEST(WorkerPool, GeneralPoolIsCreatedOnceAndRunsJobs) {
    auto pool = bg_worker_pool();
    EXPECT_EQ(pool, bg_worker_pool());
    std::promise<std::string> name;
    submit_background_job(*pool, [&name] { name.set_value(current_thread_name()); });
    // Searching backwards from position 0 is a prefix test. The index is left open because any
    // worker of the pool may take the job.
    EXPECT_EQ(name.get_future().get().rfind("tidebell-bg-worker-", 0), 0u);
}

TEST(Jitter, FractionIsTheSubSecondPartOfTheWallClock) {
    using namespace std::chrono;
    EXPECT_DOUBLE_EQ(jitter_fraction(system_clock::time_point(milliseconds(1'250))), 0.25);
    EXPECT_DOUBLE_EQ(jitter_fraction(system_clock::time_point(seconds(7))), 0.0);
    // A time before the epoch gives 0, not a negative fraction.
    EXPECT_DOUBLE_EQ(jitter_fraction(system_clock::time_point(milliseconds(-500))), 0.0);
}

TEST(Jitter, ValuesAreFixedOnFirstUseAndWithinTheirRanges) {
    double preload_a = 0;
    double preload_b = 0;
    // Two threads compete for the first use; equal results show that both see one fixed value.
    std::thread a([&] { preload_a = preload_jitter_secs(); });
    std::thread b([&] { preload_b = preload_jitter_secs(); });
    a.join();
    b.join();
    EXPECT_EQ(preload_a, preload_b);
    EXPECT_GE(preload_a, 0.0);
    EXPECT_LT(preload_a, 20.0);

    double age = cache_age_jitter();
    EXPECT_GE(age, 0.8);
    EXPECT_LT(age, 1.2);
    EXPECT_EQ(age, cache_age_jitter());
}

}  // namespace
}  // namespace tidebell
