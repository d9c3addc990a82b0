// Thread starters for tests: one starts joinable threads (named and guarded like the program's
// own) and joins them on request, so a test can wait until its workers have ended; the other
// starts the program's own threads and counts them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/failure.hpp"

namespace tidebell::testing {

struct JoiningStarter {
    std::vector<std::thread> threads;

    ThreadStarter starter() {
        return [this](std::string name, std::function<void()> body) -> ThreadStart {
            threads.emplace_back([name, body = std::move(body)] {
                set_thread_name(name);
                run_guarded(body);
            });
            return true;
        };
    }
    void join_all() {
        for (auto& thread : threads)
            thread.join();
    }
};

// Starts real threads and counts them.
struct CountingStarter {
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    ThreadStarter starter() const {
        return [started = started](std::string name, std::function<void()> body) {
            ++*started;
            return spawn_named_thread(std::move(name), std::move(body));
        };
    }
};

}  // namespace tidebell::testing
