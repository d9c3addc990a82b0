/*
 * Checks a fan-out that spreads items over a limited number of worker threads and gathers what
 * they send into one list. A handler receives an item and a channel to answer on, and a
 * CountingStarter can replace the thread source to count or refuse workers. Answers come in no
 * fixed order, so the tests sort them before comparing.
 */
#include "core/fan_out.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/panic_recorder.hpp"

namespace tidebell {
namespace {

using testing::PanicRecorder;

// Starts real threads for the first `allowed` requests and refuses the rest; counts both.
struct CountingStarter {
    std::size_t allowed = 1000;
    std::atomic<std::size_t> started = 0;
    std::atomic<std::size_t> refused = 0;
    std::set<std::string> names;

    ThreadStarter starter() {
        return [this](std::string name, std::function<void()> body) -> ThreadStart {
            // Recorded before the refusal check and before `name` is moved from. Equal names
            // collapse in the set, so a result of just "" means that no request carried a name.
            names.insert(name);
            if (started >= allowed) {
                ++refused;
                // A refused start drops the body without running it, so its share of the items
                // must be handled elsewhere.
                return {false, "no more threads"};
            }
            ++started;
            return spawn_named_thread(std::move(name), std::move(body));
        };
    }
};

std::vector<int> numbers(int count) {
    std::vector<int> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(i);
    return items;
}

// Each item is answered with itself and the thread that handled it.
using Answer = std::pair<int, std::thread::id>;
// Sends the handling thread's id along with the item, which lets a test tell workers from the
// caller.
std::function<void(const int&, FanOutChannel<Answer>&)> echo() {
    return [](const int& item, FanOutChannel<Answer>& channel) {
        channel.send({item, std::this_thread::get_id()});
    };
}

std::vector<int> items_of(const std::vector<Answer>& answers) {
    std::vector<int> items;
    for (const auto& [item, thread] : answers)
        items.push_back(item);
    std::sort(items.begin(), items.end());
    return items;
}

TEST(QueueFanOut, WorkerCountIsTheSmallerOfItemsAndLimitAtLeastOne) {
    EXPECT_EQ(fan_out_worker_count(3, 6), 3u);
    EXPECT_EQ(fan_out_worker_count(20, 6), 6u);
    // No items or a limit of 0 still gives one worker, not zero.
    EXPECT_EQ(fan_out_worker_count(0, 6), 1u);
    EXPECT_EQ(fan_out_worker_count(5, 0), 1u);
}

TEST(QueueFanOut, EveryItemIsHandledOnceByUnnamedWorkersThatAreAllJoined) {
    for (int count : {1, 3, 20}) {
        CountingStarter starter;
        auto answers = queue_fan_out<int, Answer>(numbers(count), 6, echo(), starter.starter());
        EXPECT_EQ(items_of(answers), numbers(count));
        // For 1, 3 and 20 items with a limit of 6 this is 1, 3 and 6 threads.
        EXPECT_EQ(starter.started.load(), fan_out_worker_count(static_cast<std::size_t>(count), 6));
        EXPECT_EQ(starter.names, std::set<std::string>{""});
        for (const auto& [item, thread] : answers)
            EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_TRUE((queue_fan_out<int, Answer>({}, 6, echo()).empty()));
}

TEST(QueueFanOut, WorkersThatCannotStartLeaveTheirShareToTheOthersOrTheCaller) {
    CountingStarter one;
    one.allowed = 1;
    auto answers = queue_fan_out<int, Answer>(numbers(10), 4, echo(), one.starter());
    EXPECT_EQ(items_of(answers), numbers(10));
    // Ten items with a limit of 4 ask for four workers. One starts and three are refused, so the
    // fan-out goes on asking after the first refusal.
    EXPECT_EQ(one.refused.load(), 3u);

    CountingStarter none;
    none.allowed = 0;
    answers = queue_fan_out<int, Answer>(numbers(5), 4, echo(), none.starter());
    EXPECT_EQ(items_of(answers), numbers(5));
    // With no worker at all, the calling thread handles all five items itself.
    for (const auto& [item, thread] : answers)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(QueueFanOut, AFailingItemIsRecordedAndTheOthersAreStillHandled) {
    PanicRecorder recorder;
    auto answers =
        queue_fan_out<int, int>(numbers(8), 3, [](const int& item, FanOutChannel<int>& channel) {
            // Of the items 1 to 8, only 4 and 8 throw, which leaves six answers and two recorded
            // failures.
            if (item % 4 == 0) throw std::runtime_error("item " + std::to_string(item));
            channel.send(item);
        });
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<int>{1, 2, 3, 5, 6, 7}));
    // The facts are counted without waiting, which relies on queue_fan_out returning only after
    // its workers are done.
    EXPECT_EQ(recorder.facts().size(), 2u);
}

}  // namespace
}  // namespace tidebell
