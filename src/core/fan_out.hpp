// Short-lived parallel work: a few unnamed worker threads share one first-in-first-out queue of
// items and send what they find back over one unbounded channel; the caller waits until every
// worker has ended, then reads the messages. (The long-lived pool is worker_pool.hpp.)
//
// Failures: each item runs guarded, so an unexpected failure is recorded and the worker goes on
// with the next item. A worker that cannot be started leaves its share to the others; when none
// starts, the calling thread works through the queue itself.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/failure.hpp"

namespace tidebell {

// Workers for `items` items under a limit: the smaller of the two, at least 1.
std::size_t fan_out_worker_count(std::size_t items, std::size_t limit);

// Starts `count` unnamed threads that each run `body`, and waits until every started one has
// ended (a thread that failed counts as ended). When none could be started, runs `body` once on
// the calling thread. Returns how many threads were started.
std::size_t run_joined_workers(std::size_t count, const std::function<void()>& body,
                               const ThreadStarter& start = spawn_named_thread);

// The shared queue: items are taken one at a time under its mutex.
template <typename Item>
class WorkQueue {
  public:
    explicit WorkQueue(std::vector<Item> items)
        : items_(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())) {}

    // The next item, or nothing once the queue is empty.
    std::optional<Item> take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

  private:
    std::mutex mutex_;
    std::deque<Item> items_;
};

// The channel from the workers to the caller; it holds every message in arrival order.
template <typename Message>
class FanOutChannel {
  public:
    void send(Message message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    std::vector<Message> take_all() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

// Runs `work` once for every item on `fan_out_worker_count(items, max_workers)` workers and
// returns the messages the calls sent, in arrival order. `work` gets the item and the channel;
// it is copied into every worker, so it must own what it uses (copies, shared pointers).
template <typename Item, typename Message>
std::vector<Message> queue_fan_out(std::vector<Item> items, std::size_t max_workers,
                                   std::function<void(const Item&, FanOutChannel<Message>&)> work,
                                   const ThreadStarter& start = spawn_named_thread) {
    if (items.empty()) return {};
    const std::size_t workers = fan_out_worker_count(items.size(), max_workers);
    auto queue = std::make_shared<WorkQueue<Item>>(std::move(items));
    auto channel = std::make_shared<FanOutChannel<Message>>();
    // The body holds the queue and the channel itself: a worker may still release it after the
    // caller has gone on.
    run_joined_workers(
        workers,
        [queue, channel, work = std::move(work)] {
            while (std::optional<Item> item = queue->take()) {
                run_guarded([&] { work(*item, *channel); });
            }
        },
        start);
    return channel->take_all();
}

}  // namespace tidebell
