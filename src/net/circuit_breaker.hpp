// Circuit breakers: one per remote service, so that a failing service is left alone for a
// while instead of being asked again and again. Three failures in a row open a breaker for
// 300 s; an overloaded service (429, 502, 503, 504) opens it for a short hold at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tidebell {

// The monotonic clock a breaker reads; tests pass a manual one.
using BreakerClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::seconds kBreakerCooldown{300};
inline constexpr std::uint32_t kBreakerThreshold = 3;

// Closed, or open since `opened_at` for `hold` (when set) or the cooldown. Once the open
// period has passed every caller is admitted again; there is no trial state. Each operation
// takes the breaker's own mutex for its whole (short) run.
class CircuitBreaker {
  public:
    explicit CircuitBreaker(std::string name, BreakerClock clock = {},
                            std::chrono::steady_clock::duration cooldown = kBreakerCooldown,
                            std::uint32_t threshold = kBreakerThreshold);
    CircuitBreaker(const CircuitBreaker&) = delete;
    CircuitBreaker& operator=(const CircuitBreaker&) = delete;

    const std::string& name() const { return name_; }

    // True when closed, or when the open period has passed (which also resets the breaker).
    bool allow_request();
    // Closes the breaker and clears the failure count.
    void record_success();
    // Counts a failure; at the threshold the breaker (re)opens now for the cooldown.
    void record_failure();
    // Holds the service for `hold` from now, unless it is already open until later; counts a
    // failure either way.
    void trip_for(std::chrono::steady_clock::duration hold);

    std::uint32_t failures() const;
    bool is_open() const;

  private:
    const std::string name_;
    const BreakerClock clock_;
    const std::chrono::steady_clock::duration cooldown_;
    const std::uint32_t threshold_;

    mutable std::mutex mutex_;
    std::uint32_t failures_ = 0;
    std::optional<std::chrono::steady_clock::time_point> opened_at_;
    std::optional<std::chrono::steady_clock::duration> hold_;
};

// The process-wide breakers, each created on first use.
// The statistics service.
CircuitBreaker& brinedex_breaker();
// The publisher API's player and statistics look-ups.
CircuitBreaker& wargaming_stats_api_breaker();
// The publisher sign-in calls.
CircuitBreaker& wargaming_api_breaker();

}  // namespace tidebell
