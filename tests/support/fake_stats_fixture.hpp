// The fake statistics and publisher service for the statistics tests: one per test process (the
// shared HTTP client keeps its connections to it alive), put back to the world's routes and
// counters before every test, with a temporary settings folder and the fake platform.
#pragma once

#include <string>

#include "fake_services/fake_stats_service.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::testing {

inline FakeStatsService& shared_fake_stats() {
    static auto* service = new FakeStatsService();
    return *service;
}

struct FakeStatsTest : SettingsFolderTest {
    FakeStatsService& fake = shared_fake_stats();

    FakeStatsTest() { fake.reset(); }

    std::size_t count(const std::string& method, const std::string& path) const {
        return fake.http().count(method, path);
    }
};

}  // namespace tidebell::testing
