// A thread starter for tests: it starts joinable threads (named and guarded like the program's
// own) and joins them on request, so a test can wait until its workers have ended.
#pragma once

#include <functional>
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

}  // namespace tidebell::testing
