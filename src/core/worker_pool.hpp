// Worker pools: named threads that share one first-in-first-out queue of one-shot jobs, the
// process-wide background pool, and the two per-run jitter values that spread timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/failure.hpp"

namespace tidebell {

// A one-shot job without arguments or result. Move-only, so a job may own what it works on.
class BackgroundJob {
  public:
    BackgroundJob() = default;
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BackgroundJob>>>
    BackgroundJob(F body)  // NOLINT(google-explicit-constructor): jobs are written as lambdas
        : body_(std::make_unique<Holder<F>>(std::move(body))) {}

    BackgroundJob(BackgroundJob&&) noexcept = default;
    BackgroundJob& operator=(BackgroundJob&&) noexcept = default;

    explicit operator bool() const { return body_ != nullptr; }
    // Runs the job; an empty job is a broken invariant (a panic).
    void operator()();

  private:
    struct Body {
        virtual ~Body() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Holder final : Body {
        explicit Holder(F f) : f(std::move(f)) {}
        void run() override { f(); }
        F f;
    };
    std::unique_ptr<Body> body_;
};

struct JobChannel;

// The receiving end of a pool's queue, shared by its worker threads; one worker at a time
// waits in it.
struct JobReceiver {
    explicit JobReceiver(std::shared_ptr<JobChannel> channel);
    ~JobReceiver();
    JobReceiver(const JobReceiver&) = delete;
    JobReceiver& operator=(const JobReceiver&) = delete;

    std::mutex mutex;
    std::shared_ptr<JobChannel> channel;
};

// The sending end of a pool's queue. Destroying it closes the queue: the workers finish the
// jobs already queued, then end.
class WorkerPool {
  public:
    explicit WorkerPool(std::shared_ptr<JobChannel> channel);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job. Returns an empty text, or the error when no worker is left to take it
    // (the job is then dropped unrun).
    std::string send(BackgroundJob job);

  private:
    std::mutex mutex_;
    std::shared_ptr<JobChannel> channel_;
};

// Starts `count` workers (0 counts as 1) named base + "-" + index, sharing one queue. A
// worker that cannot be started is logged and skipped; with none started every submission
// fails.
std::shared_ptr<WorkerPool> spawn_worker_pool(unsigned count, std::string_view base,
                                              const ThreadStarter& start = spawn_named_thread);

// Takes jobs one at a time in queue order and runs each guarded; a failed job is logged with
// context "background_worker". Returns when the queue is closed.
void run_background_worker(const std::shared_ptr<JobReceiver>& receiver);

// Queues a job on a pool and returns at once; a failed send is logged.
void submit_background_job(WorkerPool& pool, BackgroundJob job);

// Threads of the general pool for a processor count: 3 up to 4 processors (and when the
// count is unknown, 0), then one fewer than the processors, at most 6.
unsigned bg_worker_thread_count(unsigned processors);

inline constexpr std::string_view kBgWorkerBaseName = "tidebell-bg-worker";

// The process-wide general pool "tidebell-bg-worker", created with its threads on first use
// and never destroyed.
std::shared_ptr<WorkerPool> bg_worker_pool();

// --- Jitter -----------------------------------------------------------------------------------
// Two values fixed once per run from the sub-second part of the wall clock, so that many
// installations do not hit the statistics service in step.

// The sub-second part of `now` since 1970 as a fraction in [0, 1); 0 before 1970.
double jitter_fraction(std::chrono::system_clock::time_point now);

// Seconds in [0, 20) added to the statistics preload's retry gap.
double preload_jitter_secs();
// A factor in [0.8, 1.2) applied to one cache lifetime of the statistics provider.
double cache_age_jitter();

}  // namespace tidebell
