// A fake-statistics-service test with a command state whose background jobs are queued for the
// test to run when it chooses, on a clock the test sets: the command layer's answers, loading
// first and ready after `run_queued`, without threads or sleeps.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell::testing {

struct QueuedCommandsTest : FakeStatsTest {
    ManualClock clock;
    std::vector<BackgroundJob> queued;
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, nullptr),
        [this](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());

    QueuedCommandsTest() { settings.env().set("BRINEDEX_API_URL", fake.base_url()); }

    // Runs the jobs queued so far (not the ones they queue in turn).
    void run_queued() {
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }
};

}  // namespace tidebell::testing
