#include "core/worker_pool.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>

#include "core/crash_log.hpp"
#include "core/failure.hpp"

namespace tidebell {

namespace {

constexpr std::string_view kLogContext = "background_worker";

}  // namespace

// The queue itself: an unbounded FIFO that is open while a sending end and the receiving end
// both exist.
struct JobChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<BackgroundJob> jobs;
    bool sender_alive = true;
    bool receiver_alive = true;

    // Waits for the next job; nothing once the sending end is gone and the queue is drained.
    std::optional<BackgroundJob> receive() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !jobs.empty() || !sender_alive; });
        if (jobs.empty()) return std::nullopt;
        BackgroundJob job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

void BackgroundJob::operator()() {
    if (!body_) panic("empty background job");
    body_->run();
}

JobReceiver::JobReceiver(std::shared_ptr<JobChannel> channel) : channel(std::move(channel)) {}

JobReceiver::~JobReceiver() {
    std::deque<BackgroundJob> dropped;
    {
        std::lock_guard lock(channel->mutex);
        channel->receiver_alive = false;
        dropped.swap(channel->jobs);
    }
    // `dropped` releases the jobs nobody will run, outside the lock.
}

WorkerPool::WorkerPool(std::shared_ptr<JobChannel> channel) : channel_(std::move(channel)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(channel_->mutex);
        channel_->sender_alive = false;
    }
    channel_->ready.notify_all();
}

std::string WorkerPool::send(BackgroundJob job) {
    std::lock_guard send_lock(mutex_);
    {
        std::lock_guard lock(channel_->mutex);
        if (!channel_->receiver_alive) return "sending on a closed channel";
        channel_->jobs.push_back(std::move(job));
    }
    channel_->ready.notify_one();
    return {};
}

std::shared_ptr<WorkerPool> spawn_worker_pool(unsigned count, std::string_view base,
                                              const ThreadStarter& start) {
    if (count == 0) count = 1;
    auto channel = std::make_shared<JobChannel>();
    auto receiver = std::make_shared<JobReceiver>(channel);
    for (unsigned i = 0; i < count; ++i) {
        std::string name = fmt::format("{}-{}", base, i);
        ThreadStart started = start(name, [receiver] { run_background_worker(receiver); });
        if (!started)
            log_error(kLogContext, fmt::format("spawn {} failed: {}", name, started.error));
    }
    // Only the started workers keep the receiving end; without any it closes here.
    receiver.reset();
    return std::make_shared<WorkerPool>(std::move(channel));
}

void run_background_worker(const std::shared_ptr<JobReceiver>& receiver) {
    for (;;) {
        std::optional<BackgroundJob> job;
        {
            // One worker waits inside the queue; the others wait here for their turn.
            std::lock_guard lock(receiver->mutex);
            job = receiver->channel->receive();
        }
        if (!job) return;
        if (auto failure = run_guarded([&job] { (*job)(); })) {
            log_error(kLogContext, "task failed: " + *failure);
        }
        // The job (and whatever it owns) is released before the next one is taken.
        job.reset();
    }
}

void submit_background_job(WorkerPool& pool, BackgroundJob job) {
    std::string error = pool.send(std::move(job));
    if (!error.empty()) log_error(kLogContext, "submit failed: " + error);
}

unsigned bg_worker_thread_count(unsigned processors) {
    if (processors <= 4) return 3;
    return std::min(processors - 1, 6u);
}

std::shared_ptr<WorkerPool> bg_worker_pool() {
    // Never destroyed: the workers live until the process ends.
    static const auto* pool = new std::shared_ptr<WorkerPool>(spawn_worker_pool(
        bg_worker_thread_count(std::thread::hardware_concurrency()), kBgWorkerBaseName));
    return *pool;
}

double jitter_fraction(std::chrono::system_clock::time_point now) {
    auto since_epoch = now.time_since_epoch();
    if (since_epoch.count() < 0) return 0.0;
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return static_cast<double>(nanos % 1'000'000'000) / 1e9;
}

double preload_jitter_secs() {
    static const double value = jitter_fraction(std::chrono::system_clock::now()) * 20.0;
    return value;
}

double cache_age_jitter() {
    static const double value = 0.8 + jitter_fraction(std::chrono::system_clock::now()) * 0.4;
    return value;
}

}  // namespace tidebell
