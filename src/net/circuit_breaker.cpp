/*
 * Keeps one opening moment, an optional hold and a failure count, all guarded by one mutex. An
 * expired opening is not cleared by a timer: the next allow_request does it, so is_open can stay
 * true after the period has passed. Callers ask allow_request first, then report the outcome of
 * the call.
 */
#include "net/circuit_breaker.hpp"

#include <limits>

namespace tidebell {

CircuitBreaker::CircuitBreaker(std::string name, BreakerClock clock,
                               std::chrono::steady_clock::duration cooldown,
                               std::uint32_t threshold)
    : name_(std::move(name)),
      clock_(clock ? std::move(clock)
                   : BreakerClock([] { return std::chrono::steady_clock::now(); })),
      cooldown_(cooldown),
      threshold_(threshold) {}

bool CircuitBreaker::allow_request() {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (!opened_at_) return true;
    const auto period = hold_.value_or(cooldown_);
    // The clock is read before the lock, so another thread may have set a later opening; that
    // counts as zero elapsed time.
    const auto elapsed =
        now > *opened_at_ ? now - *opened_at_ : std::chrono::steady_clock::duration{};
    if (elapsed < period) return false;
    failures_ = 0;
    opened_at_.reset();
    hold_.reset();
    return true;
}

void CircuitBreaker::record_success() {
    std::lock_guard lock(mutex_);
    failures_ = 0;
    opened_at_.reset();
    hold_.reset();
}

void CircuitBreaker::record_failure() {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    // Stops at the maximum, since wrapping to 0 would drop the count below the threshold.
    if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
    if (failures_ >= threshold_) {
        opened_at_ = now;
        hold_.reset();
    }
}

void CircuitBreaker::trip_for(std::chrono::steady_clock::duration hold) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (!opened_at_) {
        opened_at_ = now;
        hold_ = hold;
    } else {
        // The later end wins: opened 10 s ago for 300 s, a 30 s hold changes nothing because 290 s
        // remain.
        const auto current_end = *opened_at_ + hold_.value_or(cooldown_);
        if (now + hold > current_end) {
            opened_at_ = now;
            hold_ = hold;
        }
    }
    // This counts towards the threshold, so later failures from calls in flight can replace the
    // hold with the full cooldown.
    if (failures_ < std::numeric_limits<std::uint32_t>::max()) ++failures_;
}

std::uint32_t CircuitBreaker::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

bool CircuitBreaker::is_open() const {
    std::lock_guard lock(mutex_);
    return opened_at_.has_value();
}

// The breakers are never destroyed: detached workers may use them until the process ends.

CircuitBreaker& brinedex_breaker() {
    static auto* breaker = new CircuitBreaker("brinedex");
    return *breaker;
}

CircuitBreaker& wargaming_stats_api_breaker() {
    static auto* breaker = new CircuitBreaker("wargaming-stats-api");
    return *breaker;
}

CircuitBreaker& wargaming_api_breaker() {
    static auto* breaker = new CircuitBreaker("wargaming-api");
    return *breaker;
}

}  // namespace tidebell
