/*
 * Runs one body on several threads and holds the caller until every started thread has counted
 * itself out. Counting stands in for joining, because spawn_named_thread detaches its threads.
 */
#include "core/fan_out.hpp"

#include <algorithm>
#include <condition_variable>

namespace tidebell {

namespace {

// How many of the started workers have ended.
struct WorkersEnded {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
};

// Counts its worker as ended when it goes out of scope, also when the body failed.
class EndSignal {
  public:
    explicit EndSignal(std::shared_ptr<WorkersEnded> ended) : ended_(std::move(ended)) {}
    ~EndSignal() {
        std::lock_guard lock(ended_->mutex);
        ++ended_->count;
        ended_->changed.notify_all();
    }
    EndSignal(const EndSignal&) = delete;
    EndSignal& operator=(const EndSignal&) = delete;

  private:
    std::shared_ptr<WorkersEnded> ended_;
};

}  // namespace

std::size_t fan_out_worker_count(std::size_t items, std::size_t limit) {
    // With 10 items and a limit of 4 this gives 4; with either at 0 it still gives 1.
    return std::max<std::size_t>(1, std::min(items, limit));
}

std::size_t run_joined_workers(std::size_t count, const std::function<void()>& body,
                               const ThreadStarter& start) {
    // Shared with each worker, because the last one may still be unlocking the mutex when the
    // caller returns.
    auto ended = std::make_shared<WorkersEnded>();
    std::size_t started = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ThreadStart outcome = start({}, [ended, body] {
            // Declared before the body runs, so an exception also raises the count; otherwise the
            // caller would wait forever.
            EndSignal signal(ended);
            body();
        });
        if (outcome) ++started;
    }
    if (started == 0) {
        run_guarded(body);
        return 0;
    }
    std::unique_lock lock(ended->mutex);
    // Compares with the threads started, not `count`: if 3 of 4 start, the wait ends at 3.
    ended->changed.wait(lock, [&] { return ended->count >= started; });
    return started;
}

}  // namespace tidebell
