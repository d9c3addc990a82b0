// The expected values of personal rating as the statistics service publishes them for a region,
// fetched by a background job at most once a day of running time. A fetched set takes the place
// of the previous one for the ships it covers; an empty or failed fetch leaves it in force.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/expiring_map.hpp"
#include "core/worker_pool.hpp"
#include "players/rating.hpp"
#include "stats/brinedex_provider.hpp"

namespace tidebell {

inline constexpr std::chrono::seconds kExpectedValuesRefreshPeriod{86'400};

// The usable entries of the service's answer: under "ships", keys that are decimal ship ids
// (optional sign, digits only) whose values are objects with "damage", "frags" and "winrate",
// each a JSON number that is finite and above 0. Everything else is skipped.
std::map<std::int64_t, ExpectedValues> expected_values_from_answer(const nlohmann::json& answer);

// The job: asks "/api/monitor/pr-expected" for the endpoint's region (trimmed, lower-cased, "eu"
// when empty), 5 s short class with the "brinedex" breaker, and stores the usable entries when
// there is at least one. Reports nothing.
void refresh_expected_values(const ServiceEndpoint& endpoint);

// When something was last queued, on a monotonic clock.
class RefreshStamp {
  public:
    explicit RefreshStamp(CacheClock clock = steady_cache_clock()) : clock_(std::move(clock)) {}

    // Sets the stamp to now and answers true when it is absent or at least `period` old; the
    // test and the change are one step, so two callers never both claim it.
    bool claim(std::chrono::steady_clock::duration period);

  private:
    const CacheClock clock_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> stamped_at_;
};

// The process-wide stamp of the expected-values refresh.
RefreshStamp& expected_values_refresh_stamp();

// Queues refresh_expected_values with a copy of the endpoint on `pool`, unless the base URL is
// blank or the stamp was claimed less than 86,400 s ago. A refused submission is logged (and the
// stamp stays set). Answers whether the stamp was claimed.
bool queue_expected_values_refresh(const ServiceEndpoint& endpoint, RefreshStamp& stamp,
                                   WorkerPool& pool);
// The same with the process-wide stamp and background pool.
bool queue_expected_values_refresh(const ServiceEndpoint& endpoint);

}  // namespace tidebell
